// 电子发票处理: the receipt window's road to the electronic-invoice gateway and back.
#include <QApplication>
#include <QEvent>
#include <optional>

#include "common/http_post.h"
#include "common/receipts_openers.h"
#include "platform/prompt.h"
#include "receipts/einvoice.h"
#include "receipts/receipt_window.h"

namespace EInvoice {
namespace {

const QString kStateName = QStringLiteral("EInvoiceState");

// Whether the window has a request out.
class State : public QObject {
 public:
  explicit State(QObject* parent) : QObject(parent) { setObjectName(kStateName); }
  bool busy = false;
};

State& stateOf(FrmReceiptEntry& w) {
  for (QObject* c : w.children())
    if (c->objectName() == kStateName)
      if (auto* s = dynamic_cast<State*>(c)) return *s;
  return *new State(&w);
}

// While the request is out the window takes no input: "收款确定" is off, and clicks and keys
// that arrive meanwhile (or were held back until the reply) are dropped, not replayed.
class InputHold : public QObject {
 public:
  explicit InputHold(FrmReceiptEntry& window) : window_(window) {
    wasEnabled_ = window_.confirmEnabled();
    window_.setConfirmEnabled(false);
    qApp->installEventFilter(this);
  }
  ~InputHold() override {
    QCoreApplication::processEvents();
    qApp->removeEventFilter(this);
    window_.setConfirmEnabled(wasEnabled_);
  }
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
      case QEvent::Shortcut:
      case QEvent::InputMethod:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == &window_) return true;
        break;
      default:
        break;
    }
    return false;
  }

 private:
  FrmReceiptEntry& window_;
  bool wasEnabled_ = true;
};

QByteArray logText(const QString& s) { return s.toUtf8(); }

void logDuplicate(const Invoice& inv) {
  qWarning("einvoice: invoice %s/%s is filed already, not filed again", logText(inv.code).constData(),
           logText(inv.number).constData());
}

void logNotFiled(const Snapshot& snap, const Invoice& inv, const db::DbError& e, const char* what) {
  // the driver's text may quote row values: only its code goes to the log
  qWarning("einvoice: invoice %s/%s issued for contract %s, amount %s, not filed (error %s); %s",
           logText(inv.code).constData(), logText(inv.number).constData(), logText(snap.contractNo).constData(),
           logText(snap.total).constData(), logText(e.number).constData(), what);
}

// The filing, named for the messages after a lost answer.
StoreResult fileNamed(const Snapshot& snap, const Invoice& inv) {
  db::SaveLabel label(QStringLiteral("电子发票（发票代码：%1，发票号码：%2）").arg(inv.code, inv.number),
                      QStringLiteral("请在连接恢复后按[登记已开电子发票]登记该发票，已经保存的不会重复保存。"));
  return 保存电子发票信息(snap, inv, QDateTime::currentDateTime());
}

bool file(FrmReceiptEntry& w, const Snapshot& snap, const Invoice& inv) {
  const StoreResult r = fileNamed(snap, inv);
  switch (r.outcome) {
    case Stored::Filed:
      w.HandbackParts = QStringList{inv.code, inv.number};
      return true;
    case Stored::Duplicate:
      logDuplicate(inv);
      Prompt::show(duplicateMessage(inv));
      return false;
    case Stored::Changed:
    case Stored::Failed:
      break;
  }
  // issued all the same: kept for its own filing
  QString why;
  const bool kept = PendingStore::add(Pending{snap, inv}, &why);
  if (r.outcome == Stored::Changed) {
    qWarning("einvoice: invoice %s/%s issued for contract %s not filed: the plan changed; %s",
             logText(inv.code).constData(), logText(inv.number).constData(), logText(snap.contractNo).constData(),
             kept ? "kept as pending" : "and not kept");
    Prompt::show(r.message + QLatin1Char('\n') + notFiledMessage(inv) + QLatin1Char('\n') +
                     (kept ? keptMessage() : QStringLiteral("该发票未能保留：") + why),
                 Prompt::Icon::Information, QStringLiteral("系统提示"));
    w.收款计划刷新();
    return false;
  }
  logNotFiled(snap, inv, r.error, kept ? "kept as pending" : "and not kept");
  // an unknown outcome is not a failure: the description says what to check
  QString text =
      r.error.outcomeUnknown ? r.error.description : r.error.description + QLatin1Char('\n') + notFiledMessage(inv);
  text += QLatin1Char('\n') + (kept ? keptMessage() : QStringLiteral("该发票未能保留：") + why);
  Prompt::errorBox(r.error.number, text);
  return false;
}

}  // namespace

