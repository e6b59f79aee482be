// 电子发票处理: the receipt window's road to the electronic-invoice gateway and back.
#include <QApplication>
#include <QEvent>
#include <optional>

#include "common/contract_events.h"
#include "common/http_post.h"
#include "common/receipts_openers.h"
#include "common/stored_after_loss.h"
#include "platform/prompt.h"
#include "contracts/contract_record.h"
#include "common/unknown_saves.h"
#include "db/lost_save.h"
#include "receipts/einvoice.h"
#include "receipts/outstanding_parts.h"
#include "receipts/receipt_draft.h"
#include "receipts/receipt_saves.h"

namespace EInvoice {
namespace {

// The receipt's total as the desk's words name it; empty when it does not read as money.
QString amountText(const QString& total) {
  const std::optional<Money> m = Money::parse(total);
  return m ? m->format(u"0.00") : QString();
}

// The desk's unknown request records of a contract.
UnknownSaves::Pending requestSaves(const QString& contractNo) {
  UnknownSaves::Pending p(UnknownSaves::Road::EInvoice);
  p.on(contractNo);
  return p;
}

// While the request is out the window takes no input: "收款确定" is off, and clicks and keys
// that arrive meanwhile (or were held back until the reply) are dropped, not replayed.
class InputHold : public QObject {
 public:
  explicit InputHold(const Openers::EInvoiceRequest& window) : window_(window) {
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
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == window_.window) return true;
        break;
      default:
        break;
    }
    return false;
  }

 private:
  const Openers::EInvoiceRequest& window_;
  bool wasEnabled_ = true;
};

QByteArray logText(const QString& s) { return s.toUtf8(); }

void logDuplicate(const Invoice& inv) {
  qWarning("einvoice: invoice %s/%s is filed already, not filed again", logText(inv.code).constData(),
           logText(inv.number).constData());
}

void logNotFiled(const ReceiptDraft& snap, const Invoice& inv, const db::DbError& e, const char* what) {
  // the driver's text may quote row values: only its code goes to the log
  qWarning("einvoice: invoice %s/%s issued for contract %s, amount %s, not filed (error %s); %s",
           logText(inv.code).constData(), logText(inv.number).constData(), logText(snap.contractNo).constData(),
           logText(snap.total).constData(), logText(e.number).constData(), what);
}

// The filing, named for the messages after a lost answer; one found stored after it is told here.
StoreResult fileNamed(const ReceiptDraft& snap, const Invoice& inv,
                      const std::function<bool(db::DbError*)>& alsoInside) {
  const QString what = QStringLiteral("电子发票（发票代码：%1，发票号码：%2）").arg(inv.code, inv.number);
  StoreResult r;
  {
    db::SaveLabel label(what, QStringLiteral("请在连接恢复后按[登记已开发票]登记该发票，已经保存的不会重复保存。"));
    r = 保存电子发票信息(snap, inv, QDateTime::currentDateTime(), alsoInside);
  }
  StoredAfterLoss::tell(r.foundAfterLoss, what);
  return r;
}

void refreshWindow(bool plan) { emit ContractEvents::instance().outstandingChanged(plan); }

void endOut(const Outstanding::Doc& out, Outstanding::End how) {
  QString why;
  if (!Outstanding::endAnywhere(out, how, &why))
    qWarning("einvoice: the record of the request is not ended: %s", logText(why).constData());
}

std::function<bool(db::DbError*)> endInside(const Outstanding::Doc& out) {
  if (out.id < 0) return {};
  return [id = out.id](db::DbError* e) {
    return Outstanding::end(id, Outstanding::End::Registered, e) == Outstanding::Ended::Ended;
  };
}

// The answer proved an issue after the request was declared not issued: the record is open
// again as issued, the instalments held again, and the user told, with what else stands for them.
void reportReopened(const Outstanding::Doc& out, const Invoice& inv) {
  qWarning("einvoice: invoice %s/%s issued for a request declared not issued; its record is open again",
           logText(inv.code).constData(), logText(inv.number).constData());
  QString text = reopenedMessage(inv, out.declaredBy, out.declaredAt);
  const QStringList others = Outstanding::othersOn(out);
  if (!others.isEmpty()) text += QLatin1Char('\n') + twoDocumentsMessage(others);
  refreshWindow(true);
  Prompt::show(text, Prompt::Icon::Information, QStringLiteral("系统提示"));
}

