#include "bills/vat_print_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "bills/vat_print_parts.h"
#include "bills/vat_statements.h"
#include "common/contract_events.h"
#include "core/code_name.h"
#include "platform/program_folder.h"
#include "platform/wait_cursor.h"
#include "receipts/einvoice.h"
#include "receipts/receipt_statements.h"

// The write-back directory, where the tax-disk program leaves its result files, and the reading
// of the result for this window's number.

using namespace vat_print;

// --- the write-back directory ----------------------------------------------------------------

namespace {

// A VAT document that the tax-disk program issued as `invoice`: its bill among the books of its
// bill type that its department may use, when exactly one is found; when several books hold the
// number blank, all of them ("FP01,FP02"), held until the user says which one it is.
Outstanding::Doc issuedAs(const Outstanding::Doc& doc, const QString& invoice) {
  Outstanding::Doc d = doc;
  d.kind = Outstanding::Kind::VatIssued;
  d.invoiceNumber = invoice;
  db::DbError e;
  const std::optional<QStringList> books = ReceiptDb::票据本(d.receipt.deptCode, d.vatType, &e);
  const auto located = books ? VatDb::定位(invoice, *books, &e) : std::nullopt;
  if (located && located->size() == 1) {
    d.invoiceCode = located->front().book;
    d.billId = located->front().id;
  } else if (located && located->size() > 1) {
    QStringList candidates;
    for (const VatDb::Located& l : *located)
      if (!candidates.contains(l.book)) candidates << l.book;
    d.invoiceCode = Outstanding::candidatesText(candidates);
  }
  return d;
}

QString keptOnDeskText() {
  return QStringLiteral("该开票结果已保留在本机，数据库升级后登记；在此之前其收款计划不能再开票或收款。");
}

// The result of a document of the office that is out, or was: taken into its record (the
// receipt window books it), or, for a copy of a result registered already, removed. False when
// it is not the record's to take: it is reported.
bool takeOfficeResult(const Outstanding::Found& found, const QFileInfo& file, QSet<QString>& reported) {
  QFile in(file.absoluteFilePath());
  if (!in.open(QIODevice::ReadOnly)) return false;
  const VatRules::ResultLine r = VatRules::解析回写文件(in.read(VatRules::kMaxResultBytes));
  in.close();
  const Outstanding::Doc& doc = found.doc;
  const bool sameInvoice = r.kind == VatRules::ResultLine::Kind::Issued && r.invoiceNumber == doc.invoiceNumber;
  const bool declaredNotIssued = found.ended && found.endedHow == QStringLiteral("未开具");
  if (declaredNotIssued && doc.kind == Outstanding::Kind::VatDocument && r.kind == VatRules::ResultLine::Kind::Issued) {
    // issued after all: the record is open again as issued, its instalments held again
    Outstanding::Doc d = issuedAs(doc, r.invoiceNumber);
    QString why;
    if (!Outstanding::reopenIssued(&d, &why)) {
      qWarning("vat: the result of document %s is not taken: %s", qPrintable(d.documentNumber), qPrintable(why));
      if (why.isEmpty()) return false;
      // kept on this desk already (by this window or another): it holds, nothing new to say
      for (const Outstanding::Doc& kept : Outstanding::open().docs)
        if (kept.id < 0 && kept.tableRow == d.id && kept.issued()) return true;
      // a database not yet upgraded: the file stays for after the upgrade, and the desk keeps the
      // issue, which holds its instalments on every road until it is taken
      QString notKept;
      const bool kept = Outstanding::keepOnDesk(d, &notKept);
      if (kept) emit ContractEvents::instance().outstandingChanged(true);
      if (!reported.contains(file.absoluteFilePath())) {
        reported.insert(file.absoluteFilePath());
        msg(QStringLiteral("税控盘软件的开票结果已收到：增值税导入单据%1已开具发票%2，但该单据已确认为未开具。")
                .arg(d.documentNumber, d.invoiceNumber) +
            why + QLatin1Char('\n') +
            (kept ? keptOnDeskText()
                  : QStringLiteral("该开票结果未能保留在本机（%1），请勿移走回写文件，其收款计划在核实前不要再开票。")
                        .arg(notKept)));
      }
      return true;
    }
    qWarning("vat: document %s declared not issued was issued as %s; its record is open again",
             qPrintable(d.documentNumber), qPrintable(d.invoiceNumber));
    QString text =
        QStringLiteral(
            "税控盘软件的开票结果已收到：增值税导入单据%1已开具发票%2，但该单据已于%3由%4确认为未开具。"
            "该发票已保留为已开具未登记的发票，其收款计划重新锁定，请核对后在收款处理中按[登记已开发票]登记。")
            .arg(d.documentNumber, d.invoiceNumber, d.declaredAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 d.declaredBy);
    const QStringList others = Outstanding::othersOn(d);
    if (!others.isEmpty()) text += QLatin1Char('\n') + EInvoice::twoDocumentsMessage(others);
    msg(text);
    return QFile::remove(file.absoluteFilePath());
  }
  if (found.ended || doc.kind == Outstanding::Kind::VatIssued) {
    // the tax-disk program wrote the result of a registered document again
    if (sameInvoice && (!found.ended || found.endedHow == QStringLiteral("已登记")))
      return QFile::remove(file.absoluteFilePath());
    return false;
  }
  if (doc.kind != Outstanding::Kind::VatDocument) return false;
  QString why;
  switch (r.kind) {
    case VatRules::ResultLine::Kind::Malformed:
      return false;
    case VatRules::ResultLine::Kind::NothingIssued:
      if (!Outstanding::endAnywhere(doc, Outstanding::End::NotIssued, &why)) {
        qWarning("vat: document %s stays out: %s", qPrintable(doc.documentNumber), qPrintable(why));
        return false;
      }
      return QFile::remove(file.absoluteFilePath());
    case VatRules::ResultLine::Kind::Issued:
      break;
  }
  const Outstanding::Doc d = issuedAs(doc, r.invoiceNumber);
  if (!Outstanding::update(d, &why)) {
    qWarning("vat: the result of document %s is not taken: %s", qPrintable(d.documentNumber), qPrintable(why));
    return false;
  }
  return QFile::remove(file.absoluteFilePath());
}

}  // namespace

