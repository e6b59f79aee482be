#include "bills/print_export_workbook.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUrl>
#include <QUuid>
#include <filesystem>

#include "platform/settings_store.h"

namespace PrintExport {

Cell::Kind amountKind(const QString& text) {
  static const QRegularExpression plain(QStringLiteral("^-?[0-9]{1,15}(\\.[0-9]{1,6})?$"));
  return plain.match(text).hasMatch() ? Cell::Kind::Number : Cell::Kind::Text;
}

namespace {

void put(WorkbookJob& job, const char* column, int row, const QString& value, Cell::Kind kind = Cell::Kind::Text) {
  job.cells.push_back({QString::fromLatin1(column), row, value, kind});
}

void putLine(WorkbookJob& job, int row, const BillExport::DetailLine& l) {
  put(job, "K", row, l.说明);
  put(job, "L", row, l.金额, amountKind(l.金额));
  put(job, "M", row, l.备注);
}

}  // namespace

WorkbookJob singleJob(const BillExport::SingleInvoice& in) {
  WorkbookJob job;
  int r = 2;
  for (const BillExport::DetailLine& l : in.lines) {
    if (!l.complete()) continue;
    if (r == 2) {
      put(job, "A", r, QStringLiteral("1"), Cell::Kind::Integer);
      put(job, "B", r, in.发票种类);
      put(job, "C", r, in.开票项目);
      put(job, "D", r, in.付款方类型());
      put(job, "E", r, in.手机号码);
      put(job, "F", r, in.付款方名称);
      put(job, "G", r, in.证件类型);
      put(job, "H", r, in.证件号码);
      put(job, "I", r, in.合计金额, amountKind(in.合计金额));
      put(job, "J", r, in.附注);
    }
    putLine(job, r, l);
    ++r;
  }
  return job;
}

WorkbookJob batchJob(const QString& 发票种类, const std::vector<BillExportRow>& rows,
                     const std::vector<BillExport::GridLine>& grid) {
  WorkbookJob job;
  int r = 2;
  QString previous;
  for (const BillExport::GridLine& g : grid) {
    if (g.invoice != previous) {
      previous = g.invoice;
      const int n = g.invoice.toInt();
      if (n < 1 || n > int(rows.size())) continue;
      const BillExportRow& rec = rows[size_t(n - 1)];
      put(job, "A", r, g.invoice, Cell::Kind::Integer);
      put(job, "B", r, 发票种类);
      put(job, "C", r, rec.开票项目);
      put(job, "D", r, rec.付款方类型);
      put(job, "E", r, rec.付款方手机号码);
      put(job, "F", r, rec.付款方名称);
      put(job, "G", r, rec.付款方证件类型);
      put(job, "H", r, rec.付款方证件号码);
      put(job, "I", r, rec.合计金额, amountKind(rec.合计金额));
      put(job, "J", r, QString());
    }
    if (g.line.complete()) {
      putLine(job, r, g.line);
      ++r;
    }
  }
  return job;
}

std::shared_ptr<SpreadsheetEngine>& engineOverride() {
  static std::shared_ptr<SpreadsheetEngine> e;
  return e;
}

SpreadsheetEngine& engine() {
  static OfficeEngine office;
  if (engineOverride()) return *engineOverride();
  return office;
}

QString safeBaseName(const QString& payer) {
  QString s;
  for (const QChar c : payer) {
    if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) continue;
    if (QStringLiteral("\\/:*?\"<>|").contains(c)) continue;
    s.append(c);
  }
  while (s.contains(QStringLiteral(".."))) s.remove(QStringLiteral(".."));
  while (s.startsWith(QLatin1Char('.'))) s.remove(0, 1);
  while (s.endsWith(QLatin1Char('.'))) s.chop(1);
  if (s.isEmpty()) return s;
  static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
  if (device.match(s).hasMatch()) s.prepend(QLatin1Char('_'));
  return s;
}

QString batchFileName(const QDateTime& now) {
  return QStringLiteral("批处理票据打印文件") + now.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".xls");
}

QString makeExportFile(const QString& templatePath, const QString& target, const WorkbookJob& job) {
  const QFileInfo info(target);
  QFile source(templatePath);
  if (!source.open(QIODevice::ReadOnly)) return QStringLiteral("无法读取模板文件 ") + templatePath;
  const QByteArray bytes = source.readAll();
  QTemporaryFile copy(info.dir().filePath(QStringLiteral(".pactora-XXXXXX.xls")));
  if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
    return QStringLiteral("无法在导出文件夹中建立文件 ") + info.absolutePath();
  copy.close();
  const SpreadsheetEngine::Result result = engine().run(copy.fileName(), job);
  // a killed engine leaves its lock file beside the copy
  QFile::remove(info.dir().filePath(QStringLiteral(".~lock.") + QFileInfo(copy.fileName()).fileName() +
                                    QLatin1Char('#')));
  if (result.outcome == SpreadsheetEngine::Outcome::WrongTemplate)
    return QStringLiteral("模板文件不是票据打印模板文件，请核对");
  if (result.outcome != SpreadsheetEngine::Outcome::Saved)
    return QStringLiteral("生成导出文件失败：") + result.detail;
  // one rename over the old file: until it succeeds the old one stays as it was
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(copy.fileName().toStdU16String()),
                          std::filesystem::path(target.toStdU16String()), ec);
  if (ec) return QStringLiteral("无法保存导出文件 ") + target + QStringLiteral("：") + QString::fromLocal8Bit(ec.message());
  copy.setAutoRemove(false);
  QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther);
  return QString();
}

