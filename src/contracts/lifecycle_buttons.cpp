// The record editor's state frame: signing, taking effect, terminating and voiding the contract in
// the window, and the renewal and supplement panel. The statements and rules are in
// state_actions.cpp and renewal.cpp; here the questions, the checks and the window's immediate
// changes.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/stored_after_loss.h"
#include "common/value_limits.h"
#include "contracts/contract_numbering.h"
#include "contracts/contract_record.h"
#include "contracts/editor_messages.h"
#include "contracts/record_editor.h"
#include "contracts/renewal.h"
#include "contracts/renewal_panel.h"
#include "contracts/state_actions.h"
#include "core/code_name.h"
#include "platform/prompt.h"

namespace {

// Command18 carries its next action in its caption: this text means taking effect, and a click
// under any other text signs. The caption set when the button is reset has to match it exactly.
const QString k合同生效 = QStringLiteral("合同生效");
const QString k修改 = QStringLiteral("修改");

// An invalid date gives an empty string, so a box filled from it stays blank.
QString shortDate(const QDate& d) { return d.isValid() ? QLocale().toString(d, QLocale::ShortFormat) : QString(); }

// The breaks go without a blank in their place: "A\r\nB" becomes "AB".
QString withoutLineBreaks(QString s) { return s.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')); }

// A text longer than its column: told, true.
bool tooLong(const QString& text, const QString& column, const char* field) {
  // The message is shown here already, so a caller that gets true only has to return.
  const std::optional<QString> m = ValueLimits::checkLength(text, k合同信息, column, QString::fromUtf8(field));
  if (m) ValueLimits::show(*m);
  return m.has_value();
}

}  // namespace

// Each state action passes its result through here before the window changes. Only Done returns
// true. After false the caller must leave the window alone: either nothing was stored, or the
// contract has just been loaded afresh and updates meant for a success would overwrite it.
bool FrmContractInfo::stateActionDone(const StateActions::Result& r) {
  switch (r.outcome) {
    case StateActions::Outcome::Done:
      return true;
    case StateActions::Outcome::Failed:
      EditorMessages::dbError(r.error);
      return false;
    case StateActions::Outcome::Changed:
      // nothing was written: the window shows the contract as it stands now
      EditorMessages::problem(StateActions::changedMessage(Text1[1]->text()));
      读取合同信息();
      return false;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Signing and taking effect: one button, two captions

void FrmContractInfo::Command18_Click() {
  if (Command18->text() == k合同生效)
    合同生效();
  else
    合同签订();
}

// Date and text lengths are checked before the question, so the user never confirms a signing that
// these checks then refuse.
void FrmContractInfo::合同签订() {
  const QDate date = dateOfText(Text1[10]->text());
  if (!date.isValid()) {
    Prompt::show(QStringLiteral("请输入正确的签订日期"));
    return;
  }
  const QString counter = Text1[8]->text(), own = Text1[9]->text();
  if (tooLong(counter, ContractCol::对方签约人, "对方签字人") || tooLong(own, ContractCol::签约人, "本方经办人"))
    return;
  if (!Prompt::askYesNo(StateActions::signQuestion(counter, own))) return;
  const bool atOnce = Check2->isChecked();
  // Beside number and id the target carries the state this window last showed. A Changed outcome
  // ends in a reload through stateActionDone().
  const StateActions::Target target{Text1[1]->text(), idOfContract(), shownState_};
  if (!stateActionDone(StateActions::sign(target, date, counter, own, atOnce))) return;
  // Kept in step with what was stored, because the next action from this window sends shownState_
  // along in its target.
  shownState_ = StateActions::stateAfterSign(atOnce);
  if (atOnce) {
    Command15->hide();
    Command26->hide();
    Command12->show();
    // Taking effect at once means on the signing date, so the effective date box repeats it and
    // the button has no second step left.
    Text1[11]->setText(Text1[10]->text());
    Command18->setEnabled(false);
  } else {
    // the button stays "合同签订" until the next load: a second click signs again
    Command15->hide();
    Command26->show();
    Command12->hide();
  }
  Label1[18]->setText(*shownState_);
}

// Taking effect asks no question; a valid date in box 11 is enough. The signatories are not read
// here, only the date is passed on.
void FrmContractInfo::合同生效() {
  const QDate date = dateOfText(Text1[11]->text());
  if (!date.isValid()) {
    Prompt::show(QStringLiteral("请输入正确的生效日期"));
    return;
  }
  const StateActions::Target target{Text1[1]->text(), idOfContract(), shownState_};
  if (!stateActionDone(StateActions::takeEffect(target, date))) return;
  shownState_ = ContractState::履行中;
  Command15->hide();
  Command26->hide();
  Command12->show();
  Command18->setEnabled(false);
  Label1[18]->setText(*shownState_);
  Command20->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Terminating and voiding

void FrmContractInfo::Command19_Click() {
  // Here the question comes before the checks, so a declined question ends the action without a
  // word about the date.
  if (!Prompt::askYesNo(QStringLiteral("确定要中止本合同履行吗？"))) return;
  const QDate date = dateOfText(Text1[12]->text());
  if (!date.isValid()) {
    Prompt::show(QStringLiteral("您输入了非法的中止日期"));
    return;
  }
  const QString reason = Text1[13]->text();
  if (tooLong(reason, ContractCol::中止原因, "中止原因")) return;
  const StateActions::Target target{Text1[1]->text(), idOfContract(), shownState_};
  if (!stateActionDone(StateActions::terminate(target, date, reason))) return;
  shownState_ = ContractState::已中止;
  // Command2 is among these buttons, and hasUnsavedChanges() counts edits only while it is
  // enabled. After a termination, text still typed in the boxes therefore no longer holds the
  // window back.
  for (QPushButton* b : {Command1, Command4, Command5, Command17, Command11, Command18, Command19, Command20, Command29,
                         Command2, Command3, Command9, Command10, Command16})
    b->setEnabled(false);
  Label1[18]->setText(*shownState_);
}

// Voiding reads no date box: the day is this computer's current date. Fewer buttons are disabled
// than after a termination, but Command2 is again one of them.
void FrmContractInfo::Command10_Click() {
  if (!Prompt::askYesNo(QStringLiteral("确认要作废本合同？"))) return;
  const StateActions::Target target{Text1[1]->text(), idOfContract(), shownState_};
  if (!stateActionDone(StateActions::voidContract(target, QDate::currentDate()))) return;
  shownState_ = ContractState::已作废;
  Label1[18]->setText(*shownState_);
  for (QPushButton* b : {Command2, Command3, Command9, Command10, Command18}) b->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Renewal and supplement

void FrmContractInfo::placeRenewalPanel() {
  // the record panel's left edge, the bottom of the area above the button bar
  const int left = Picture2->mapTo(this, QPoint(0, 0)).x();
  const int bottom = Picture3->geometry().top() - 2;
  // The size has to be settled first, because the next line places the panel by its height. With a
  // bottom of 300 and a height of 340 the top would be -40, and the limit makes it 0.
  Picture6->adjustSize();
  Picture6->move(std::max(0, left), std::max(0, bottom - Picture6->height()));
}

// Box 14 filled means the window already shows a renewal. This is only the early check on what is
// displayed; a renewal stored meanwhile is found by Renewal::store() and handled as
// AlreadyRenewed.
void FrmContractInfo::Command20_Click() {
  RenewalPanel* p = Picture6;
  p->Label6->clear();
  if (!Text1[14]->text().isEmpty()) {
    Prompt::show(QStringLiteral("已经有续签合同，不能生成多份续签合同"));
    return;
  }
  const QString name = withoutLineBreaks(Text1[0]->text());
  p->setMode(Renewal::Kind::Renewal);
  p->setTitle(QStringLiteral("续签合同处理"));
  p->Label5->setText(QStringLiteral("您正在处理 ") + name + QStringLiteral(" 的续签信息"));
  placeRenewalPanel();
  p->openPanel();
  p->Text5[0]->setText(name);
  p->Text5[4]->setText(Text1[4]->text());
  // a record without both dates gets what can be proposed, nothing more
  const Renewal::Period period = Renewal::proposedPeriod(dateOfText(Text1[5]->text()), dateOfText(Text1[6]->text()));
  // A date that could not be proposed is invalid and leaves its box empty for the user to fill.
  p->Text5[2]->setText(shortDate(period.start));
  p->Text5[3]->setText(shortDate(period.end));
}

void FrmContractInfo::Command31_Click() {
  RenewalPanel* p = Picture6;
  p->setMode(Renewal::Kind::Supplement);
  placeRenewalPanel();
  p->openPanel();
  p->setTitle(QStringLiteral("补充合同处理"));
  p->Label5->setText(QStringLiteral("您正在处理 ") + Text1[0]->text() + QStringLiteral(" 合同的补充合同"));
  // Name, amount, start and end begin empty for a supplement, since nothing is proposed from the
  // old contract. Boxes 1 and 5, the number and the type, are not cleared here.
  for (int i : {0, 4, 2, 3}) p->Text5[size_t(i)]->clear();
}

// A successful store has already put the new contract's number and id into the window, so the
// reload shows the new contract, not the old one. After false the window is left as the store
// routine put it.
void FrmContractInfo::Command27_Click() {
  const bool renewal = Picture6->mode() == Renewal::Kind::Renewal;
  if (!(renewal ? 续签合同确定() : 补充合同确定())) return;
  读取合同信息();
  if (renewal) Picture6->closePanel();
  Prompt::show(Renewal::continueMessage());
  if (!renewal) Picture6->closePanel();
}

bool FrmContractInfo::续签合同确定() { return storeNewContract(true); }

bool FrmContractInfo::补充合同确定() { return storeNewContract(false); }

// Shared by renewal and supplement: check the entry, gather the old contract's data, settle an
// earlier save of unknown outcome, store, then turn the window to the new contract. False means
// the caller must neither reload nor announce success.
bool FrmContractInfo::storeNewContract(bool renewal) {
  RenewalPanel* p = Picture6;
  const Renewal::Kind kind = renewal ? Renewal::Kind::Renewal : Renewal::Kind::Supplement;
  const Renewal::Entry entry{p->Text5[0]->text(), p->Text5[1]->text(), p->Check3->isChecked(), p->Text5[2]->text(),
                             p->Text5[3]->text(), p->Text5[4]->text(), p->Text5[5]->text()};
  Renewal::Checked checked;
  // The check also fills `checked` with the values used from here on; they count only when no
  // refusal comes back.
  if (const std::optional<Renewal::Refusal> refusal = Renewal::check(kind, entry, &checked)) {
    if (refusal->limit)
      ValueLimits::show(refusal->message);
    else
      Prompt::show(refusal->message);
    return false;
  }
  if (!renewal && Renewal::isZeroAmount(checked.amount) && !Prompt::askYesNo(QStringLiteral("确认补充合同的金额为0")))
    return false;

  // Disabled so that a second click cannot start another store while this one runs. Each way out
  // below has to enable it again, or the panel could not be confirmed any more.
  p->Command27->setEnabled(false);
  const bool marked = tagOf(Label1[16]) == QLatin1String("1");
  Renewal::Source s;
  s.oldNumber = Text1[1]->text();
  s.oldId = idOfContract();
  s.dept = tagOf(Text3);  // the loader put the old contract's department there
  s.name = p->Text5[0]->text();
  s.counterparty = Text1[2]->text();
  // With the qualified marker set, the bank data come from the supplier members and the Text4
  // boxes are not read.
  s.bank = marked ? 合格供方开户行 : Text4[1]->text();
  s.account = marked ? 合格供方帐号 : Text4[2]->text();
  s.taxNumber = marked ? 合格供方税号 : Text4[3]->text();
  s.qualified = marked;
  s.supplierCode = tagOf(Text1[2]);
  // A renewal keeps the old contract's type; a supplement takes the one chosen in the panel.
  s.typeCode = codeOf(renewal ? Text1[3]->text() : p->Text5[5]->text());
  s.clauses = Text1_7->toPlainText();
  s.counterSignatory = Text1[8]->text();
  s.ownSignatory = Text1[9]->text();
  s.merge = !renewal && p->Check4->isChecked();
  // the prefix is the old contract's type's, also for a supplement of another type
  const QString typeText = Text1[3]->text();
  const QString prefix = 获取字(nameOf(typeText));

  // a renewal or supplement of this contract whose save is still unknown is settled first
  if (!pendingContractSettled(renewal ? NewContractRoad::Renewal : NewContractRoad::Supplement,
                              Renewal::newRow(kind, s, checked))) {
    p->Command27->setEnabled(true);
    return false;
  }
  Renewal::Result r = Renewal::store(db::Conn(), kind, s, checked, entry.automatic, prefix);
  if (r.outcome == Renewal::Outcome::Failed && r.error.outcomeUnknown) {
    // the commit may have gone through: confirming again would store a second contract
    const std::optional<qint64> id =
        storedDespiteLoss(r.error, entry.automatic ? r.number : checked.number, Renewal::newRow(kind, s, checked),
                          renewal ? NewContractRoad::Renewal : NewContractRoad::Supplement);
    if (!id) {
      p->Command27->setEnabled(true);
      return false;
    }
    // A contract found after the loss continues as an ordinary insert. Its number is already in
    // `r` when it was generated; a typed one has to be copied from `checked`.
    r.outcome = Renewal::Outcome::Inserted;
    r.id = *id;
    if (!entry.automatic) r.number = checked.number;
  }
  switch (r.outcome) {
    case Renewal::Outcome::Inserted:
      StoredAfterLoss::tell(r.foundAfterLoss, ContractNumbering::savedWhat(r.number));
      break;
    case Renewal::Outcome::NumberExists:
      Prompt::show(checked.number + QStringLiteral("编号的合同已经存在，请输入其他的合同编号"));
      p->Command27->setEnabled(true);
      return false;
    case Renewal::Outcome::AlreadyRenewed:
      // another window renewed it meanwhile: the window shows that renewal
      Prompt::show(QStringLiteral("已经有续签合同，不能生成多份续签合同"));
      p->Command27->setEnabled(true);
      p->closePanel();
      读取合同信息();
      return false;
    case Renewal::Outcome::Failed:
      EditorMessages::dbError(r.error);
      p->Command27->setEnabled(true);
      return false;
  }
  p->Command27->setEnabled(true);
  if (entry.automatic) p->Text5[1]->setText(r.number);
  // Number, id and mode change together. With the old id left in the tag, idOfContract() would go
  // on naming the old contract for later actions.
  Text1[1]->setText(r.number);
  setTagOf(Text1[1], QString::number(r.id));
  setTag(k修改);
  return true;
}