// The answer proved an issue after the request was declared not issued, on a database that
// cannot open its record again yet: the desk keeps the invoice, which holds its instalments on
// every road until it is taken after the upgrade.
Openers::EInvoiceAnswer keepDeclared(const Outstanding::Doc& out, const Invoice& inv, const QString& notReopened) {
  QString why;
  const bool kept = Outstanding::keepOnDesk(out, &why);
  qWarning("einvoice: invoice %s/%s issued for a request declared not issued, the database not upgraded; %s",
           logText(inv.code).constData(), logText(inv.number).constData(), kept ? "kept on the desk" : "not kept");
  refreshWindow(true);
  Prompt::show(declaredKeptMessage(inv) + notReopened + QLatin1Char('\n') +
                   (kept ? QStringLiteral("该发票已保留在本机，数据库升级后按[登记已开发票]登记；"
                                          "在此之前其收款计划不能再开票或收款。")
                         : QStringLiteral("该发票未能保留：") + why + QStringLiteral("，请记下发票代码和号码！")),
               Prompt::Icon::Information, QStringLiteral("系统提示"));
  return {};
}

// Files the invoice issued for a request that is out, and ends the request in the same
// transaction. When the filing fails the invoice stays out as issued, for its own step; when
// its record was declared not issued meanwhile, that record is opened again.
Openers::EInvoiceAnswer file(Outstanding::Doc out, const Invoice& inv) {
  const Openers::EInvoiceAnswer filed{true, QStringList{inv.code, inv.number}};
  const ReceiptDraft& snap = out.receipt;
  StoreResult r = fileNamed(snap, inv, endInside(out));
  const db::SaveKey lost = r.error.unknownSave;
  // the old session may still commit: filed again only once it is known not to have (without a
  // key to look for, the filing again finds a stored one by the invoice's code and number)
  const db::SaveOutcome looked = r.outcome == Stored::Failed && r.error.outcomeUnknown && !lost.key.isEmpty()
                                     ? db::lookUpSave(lost.key, lost.backend)
                                     : db::SaveOutcome::NotStored;
  if (r.outcome == Stored::Failed && r.error.outcomeUnknown && looked == db::SaveOutcome::Stored) {
    // the filing ended the row; an entry of the file is ended here
    if (out.id < 0) endOut(out, Outstanding::End::Registered);
    refreshWindow(true);
    Prompt::show(
        db::storedAfterLossMessage(QStringLiteral("电子发票（发票代码：%1，发票号码：%2）").arg(inv.code, inv.number)),
        Prompt::Icon::Information, QStringLiteral("提示"));
    return filed;
  }
  if (r.outcome == Stored::Failed && r.error.outcomeUnknown && looked == db::SaveOutcome::NotStored) {
    // the invoice's code and number are its key: filed again on the reopened connection, a
    // stored first filing shows as a duplicate and nothing is filed twice
    const StoreResult again = fileNamed(snap, inv, endInside(out));
    if (again.outcome == Stored::Duplicate) {
      logDuplicate(inv);
      endOut(out, Outstanding::End::Registered);
      Prompt::show(db::storedAfterLossMessage(
                       QStringLiteral("电子发票（发票代码：%1，发票号码：%2）").arg(inv.code, inv.number)),
                   Prompt::Icon::Information, QStringLiteral("提示"));
      return filed;
    }
    if (again.outcome != Stored::Failed || !again.error.connectionLost()) r = again;
  }
  switch (r.outcome) {
    case Stored::Filed:
      if (out.id < 0) endOut(out, Outstanding::End::Registered);
      return filed;
    case Stored::Duplicate:
      // filed already (by an attempt whose answer was lost): the request has its answer
      logDuplicate(inv);
      endOut(out, Outstanding::End::Registered);
      Prompt::show(duplicateMessage(inv));
      return {};
    case Stored::Changed:
    case Stored::Failed:
      break;
  }
  // issued all the same: it stays out as issued, for its own step
  out.kind = Outstanding::Kind::EInvoiceIssued;
  out.invoiceCode = inv.code;
  out.invoiceNumber = inv.number;
  out.pdfUrl = inv.pdfUrl;
  out.spUrl = inv.spUrl;
  QString why;
  bool kept = Outstanding::update(out, &why);
  if (!kept) {
    QString notReopened;
    if (Outstanding::reopenIssued(&out, &notReopened)) {
      reportReopened(out, inv);
      return {};
    }
    if (!notReopened.isEmpty()) return keepDeclared(out, inv, notReopened);
    // its filing may yet be committed by the old session, which ends the row: the desk keeps the
    // invoice until its registration finds it filed or files it
    if (r.error.outcomeUnknown) kept = Outstanding::keepOnDesk(out, &why);
  }
  if (r.outcome == Stored::Changed) {
    qWarning("einvoice: invoice %s/%s issued for contract %s not filed: the plan changed; %s",
             logText(inv.code).constData(), logText(inv.number).constData(), logText(snap.contractNo).constData(),
             kept ? "kept as issued, not booked" : "and not kept");
    Prompt::show(r.message + QLatin1Char('\n') +
                     (kept ? keptNotBookedMessage(inv) + keptMessage()
                           : notFiledMessage(inv) + QLatin1Char('\n') + QStringLiteral("该发票未能保留：") + why),
                 Prompt::Icon::Information, QStringLiteral("系统提示"));
    refreshWindow(true);
    return {};
  }
  logNotFiled(snap, inv, r.error, kept ? "kept as issued, not booked" : "and not kept");
  // an unknown outcome is not a failure: the description says what to check
  QString text =
      r.error.outcomeUnknown ? r.error.description : r.error.description + QLatin1Char('\n') + notFiledMessage(inv);
  text += QLatin1Char('\n') + (kept ? keptMessage() : QStringLiteral("该发票未能保留：") + why);
  db::errorBox(r.error, text);
  return {};
}

