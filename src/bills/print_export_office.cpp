// The kept office engine: one office process per engine, driven by one bridge run per job, on
// the engine's own thread.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "bills/print_export_workbook.h"
#include "platform/private_files.h"
#include "platform/safe_write.h"
#include "platform/settings_store.h"

namespace PrintExport {

namespace {

// The profile folder's script and job: whole, for the user alone, never through a link planted there.
bool writePrivate(const QString& path, const QByteArray& bytes, QString* error) {
  QString reason;
  if (SafeWrite::writeFile(path, bytes, &reason, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return true;
  *error = QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(path), reason);
  return false;
}

int timeoutSeconds() {
  return SettingsStore::number(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), 1, 3600, 60);
}

const char* kindName(Cell::Kind k) {
  switch (k) {
    case Cell::Kind::Integer:
      return "integer";
    case Cell::Kind::Number:
      return "number";
    case Cell::Kind::Text:
      break;
  }
  return "text";
}

QByteArray jobText(const QString& path, const WorkbookJob& job, int seconds) {
  QJsonObject o;
  o[QStringLiteral("path")] = QFileInfo(path).absoluteFilePath();
  o[QStringLiteral("sheet")] = job.sheet;
  o[QStringLiteral("clearFrom")] = job.clearFrom;
  o[QStringLiteral("clearTo")] = job.clearTo;
  o[QStringLiteral("textColumns")] = QJsonArray::fromStringList(job.textColumns);
  o[QStringLiteral("connectSeconds")] = seconds;
  QJsonArray cells;
  for (const Cell& c : job.cells)
    cells.append(QJsonObject{{QStringLiteral("column"), c.column},
                             {QStringLiteral("row"), c.row},
                             {QStringLiteral("value"), c.value},
                             {QStringLiteral("kind"), QString::fromLatin1(kindName(c.kind))}});
  o[QStringLiteral("cells")] = cells;
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void end(QProcess& p) {
  if (p.state() == QProcess::NotRunning) return;
  p.kill();
  p.waitForFinished(5000);
}

struct Task {
  QString office, python, path;
  QByteArray job;
  int seconds = 60;
  SpreadsheetEngine::Result result;
  std::atomic<bool> done{false};
};

}  // namespace

struct OfficeEngine::Worker {
  // shared with the callers
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Task>> queue;
  bool stopping = false;
  std::unique_ptr<QThread> thread;
  std::atomic<qint64> pid{0};
  QString slot;  // this engine's folder: profile, script, job

  // the engine thread's own
  std::unique_ptr<QLockFile> lock;
  std::unique_ptr<QProcess> office;
  QString pipe;
  int freshRestarts = 0;