bool FrmVatInvoicePrint::waitingForResult() const { return numberTaken_ && !resultIssued_ && !finished_; }

QFileInfo FrmVatInvoicePrint::ourResult() const {
  if (!numberTaken_ || writeBackDir_.isEmpty()) return QFileInfo();
  const QString expected = VatRules::回写文件名(VatRules::单据号(prefix_, sequence_));
  // the name may differ in case only
  for (const QFileInfo& f : QDir(writeBackDir_).entryInfoList(QDir::Files))
    if (f.fileName().compare(expected, Qt::CaseInsensitive) == 0) return f;
  return QFileInfo();
}

std::optional<QString> FrmVatInvoicePrint::stableResult(const QFileInfo& f) {
  const QString key = f.absoluteFilePath();
  if (!f.exists() || f.size() <= 0) {
    seen_.erase(key);
    return std::nullopt;
  }
  // read only once the program has stopped writing it
  const QString sig = signature(f);
  Seen& seen = seen_[key];
  if (seen.signature != sig) {
    seen = {sig, clock_.elapsed()};
    return std::nullopt;
  }
  if (clock_.elapsed() - seen.since < pollMilliseconds) return std::nullopt;
  return sig;
}

bool FrmVatInvoicePrint::takeEarlyResult() {
  if (!waitingForResult()) return false;
  const QFileInfo f = ourResult();
  if (!f.exists() || f.size() <= 0 || signature(f) == takenSignature_) return false;
  解析回写文件();
  return true;
}

void FrmVatInvoicePrint::watchWriteBack() {
  if (watch_) return;
  watch_ = new QTimer(this);
  watch_->setInterval(pollMilliseconds);
  connect(watch_, &QTimer::timeout, this, &FrmVatInvoicePrint::scanWriteBack);
  watch_->start();
}

void FrmVatInvoicePrint::scanWriteBack() {
  if (inWait_ || scanning_ || finished_ || leaving_) return;
  // another box is open: look again once it is answered
  const QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != this) return;
  scanning_ = true;
  bool taken = false;
  if (waitingForResult()) {
    const std::optional<QString> sig = stableResult(ourResult());
    if (sig && *sig != takenSignature_) {
      解析回写文件();
      taken = true;
    }
  }
  if (!taken) reportForeignResults();
  scanning_ = false;
}

void FrmVatInvoicePrint::reportForeignResults() { scanOfficeResults(true); }

void FrmVatInvoicePrint::scanOfficeResults(bool report) {
  if (writeBackDir_.isEmpty()) return;
  const QString ours = numberTaken_ ? VatRules::单据号(prefix_, sequence_) : QString();
  QStringList found;
  for (const QFileInfo& f : QDir(writeBackDir_).entryInfoList(QDir::Files, QDir::Name)) {
    const QString number = VatRules::回写文件单据号(f.fileName());
    if (number.isEmpty() || reported_.contains(f.absoluteFilePath())) continue;
    // ours is taken, not reported, while the window waits for it or as it was read
    if (number == ours && (waitingForResult() || signature(f) == takenSignature_)) continue;
    if (number != ours) {
      if (const std::optional<Outstanding::Found> out = Outstanding::byDocumentNumber(officeCode(), number)) {
        // still being written: looked at again later
        const bool settled = f.lastModified().msecsTo(QDateTime::currentDateTime()) > 2 * pollMilliseconds ||
                             stableResult(f).has_value();
        if (!out->ended && !settled) continue;
        if (takeResultOf(*out, f)) continue;
      }
    }
    if (!report) continue;
    reported_.insert(f.absoluteFilePath());
    found << native(f.absoluteFilePath());
  }
  if (found.isEmpty()) return;
  msg(QStringLiteral("回写文件目录中有不属于本次开票的开票结果，其中的发票可能没有登记，请核对后再移走这些文件：\n") +
      found.join(QLatin1Char('\n')));
}