// The gateway's answer to a request that had timed out.
void takeLate(const Outstanding::Doc& out, const QString& text, HttpOutcome how) {
  if (how != HttpOutcome::Answered) {
    qWarning("einvoice: no late answer to the request; it stays out");
    return;
  }
  const Reply reply = readReply(text);
  if (reply.outcome == Outcome::Issued && !Outstanding::sameDatabase(out)) {
    // the desk works on another database now: the invoice is kept for the one it was asked for
    Outstanding::Doc kept = out;
    kept.kind = Outstanding::Kind::EInvoiceIssued;
    kept.invoiceCode = reply.invoice.code;
    kept.invoiceNumber = reply.invoice.number;
    kept.pdfUrl = reply.invoice.pdfUrl;
    kept.spUrl = reply.invoice.spUrl;
    QString why;
    const bool onDesk = Outstanding::keepOnDesk(kept, &why);
    qWarning("einvoice: late answer for another database, invoice %s/%s %s", logText(reply.invoice.code).constData(),
             logText(reply.invoice.number).constData(), onDesk ? "kept on the desk" : "not kept");
    Prompt::show(
        otherDatabaseMessage(reply.invoice) + (onDesk ? QStringLiteral("该发票已保留在本机，打开原数据库时转入。")
                                                      : QStringLiteral("该发票未能保留：") + why),
        Prompt::Icon::Information, QStringLiteral("系统提示"));
    return;
  }
  switch (reply.outcome) {
    case Outcome::ServerDown:
    case Outcome::Refused:
      qWarning("einvoice: late answer, not issued: %s", logText(reply.why).constData());
      endOut(out, Outstanding::End::NotIssued);
      refreshWindow(false);
      Prompt::show(reply.outcome == Outcome::Refused ? refusedMessage() : serverDownMessage());
      return;
    case Outcome::Unknown:
      qWarning("einvoice: late answer, outcome unknown: %s", logText(reply.why).constData());
      return;
    case Outcome::Issued:
      break;
  }
  const bool filed = file(out, reply.invoice).issued;
  refreshWindow(filed);
  if (filed) Prompt::show(lateFiledMessage(reply.invoice), Prompt::Icon::Information, QStringLiteral("系统提示"));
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
QString keptNotBookedMessage(const Invoice& inv) {
  return QStringLiteral("电子发票（发票代码：%1，发票号码：%2）已开具，尚未登记。").arg(inv.code, inv.number);
}
QString duplicateMessage(const Invoice& inv) {
  return QStringLiteral("发票代码：%1，发票号码：%2的票据已经存在，不能重复保存，请核对！").arg(inv.code, inv.number);
}
QString keptMessage() { return QStringLiteral("该发票已保留，请稍后按[登记已开发票]登记。"); }
QString pendingRefusal(const Invoice& inv) {
  return QStringLiteral(
             "所选收款计划已开具电子发票（发票代码：%1，发票号码：%2），该发票尚未登记，"
             "请先按[登记已开发票]登记该发票！")
      .arg(inv.code, inv.number);
}
QString notRecordedMessage(const QString& why) { return QStringLiteral("电子发票请求无法记录，没有发送：") + why; }
QString lateFiledMessage(const Invoice& inv) {
  return QStringLiteral("电子发票平台的回复已收到：电子发票（发票代码：%1，发票号码：%2）已开具并登记完成！")
      .arg(inv.code, inv.number);
}
QString reopenedMessage(const Invoice& inv, const QString& declaredBy, const QDateTime& declaredAt) {
  return QStringLiteral(
             "电子发票平台的回复已收到：电子发票（发票代码：%1，发票号码：%2）已经开具，但该请求已于%3由%"
             "4确认为未开具。"
             "该发票已保留为已开具未登记的发票，其收款计划重新锁定，请核对后按[登记已开发票]登记。")
      .arg(inv.code, inv.number, declaredAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), declaredBy);
}
QString declaredKeptMessage(const Invoice& inv) {
  return QStringLiteral(
             "电子发票平台的回复已收到：电子发票（发票代码：%1，发票号码：%2）已经开具，但该请求已确认为未开具。")
      .arg(inv.code, inv.number);
}
QString twoDocumentsMessage(const QStringList& others) {
  return QStringLiteral("该收款计划在此期间已有%1，现在有两张票据对应同一笔收款，请核实后处理！")
      .arg(others.join(QStringLiteral("、")));
}
QString otherDatabaseMessage(const Invoice& inv) {
  return QStringLiteral(
             "电子发票平台的回复已收到：电子发票（发票代码：%1，发票号码：%"
             "2）已经开具，但该请求是为另一个数据库发出的，"
             "不登记到当前数据库。")
      .arg(inv.code, inv.number);
}
QString pendingFiledMessage(const Invoice& inv) {
  return QStringLiteral("已开具的电子发票（发票代码：%1，发票号码：%2）登记完成！").arg(inv.code, inv.number);
}