  void loop() {
    for (;;) {
      std::shared_ptr<Task> t;
      {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [this] { return stopping || !queue.empty(); });
        if (queue.empty()) break;
        t = queue.front();
        queue.pop_front();
      }
      SpreadsheetEngine::Result r = execute(*t);
      {
        std::lock_guard<std::mutex> l(m);
        t->result = r;
        t->done = true;
      }
      cv.notify_all();
      // wakes a GUI thread waiting for events
      if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] {}, Qt::QueuedConnection);
    }
    endOffice(true);
    lock.reset();
  }

  bool alive() {
    if (!office) return false;
    // an end is only noticed while waiting on the process
    if (office->state() != QProcess::NotRunning) office->waitForFinished(1);
    return office->state() != QProcess::NotRunning;
  }

  void endOffice(bool gently) {
    if (office && office->state() != QProcess::NotRunning) {
      if (gently) {
        office->terminate();
        if (!office->waitForFinished(5000)) end(*office);
      } else {
        end(*office);
      }
    }
    office.reset();
    pid = 0;
  }

  // Takes the first profile folder no other engine holds.
  bool takeSlot(QString* error) {
    if (lock) return true;
    const QString base = OfficeEngine::cacheFolder();
    if (!PrivateFiles::ensureFolder(base, error)) return false;
    for (int n = 1; n <= 64; ++n) {
      auto l = std::make_unique<QLockFile>(QStringLiteral("%1/office-%2.lock").arg(base).arg(n));
      l->setStaleLockTime(0);  // held for the whole run: stale only when its process is gone
      if (!l->tryLock(0)) continue;
      const QString folder = QStringLiteral("%1/office-%2").arg(base).arg(n);
      if (!PrivateFiles::ensureFolder(folder, error)) return false;
      QFile script(QStringLiteral(":/bills/resources/print_export_workbook.py"));
      if (!script.open(QIODevice::ReadOnly)) {
        *error = script.errorString();
        return false;
      }
      if (!writePrivate(folder + QStringLiteral("/workbook.py"), script.readAll(), error)) return false;
      lock = std::move(l);
      std::lock_guard<std::mutex> g(m);
      slot = folder;
      return true;
    }
    *error = QStringLiteral("电子表格程序的配置文件夹都在使用中");
    return false;
  }

  bool startOffice(const QString& program, QString* error) {
    endOffice(false);
    // the profile is ours alone (the slot's lock): a lock left by a killed office is stale
    QFile::remove(slot + QStringLiteral("/profile/.lock"));
    pipe = QStringLiteral("pactora_") + QUuid::createUuid().toString(QUuid::Id128);
    office = std::make_unique<QProcess>();
    office->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    office->setStandardOutputFile(QProcess::nullDevice());
    PrivateFiles::endWithUs(*office);
    office->start(
        program,
        {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(slot + QStringLiteral("/profile")).toString(),
         QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
         QStringLiteral("--norestore"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
         QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe)});
    if (!office->waitForStarted(10000)) {
      *error = office->errorString();
      office.reset();
      return false;
    }
    pid = office->processId();
    freshRestarts = 0;
    return true;
  }

  SpreadsheetEngine::Result execute(const Task& t) {
    SpreadsheetEngine::Result result;
    QElapsedTimer clock;
    clock.start();
    const qint64 limit = qint64(t.seconds) * 1000;
    if (!takeSlot(&result.detail)) return result;
    const QString jobPath = slot + QStringLiteral("/job.json");
    if (!writePrivate(jobPath, t.job, &result.detail)) return result;
    // a kept office that died since its last job is started again, once within the job
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool kept = alive();
      if (!kept && !startOffice(t.office, &result.detail)) return result;
      QProcess bridge;
      // it waits for the office for up to the whole limit: it must not outlive a killed program
      PrivateFiles::endWithUs(bridge);
      bridge.start(t.python, {slot + QStringLiteral("/workbook.py"), pipe, jobPath});
      if (!bridge.waitForStarted(10000)) {
        result.detail = bridge.errorString();
        return result;
      }
      bool died = false;
      while (bridge.state() != QProcess::NotRunning) {
        if (clock.elapsed() > limit) {
          end(bridge);
          endOffice(false);  // hung: the next job starts a new one
          result.detail = QStringLiteral("电子表格程序在 %1 秒内没有完成").arg(t.seconds);
          return result;
        }
        bridge.waitForFinished(100);
        if (alive() || bridge.state() == QProcess::NotRunning) continue;
        // a new profile makes the office ask for one restart (exit code 81)
        if (office->exitStatus() == QProcess::NormalExit && office->exitCode() == 81 && freshRestarts++ < 2) {
          office->start();
          if (office->waitForStarted(10000)) pid = office->processId();
          continue;
        }
        died = true;
        end(bridge);
      }
      const int code = bridge.exitStatus() == QProcess::NormalExit ? bridge.exitCode() : -1;
      if (!died && code != 0 && code != 3 && !alive()) died = true;
      // an office that is still starting (or restarting with a new profile) can drop the
      // bridge's first connection: a failed first run is run once more
      if (!died && code != 0 && code != 3 && attempt == 0) continue;
      if (died) {
        endOffice(false);
        if (kept && attempt == 0) continue;
        result.detail = QStringLiteral("电子表格程序意外结束");
        return result;
      }
      if (code == 0) {
        result.outcome = Outcome::Saved;
      } else if (code == 3) {
        result.outcome = Outcome::WrongTemplate;
      } else {
        result.detail = QString::fromUtf8(bridge.readAllStandardError()).trimmed();
        if (result.detail.isEmpty()) result.detail = QStringLiteral("电子表格程序异常结束");
      }
      return result;
    }
    return result;
  }
};