// --- the office engine ------------------------------------------------------------------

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
      if (QFileInfo(dir.filePath(QString::fromLatin1(name))).isExecutable()) return dir.filePath(QString::fromLatin1(name));
  }
  // the system interpreter the distribution's bridge package is built for, not the first on PATH
  const QString system = QStringLiteral("/usr/bin/python3");
  if (QFileInfo(system).isExecutable()) return system;
  return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

namespace {

int timeoutSeconds() { return SettingsStore::number(QStringLiteral("PrintExport"), QStringLiteral("Timeout"), 1, 3600, 60); }

const char* kindName(Cell::Kind k) {
  switch (k) {
    case Cell::Kind::Integer: return "integer";
    case Cell::Kind::Number: return "number";
    case Cell::Kind::Text: break;
  }
  return "text";
}

void end(QProcess& p) {
  if (p.state() == QProcess::NotRunning) return;
  p.kill();
  p.waitForFinished(5000);
}

}  // namespace

SpreadsheetEngine::Result OfficeEngine::run(const QString& path, const WorkbookJob& job) {
  Result result;
  const QString office = officeProgram(), python = pythonProgram();
  if (office.isEmpty() || python.isEmpty()) {
    result.detail = QStringLiteral("没有找到电子表格程序");
    return result;
  }
  QTemporaryDir work;
  if (!work.isValid()) {
    result.detail = work.errorString();
    return result;
  }
  QFile script(QStringLiteral(":/bills/resources/print_export_workbook.py"));
  const QString scriptPath = work.filePath(QStringLiteral("workbook.py"));
  {
    QFile out(scriptPath);
    if (!script.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(script.readAll()) < 0) {
      result.detail = QStringLiteral("workbook.py");
      return result;
    }
  }
  const int seconds = timeoutSeconds();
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
  const QString jobPath = work.filePath(QStringLiteral("job.json"));
  {
    QFile f(jobPath);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson(QJsonDocument::Compact)) < 0) {
      result.detail = f.errorString();
      return result;
    }
  }
  const QString pipe = QStringLiteral("pactora_") + QUuid::createUuid().toString(QUuid::Id128);
  QProcess soffice, bridge;
  soffice.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  soffice.setStandardOutputFile(QProcess::nullDevice());
  soffice.start(office, {QStringLiteral("-env:UserInstallation=") +
                             QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
                         QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
                         QStringLiteral("--norestore"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
                         QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe)});
  if (!soffice.waitForStarted(10000)) {
    result.detail = soffice.errorString();
    return result;
  }
  bridge.start(python, {scriptPath, pipe, jobPath});
  if (!bridge.waitForStarted(10000)) {
    end(soffice);
    result.detail = bridge.errorString();
    return result;
  }
  QElapsedTimer clock;
  clock.start();
  int restarts = 0;
  while (bridge.state() != QProcess::NotRunning) {
    if (clock.elapsed() > qint64(seconds) * 1000) {
      end(bridge);
      end(soffice);
      result.detail = QStringLiteral("电子表格程序在 %1 秒内没有完成").arg(seconds);
      return result;
    }
    bridge.waitForFinished(100);
    // a process's end is only noticed while waiting on that process
    if (soffice.state() != QProcess::NotRunning) soffice.waitForFinished(10);
    if (soffice.state() == QProcess::NotRunning && bridge.state() != QProcess::NotRunning) {
      // a new profile makes the office ask for one restart (exit code 81)
      const bool normal = soffice.exitStatus() == QProcess::NormalExit;
      if (normal && soffice.exitCode() == 81 && restarts++ < 2) {
        soffice.start();
        soffice.waitForStarted(10000);
        continue;
      }
      if (normal && soffice.exitCode() == 0) continue;  // ended by the script's terminate
      end(bridge);
      result.detail = QStringLiteral("电子表格程序意外结束");
      return result;
    }
  }
  if (!soffice.waitForFinished(15000)) end(soffice);
  const int code = bridge.exitStatus() == QProcess::NormalExit ? bridge.exitCode() : -1;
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

}  // namespace PrintExport