bool hasUnfiledInvoice(const QString& contractNo) {
  for (const Outstanding::Doc& d : Outstanding::open().docs)
    if (d.kind == Outstanding::Kind::EInvoiceIssued && d.receipt.contractNo == contractNo) return true;
  return false;
}

bool 登记已开电子发票(const Outstanding::Doc& doc) {
  const Invoice inv{doc.invoiceCode, doc.invoiceNumber, doc.pdfUrl, doc.spUrl};
  const ReceiptDraft& snap = doc.receipt;
  const StoreResult r = fileNamed(snap, inv, endInside(doc));
  switch (r.outcome) {
    case Stored::Filed:
      if (doc.id < 0) endOut(doc, Outstanding::End::Registered);
      Prompt::show(pendingFiledMessage(inv), Prompt::Icon::Information, QStringLiteral("系统提示"));
      return true;
    case Stored::Duplicate:
      // filed already (by an attempt whose answer was lost): nothing is out any more
      logDuplicate(inv);
      endOut(doc, Outstanding::End::Registered);
      refreshWindow(true);
      Prompt::show(duplicateMessage(inv));
      return false;
    case Stored::Changed:
      qWarning("einvoice: issued invoice %s/%s not filed: the plan changed; still out", logText(inv.code).constData(),
               logText(inv.number).constData());
      Prompt::show(r.message + QLatin1Char('\n') + keptNotBookedMessage(inv) + keptMessage(), Prompt::Icon::Information,
                   QStringLiteral("系统提示"));
      refreshWindow(true);
      return false;
    case Stored::Failed:
      break;
  }
  logNotFiled(snap, inv, r.error, "still out");
  db::errorBox(r.error, r.error.description + QLatin1Char('\n') + notFiledMessage(inv));
  return false;
}