OfficeEngine::OfficeEngine() : w_(std::make_unique<Worker>()) {}

OfficeEngine::~OfficeEngine() { stop(); }

void OfficeEngine::stop() {
  {
    std::lock_guard<std::mutex> l(w_->m);
    if (!w_->thread) return;
    w_->stopping = true;
  }
  w_->cv.notify_all();
  w_->thread->wait();
  std::lock_guard<std::mutex> l(w_->m);
  w_->thread.reset();
  w_->stopping = false;
}

qint64 OfficeEngine::processId() const { return w_->pid; }

QString OfficeEngine::profileFolder() const {
  std::lock_guard<std::mutex> l(w_->m);
  return w_->slot.isEmpty() ? QString() : w_->slot + QStringLiteral("/profile");
}

QString OfficeEngine::cacheFolder() { return PrivateFiles::cacheFolder() + QStringLiteral("/office"); }

SpreadsheetEngine::Result OfficeEngine::run(const QString& path, const WorkbookJob& job) {
  auto t = std::make_shared<Task>();
  t->office = officeProgram();
  t->python = pythonProgram();
  if (t->office.isEmpty() || t->python.isEmpty()) {
    t->result.detail = QStringLiteral("没有找到电子表格程序");
    return t->result;
  }
  t->seconds = timeoutSeconds();
  t->path = path;
  t->job = jobText(path, job, t->seconds);
  {
    std::lock_guard<std::mutex> l(w_->m);
    if (!w_->thread) {
      w_->thread.reset(QThread::create([w = w_.get()] { w->loop(); }));
      w_->thread->start();
    }
    w_->queue.push_back(t);
  }
  w_->cv.notify_all();
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    // the window goes on painting while the office works
    QEventLoop events;
    while (!t->done) events.processEvents(QEventLoop::WaitForMoreEvents);
  } else {
    std::unique_lock<std::mutex> l(w_->m);
    w_->cv.wait(l, [&] { return t->done.load(); });
  }
  std::lock_guard<std::mutex> l(w_->m);
  return t->result;
}

QString OfficeEngine::officeProgram() {
  const QString set = SettingsStore::value(QStringLiteral("PrintExport"), QStringLiteral("Office"));
  if (!set.isEmpty()) return QFileInfo::exists(set) ? set : QString();
  QString found = QStandardPaths::findExecutable(QStringLiteral("soffice"));
  if (found.isEmpty()) found = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
  if (found.isEmpty()) return QString();
  // the office binary itself, not its launcher script: the process we end must be the office
  const QDir dir = QFileInfo(QFileInfo(found).canonicalFilePath()).dir();
  const QString bin = dir.filePath(QStringLiteral("soffice.bin"));
  return QFileInfo::exists(bin) ? bin : found;
}

QString OfficeEngine::pythonProgram() {
  const QString set = SettingsStore::value(QStringLiteral("PrintExport"), QStringLiteral("Python"));
  if (!set.isEmpty()) return QFileInfo::exists(set) ? set : QString();
  const QString office = officeProgram();
  if (!office.isEmpty()) {
    // an office that brings its own interpreter (its bridge belongs to that one)
    const QDir dir = QFileInfo(office).dir();
    for (const char* name : {"python.exe", "python"})
      if (QFileInfo(dir.filePath(QString::fromLatin1(name))).isExecutable())
        return dir.filePath(QString::fromLatin1(name));
  }
  // the system interpreter the distribution's bridge package is built for, not the first on PATH
  const QString system = QStringLiteral("/usr/bin/python3");
  if (QFileInfo(system).isExecutable()) return system;
  return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

}  // namespace PrintExport