bool FrmVatInvoicePrint::takeResultOf(const Outstanding::Found& found, const QFileInfo& file) {
  return takeOfficeResult(found, file, reported_);
}

namespace VatResults {

void takeOffice(const QString& officeText) {
  const std::optional<QString> config = VatRules::接口配置文件名(officeText);
  if (!config || codeOf(officeText).isEmpty()) return;
  const std::optional<QStringList> lines = VatRules::读接口配置行(ProgramFolder::file(*config));
  if (!lines || lines->size() < 2 || (*lines)[1].isEmpty()) return;
  const QString dir = VatRules::接口目录((*lines)[1], ProgramFolder::path());
  // said once in the program's run, as a VAT window says it once
  static QSet<QString> reported;
  for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::Files, QDir::Name)) {
    const QString number = VatRules::回写文件单据号(f.fileName());
    if (number.isEmpty()) continue;
    const std::optional<Outstanding::Found> out = Outstanding::byDocumentNumber(codeOf(officeText), number);
    if (!out) continue;
    // a file the tax-disk program may still be writing is left for later
    if (f.lastModified().msecsTo(QDateTime::currentDateTime()) <= 2 * FrmVatInvoicePrint::pollMilliseconds) continue;
    takeOfficeResult(*out, f, reported);
  }
}

}  // namespace VatResults

bool FrmVatInvoicePrint::waitForResult() {
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QFileSystemWatcher watcher;
  watcher.addPath(writeBackDir_);
  bool found = false;
  auto check = [&] {
    if (found) return;
    const std::optional<QString> sig = stableResult(ourResult());
    if (sig && *sig != takenSignature_) {
      found = true;
      loop.quit();
      return;
    }
    if (clock.elapsed() > waitMilliseconds) loop.quit();
  };
  QTimer poll;
  poll.setInterval(pollMilliseconds);
  QObject::connect(&poll, &QTimer::timeout, &loop, check);
  QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&](const QString&) { check(); });
  inWait_ = true;
  poll.start();
  check();
  // the window takes no input while it waits, but keeps painting, and says what it waits for
  if (!found && clock.elapsed() <= waitMilliseconds) {
    const int seconds = (waitMilliseconds + 999) / 1000;
    LabelWait->setText(QStringLiteral("正在等待税控盘开票软件回写开具结果，请稍候（最长约%1秒）……").arg(seconds));
    LabelWait->show();
    WaitCursor hourglass;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    LabelWait->hide();
  }
  inWait_ = false;
  return found;
}

// --- the result file -------------------------------------------------------------------------

void FrmVatInvoicePrint::解析回写文件() {
  const QString expected = QDir(writeBackDir_).filePath(VatRules::回写文件名(documentNumber_));
  auto byHand = [this](const QString& text, bool answered) {
    msg(text);
    Text1->clear();
    setLocated(std::nullopt);
    Label1[5]->setText(QStringLiteral("请手动定位票据编号"));
    Picture1->show();
    Picture1->raise();
    if (answered) {
      // the program answered, though not readably: it may have issued the invoice
      issued_ = true;
      enableExports(true);
    }
  };
  const QFileInfo info = ourResult();
  if (!info.exists()) return byHand(QStringLiteral("未找到") + native(expected) + QStringLiteral("文件"), false);
  const QString path = info.absoluteFilePath();
  takenSignature_ = signature(info);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return byHand(QStringLiteral("无法读取回写文件：") + native(path), true);
  // only the first line counts: a huge file is not read whole
  const QByteArray content = f.read(VatRules::kMaxResultBytes);
  f.close();
  const VatRules::ResultLine r = VatRules::解析回写文件(content);
  switch (r.kind) {
    case VatRules::ResultLine::Kind::Malformed:
      return byHand(QStringLiteral("回写文件格式不正确：") + native(path), true);
    case VatRules::ResultLine::Kind::NothingIssued:
      // answered and nothing issued under the number: the next export may write it again
      QFile::remove(path);
      answeredNone_ = true;
      msg(QStringLiteral("批量导出失败"));
      Command1->setEnabled(true);
      Command5->setEnabled(true);
      return;
    case VatRules::ResultLine::Kind::Issued:
      break;
  }
  issued_ = true;
  resultIssued_ = true;
  resultPath_ = path;
  // issued: no second export of the number, manual or automatic
  enableExports(false);
  Command6->hide();
  Command7->hide();
  Label1[5]->setText(QStringLiteral("自动定位票据为："));
  Text1->setText(r.invoiceNumber);
  setLocated(std::nullopt);
  票据定位();
  Picture1->show();
  Picture1->raise();
}