Openers::EInvoiceAnswer 电子发票处理(const Openers::EInvoiceRequest& w) {
  Session& st = *w.session;
  // one click, one request
  if (st.busy) return {};
  if (settlePendingRequest(st, w.draft()) == PendingRequest::StillUnknown) return {};
  // a record found stored goes out as it was recorded, and nothing is recorded again
  const std::optional<Outstanding::Doc> recorded = std::exchange(st.recorded, std::nullopt);
  const ReceiptDraft draft = recorded ? recorded->receipt : w.draft();
  const ReceiptDraft& snap = draft;
  QString why;
  switch (checkAddress(w.url, &why)) {
    case AddressCheck::Empty:
      qWarning("einvoice: nothing sent: %s", logText(why).constData());
      Prompt::show(serverDownMessage());
      return {};
    case AddressCheck::NotAllowed:
      qWarning("einvoice: nothing sent: %s", logText(why).constData());
      Prompt::show(refusedMessage());
      return {};
    case AddressCheck::Ok:
      break;
  }
  // recorded before it leaves: until its answer is registered it holds the instalments
  Outstanding::Doc out;
  out.kind = Outstanding::Kind::EInvoiceRequest;
  out.office = codeOf(draft.officeText);
  out.receipt = draft;
  if (recorded) {
    out = *recorded;
  } else {
    db::DbError unknown;
    const QString what = QStringLiteral("电子发票请求的记录");
    const QString check =
        QStringLiteral("请在连接恢复后再按一次收款确定：已经记录的请求这时发出，没有记录的重新记录后发出。");
    db::SaveLabel label(what, check);
    std::optional<Outstanding::Doc> held;
    bool foundAfterLoss = false;
    const bool added = Outstanding::add(&out, &why, &unknown, &held, &foundAfterLoss);
    StoredAfterLoss::tell(foundAfterLoss, what);
    if (!added) {
      qWarning("einvoice: nothing sent: the request could not be recorded");
      if (held) {
        Prompt::show(why, Prompt::Icon::Information, QStringLiteral("系统提示"));
      } else if (requestSaves(out.receipt.contractNo)
                     .named(QString(), amountText(out.receipt.total))
                     .keep(unknown, what, check,
                           QJsonObject{{"doc", Outstanding::docJson(out)}, {"id", QString::number(out.id)}})) {
        // nothing was sent: the desk settles the record before another is made
        Prompt::show(unknown.description, Prompt::Icon::Information, QStringLiteral("提示"));
      } else {
        // refused at the gate, or not written: what the window shows is read again
        refreshWindow(true);
        Prompt::show(notRecordedMessage(why));
      }
      return {};
    }
  }
  const QString body = requestBody(snap);
  QString answer;
  HttpOutcome sent = HttpOutcome::Failed;
  st.busy = true;
  {
    InputHold hold(w);
    answer = HttpPost(w.url.trimmed(), body, 1, &sent, [out](const QString& text, HttpOutcome how) {
               takeLate(out, text, how);
             }).toString();
  }
  st.busy = false;
  Reply reply;
  // a request that timed out may have been issued all the same: its answer is taken when it comes
  if (sent == HttpOutcome::TimedOut) {
    reply.outcome = Outcome::Unknown;
    reply.why = QStringLiteral("the request timed out");
  } else {
    reply = readReply(answer);
  }
  switch (reply.outcome) {
    case Outcome::ServerDown:
      qWarning("einvoice: not issued: %s", logText(reply.why).constData());
      endOut(out, Outstanding::End::NotIssued);
      Prompt::show(serverDownMessage());
      return {};
    case Outcome::Refused:
      qWarning("einvoice: not issued: %s", logText(reply.why).constData());
      endOut(out, Outstanding::End::NotIssued);
      Prompt::show(refusedMessage());
      return {};
    case Outcome::Unknown:
      qWarning("einvoice: outcome unknown, the request stays out: %s", logText(reply.why).constData());
      Prompt::show(unknownMessage());
      return {};
    case Outcome::Issued:
      break;
  }
  return file(out, reply.invoice);
}

PendingRequest settlePendingRequest(Session& st, const ReceiptDraft& pressed) {
  const UnknownSaves::Pending saves = requestSaves(pressed.contractNo);
  if (!saves.pending()) return st.recorded ? PendingRequest::Recorded : PendingRequest::None;
  bool found = false;
  UnknownSaves::Press press;
  press.same = [&pressed](const UnknownSaves::Save& s) {
    const std::optional<Outstanding::Doc> doc = Outstanding::docOf(s.wrote.value(QLatin1String("doc")).toObject());
    return doc && ReceiptSaves::sameRequest(*doc, pressed);
  };
  press.shown = [&](const UnknownSaves::Save& s) {
    found = true;
    st.recorded = Outstanding::docOf(s.wrote.value(QLatin1String("doc")).toObject());
    // the row the lost commit wrote, which its answer ends
    if (st.recorded) st.recorded->id = s.wrote.value(QLatin1String("id")).toString().toLongLong();
  };
  if (saves.mayWrite(press)) return st.recorded ? PendingRequest::Recorded : PendingRequest::None;
  return found && st.recorded ? PendingRequest::Recorded : PendingRequest::StillUnknown;
}

void tellPendingOnClose(const QString& contractNo) { requestSaves(contractNo).tellOnClose(); }

void registerEInvoice() { Openers::电子发票处理 = 电子发票处理; }

}  // namespace EInvoice