QString serverDownMessage() { return QStringLiteral("电子发票开具失败，可能是服务器没有工作，请改用纸质发票开具"); }
QString refusedMessage() { return QStringLiteral("电子发票开具失败，可能是设置参数不正确，请改用纸质发票开具"); }
QString unknownMessage() {
  return QStringLiteral("电子发票开具结果不明，请先向电子发票平台核实是否已开具，再决定是否改用纸质发票开具");
}
QString notFiledMessage(const Invoice& inv) {
  return QStringLiteral("电子发票已开具，但保存失败，发票代码：%1，发票号码：%2，请记下发票代码和号码！")
      .arg(inv.code, inv.number);
}
QString duplicateMessage(const Invoice& inv) {
  return QStringLiteral("发票代码：%1，发票号码：%2的票据已经存在，不能重复保存，请核对！").arg(inv.code, inv.number);
}
QString keptMessage() { return QStringLiteral("该发票已保留，请稍后按[登记已开电子发票]登记。"); }
QString pendingLabel(const Invoice& inv) {
  return QStringLiteral("已开具未登记的电子发票：发票代码%1，发票号码%2").arg(inv.code, inv.number);
}
QString pendingRefusal(const Invoice& inv) {
  return QStringLiteral(
             "所选收款计划已开具电子发票（发票代码：%1，发票号码：%2），该发票尚未登记，"
             "请先按[登记已开电子发票]登记该发票！")
      .arg(inv.code, inv.number);
}
QString pendingFiledMessage(const Invoice& inv) {
  return QStringLiteral("已开具的电子发票（发票代码：%1，发票号码：%2）登记完成！").arg(inv.code, inv.number);
}

Snapshot snapshotOf(const ReceiptDraft& d) {
  Snapshot s;
  s.buyer = d.buyer;
  s.total = d.total;
  s.totalExclVat = d.totalExclVat;
  s.totalTax = d.totalTax;
  s.mobile = d.mobile;
  s.email = d.email;
  s.issuer = d.issuer;
  s.payee = d.receiver;
  s.paymentMethod = d.method;
  s.officeText = d.officeText;
  s.billTypes = d.billTypes;
  s.contractNo = d.contractNo;
  s.deptCode = d.deptCode;
  s.items = d.items;
  s.bookings = d.bookings;
  return s;
}

bool hasUnfiledInvoice(const FrmReceiptEntry& w) { return !PendingStore::list(w.contractNo()).empty(); }

bool 登记已开电子发票(FrmReceiptEntry& w) {
  const std::vector<Pending> mine = PendingStore::list(w.contractNo());
  if (mine.empty()) return false;
  const Pending& p = mine.front();
  const StoreResult r = fileNamed(p.snapshot, p.invoice);
  QString why;
  switch (r.outcome) {
    case Stored::Filed:
      if (!PendingStore::remove(p.invoice, &why))
        qWarning("einvoice: filed invoice still listed as pending: %s", qPrintable(why));
      Prompt::show(pendingFiledMessage(p.invoice), Prompt::Icon::Information, QStringLiteral("系统提示"));
      return true;
    case Stored::Duplicate:
      // filed already (by an attempt whose answer was lost): nothing is pending any more
      logDuplicate(p.invoice);
      if (!PendingStore::remove(p.invoice, &why))
        qWarning("einvoice: filed invoice still listed as pending: %s", qPrintable(why));
      Prompt::show(duplicateMessage(p.invoice));
      return false;
    case Stored::Changed:
      qWarning("einvoice: pending invoice %s/%s not filed: the plan changed; still pending",
               logText(p.invoice.code).constData(), logText(p.invoice.number).constData());
      Prompt::show(r.message + QLatin1Char('\n') + notFiledMessage(p.invoice), Prompt::Icon::Information,
                   QStringLiteral("系统提示"));
      w.收款计划刷新();
      return false;
    case Stored::Failed:
      break;
  }
  logNotFiled(p.snapshot, p.invoice, r.error, "still pending");
  Prompt::errorBox(r.error.number, r.error.description + QLatin1Char('\n') + notFiledMessage(p.invoice));
  return false;
}

bool 电子发票处理(FrmReceiptEntry& w) {
  State& st = stateOf(w);
  // one click, one request
  if (st.busy) return false;
  const Snapshot snap = snapshotOf(w.draft());
  QString why;
  switch (checkAddress(w.EInvoiceUrl, &why)) {
    case AddressCheck::Empty:
      qWarning("einvoice: nothing sent: %s", logText(why).constData());
      Prompt::show(serverDownMessage());
      return false;
    case AddressCheck::NotAllowed:
      qWarning("einvoice: nothing sent: %s", logText(why).constData());
      Prompt::show(refusedMessage());
      return false;
    case AddressCheck::Ok:
      break;
  }
  const QString body = requestBody(snap);
  QString answer;
  HttpOutcome sent = HttpOutcome::Failed;
  st.busy = true;
  {
    InputHold hold(w);
    answer = HttpPost(w.EInvoiceUrl.trimmed(), body, 1, &sent).toString();
  }
  st.busy = false;
  Reply reply;
  // a request that timed out may have been issued all the same
  if (sent == HttpOutcome::TimedOut) {
    reply.outcome = Outcome::Unknown;
    reply.why = QStringLiteral("the request timed out");
  } else {
    reply = readReply(answer);
  }
  switch (reply.outcome) {
    case Outcome::ServerDown:
      qWarning("einvoice: not issued: %s", logText(reply.why).constData());
      Prompt::show(serverDownMessage());
      return false;
    case Outcome::Refused:
      qWarning("einvoice: not issued: %s", logText(reply.why).constData());
      Prompt::show(refusedMessage());
      return false;
    case Outcome::Unknown:
      qWarning("einvoice: outcome unknown, nothing filed: %s", logText(reply.why).constData());
      Prompt::show(unknownMessage());
      return false;
    case Outcome::Issued:
      break;
  }
  return file(w, snap, reply.invoice);
}

void registerEInvoice() { Openers::电子发票处理 = 电子发票处理; }

}  // namespace EInvoice
