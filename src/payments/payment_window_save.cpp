// 确定: validating the entries and generating the reimbursement form.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <QFontMetrics>

#include <QJsonArray>

#include "common/flex_grid.h"
#include "common/stored_after_loss.h"
#include "common/twips.h"
#include "common/value_limits.h"
#include "core/code_name.h"
#include "db/connection.h"
#include "payments/budget_check.h"
#include "payments/form_generation.h"
#include "payments/payment_statements.h"
#include "payments/payment_window.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"

using PaymentRules::amountValue;

namespace {

// Takes a payment from the button press to a stored form. Command1_Click checks amount, handler,
// payee or card, and ticked rows in turn, stopping at the first failure; 支付前检查 then settles an
// earlier save of unknown outcome, gathers the window into one input and passes it to
// FormGeneration. The checks, the input and the record of a failed save must pick the same rows:
// ticked and with an amount. Card details travel from the checks to the input in card_. The budget
// and attachment helpers at the end stand apart from this path.
void plain(const QString& text) { Prompt::show(text); }
void information(const QString& text) { Prompt::show(text, Prompt::Icon::Information); }

// Also a marker: the guard in Command1_Click compares the label with it to see whether a later
// step has written its own text.
const QString kChecking = QStringLiteral("正在审核信息完整性 … …");

// A negative payment would raise the instalment's balance and match no approval band.
std::optional<QString> negativeProblem(const Money& value, const QString& field) {
  if (value < Money()) return field + QStringLiteral("不能为负数，请核对");
  return std::nullopt;
}

}  // namespace

// Returns the complaint to show, or nothing when the text is acceptable. The value is dereferenced
// only after ValueLimits raised no refusal.
std::optional<QString> FrmPaymentEntry::amountProblem(const QString& text, const QString& field) {
  std::optional<Money> value;
  if (std::optional<QString> refusal = ValueLimits::amountRefusal(text, field, &value)) return refusal;
  return negativeProblem(*value, field);
}

// Every failed check returns before anything is saved, and the window is refreshed only when 支付前检查
// reports a stored form.
void FrmPaymentEntry::Command1_Click() {
  // the whole text is judged before its number is used: "12,345.00" is no 12 and "+5" no 0
  if (!Text1->text().trimmed().isEmpty())
    if (const auto problem = amountProblem(Text1->text(), QStringLiteral("付款金额"))) {
      ValueLimits::show(*problem);
      return;
    }
  const Money amount = amountValue(Text1->text());
  if (amount.isZero()) {
    plain(QStringLiteral("付款金额为0"));
    return;
  }
  // The comparison is exact: 100.00 against a total of 99.99 is turned away.
  if (amount != 合计()) {
    plain(QStringLiteral("付款金额与所选中的金额不符。请按分摊按钮"));
    return;
  }
  setStatus(kChecking);
  // the line says so only while the checks run: a refused payment leaves it empty
  const auto checked = qScopeGuard([this] {
    if (Label2->text() == kChecking) setStatus(QString());
  });
  if (Combo4->currentIndex() < 0) {
    plain(QStringLiteral("请确定经办人"));
    return;
  }
  db::ReopenConnection();
  const QString handler = Combo4->currentText();
  // Emptied before the lookup, so the card of an earlier press cannot end up on another handler's
  // form.
  card_ = {};
  // 支付前检查 repeats this test, and the two must agree: card_ is filled only when this one holds.
  const bool cash = Combo1->currentIndex() == 1 && Combo1->currentText() == QStringLiteral("现金");
  if (cash) {
    db::DbError e;
    // Three outcomes are kept apart: no result is a database error, found false is a handler
    // without a card, and a null bank or number is a card with that part unset.
    const auto c = PaymentDb::银行卡(codeOf(handler), &e);
    if (!c) {
      db::showError(e);
      return;
    }
    if (!c->found) {
      information(QStringLiteral("你选择现金付款，但经办人 ") + handler +
                  QStringLiteral(" 的银行卡信息未设置，请核对!"));
      return;
    }
    if (c->bank.isNull()) {
      information(handler + QStringLiteral("发卡银行未设置，请核对!"));
      return;
    }
    if (c->number.isNull()) {
      information(handler + QStringLiteral("银行卡号未设置，请核对!"));
      return;
    }
    card_ = *c;
  } else {
    if (Text5->text().isEmpty()) {
      information(QStringLiteral("对方单位不能为空!"));
      return;
    }
    if (Text6->text().isEmpty()) {
      information(QStringLiteral("开户银行不能为空!"));
      return;
    }
    if (Text7->text().isEmpty()) {
      information(QStringLiteral("银行帐号不能为空!"));
      return;
    }
  }
  if (Text4->text().isEmpty()) {
    plain(QStringLiteral("你未输入发票编号，请核对"));
    Text4->setFocus();
    return;
  }
  if (Combo3->currentIndex() < 0) {
    information(QStringLiteral("请选择报销费用类别"));
    Combo3->setFocus();
    return;
  }
  // what a money column cannot hold is refused before anything is written
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) {
    // Rows left unticked or without an amount are not part of the payment, so their text is not
    // judged.
    if (!isTicked(r) || MSFlexGrid1->TextMatrix(r, PayCol::本次付款金额).isEmpty()) continue;
    if (const auto problem = amountProblem(MSFlexGrid1->TextMatrix(r, PayCol::本次付款金额),
                                           QStringLiteral("第%1行的本次付款金额").arg(r))) {
      ValueLimits::show(*problem);
      return;
    }
  }
  if (支付前检查()) 刷新();
}

// True means the form is stored, by this press or by an earlier one recognised as the same; the
// caller then refreshes. False leaves the entries for another try.
bool FrmPaymentEntry::支付前检查() {
  // a form of this contract whose save is still unknown is looked for first: found with these
  // payments, it is what this press saves
  const QJsonObject payments = tickedPayments();
  bool stored = false;
  UnknownSaves::Press press;
  // Equality covers row IDs, rounded amounts and their order, so one changed amount makes it a
  // different form.
  press.same = [&payments](const UnknownSaves::Save& s) { return s.wrote == payments; };
  press.shown = [&](const UnknownSaves::Save&) {
    // as after the save itself
    stored = true;
    Command1->setEnabled(false);
    setStatus(QStringLiteral("报销单保存完成！"));
  };
  // Kept beyond mayWrite, because whether the ended save matters is known only once generate has
  // answered.
  std::optional<UnknownSaves::Save> ended;
  press.ended = [&ended](const UnknownSaves::Save& s) { ended = s; };
  // A no means this press writes nothing; stored tells whether that is because the earlier save
  // turned out to be this form.
  if (!formSaves().mayWrite(press)) return stored;
  FormGeneration::Input in;
  // Read ahead of generate, so a missing, empty or oversized file stops the press before anything
  // is written.
  if (!readFiles(in.files)) return false;
  in.deptText = Text3[5]->text();
  in.loginDept = tagOf(Text8);
  in.type = Combo2->currentText();
  in.category = Combo3->currentText();
  in.subject = Text10->text();
  // The number is rounded to two places, while amountText keeps what was typed.
  in.amount = amountValue(Text1->text()).round(2);
  in.amountText = Text1->text();
  in.paymentDate = DTPicker1->date();
  in.method = Combo1->currentText();
  in.cash = Combo1->currentIndex() == 1 && Combo1->currentText() == QStringLiteral("现金");
  if (in.cash) {
    in.cardBank = card_.bank;
    in.cardName = card_.name;
    in.cardNumber = card_.number;
  } else {
    in.counterparty = Text5->text();
    in.bank = Text6->text();
    in.account = Text7->text();
  }
  // the counterparty is the issuer of the invoice on either form
  in.counterparty = Text5->text();
  in.handlerName = nameOf(Combo4->currentText());
  in.userCode = LoginContext().UserCode;
  in.contractNo = Text3[0]->text();
  in.contractName = Text3[1]->text();
  in.invoiceNo = Text4->text();
  in.now = PaymentRules::now();
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) {
    if (!isTicked(r) || MSFlexGrid1->TextMatrix(r, PayCol::本次付款金额).isEmpty()) continue;
    // The balance goes along as the grid has it; the amount is rounded to two places just as in
    // tickedPayments, so what is sent and what is recorded agree: 33.333 becomes 33.33 in both.
    in.payments.push_back({MSFlexGrid1->TextMatrix(r, PayCol::ID).toLongLong(),
                           amountValue(MSFlexGrid1->TextMatrix(r, PayCol::余额)),
                           amountValue(MSFlexGrid1->TextMatrix(r, PayCol::本次付款金额)).round(2)});
  }

  // Remembered so that a failure puts the button back as it was instead of simply enabling it.
  const bool enabled = Command1->isEnabled();
  FormGeneration::Result r;
  const QString what = QStringLiteral("报销单");
  const QString check = QStringLiteral(
      "请在连接恢复后重新打开本合同的付款处理，核对已付金额与报销单：已有本次付款就不要重新保存，"
      "没有再重新保存。");
  {
    // The inner block ends the wait cursor and the save label before any box opens. The button
    // stays disabled unless a branch without a stored form restores it.
    WaitCursor wait;
    Command1->setEnabled(false);
    db::SaveLabel label(what, check);
    r = FormGeneration::generate(db::Conn(), in, [this](const QString& s) { setStatus(s); });
  }
  // the transaction has ended: now the boxes
  if (r.balanceText) txtMoney->setText(*r.balanceText);
  const bool refused = r.outcome == FormGeneration::Result::Outcome::Refused ||
                       r.outcome == FormGeneration::Result::Outcome::Changed;
  if (refused && ended && UnknownSaves::landedLate(*ended)) {
    // refused by what the form the user ended wrote (the plan paid, the budget taken): it landed
    // after all, and this press is that form
    刷新();
    Command1->setEnabled(false);
    setStatus(QStringLiteral("报销单保存完成！"));
    return true;
  }
  switch (r.outcome) {
    case FormGeneration::Result::Outcome::Done:
      StoredAfterLoss::tell(r.foundAfterLoss, what);
      setStatus(QStringLiteral("报销单保存完成！"));
      return true;
    case FormGeneration::Result::Outcome::Refused:
      Command1->setEnabled(enabled);
      // The checking line stands again while the box is open; the guard in Command1_Click clears
      // it on the way out.
      setStatus(kChecking);
      plain(r.message);
      return false;
    case FormGeneration::Result::Outcome::Changed:
      Command1->setEnabled(enabled);
      setStatus(QString());
      plain(r.message);
      // Unlike a plain refusal, this outcome also refreshes the window once the message has been
      // read.
      刷新();
      return false;
    case FormGeneration::Result::Outcome::Failed:
      break;
  }
  Command1->setEnabled(enabled);
  setStatus(QString());
  Money paid = Money::zero();
  for (const FormGeneration::Payment& p : in.payments) paid += p.amount;
  // The record carries the same JSON that press.same compares on the next press, which is how a
  // save that went through after all is recognised. The sum paid only helps to name it.
  formSaves().named(Text3[1]->text(), paid.format(u"0.00")).keep(r.error, what, check, payments);
  db::showError(r.error);
  return false;
}

// Both the search before saving and the record after a failure come through here, so they use the
// same contract number.
UnknownSaves::Pending FrmPaymentEntry::formSaves() const {
  UnknownSaves::Pending p(UnknownSaves::Road::Payment);
  p.on(Text3[0]->text());
  return p;
}

// Amounts are stored as text after rounding, which keeps binary fractions out of the comparison.
// JSON arrays compare in order, and the rows follow the grid.
QJsonObject FrmPaymentEntry::tickedPayments() const {
  QJsonArray rows;
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r) {
    if (!isTicked(r) || MSFlexGrid1->TextMatrix(r, PayCol::本次付款金额).isEmpty()) continue;
    rows.append(QJsonArray{MSFlexGrid1->TextMatrix(r, PayCol::ID),
                           amountValue(MSFlexGrid1->TextMatrix(r, PayCol::本次付款金额)).round(2).toString()});
  }
  return QJsonObject{{"payments", rows}};
}

// With no attachments the answer is false even for an amount of 0, where the sums would match. A
// failed query is also false, after its box.
bool FrmPaymentEntry::附件金额核对(qint64 报销单明细ID, const Money& 金额) {
  const std::optional<PaymentDb::Attachments> a = PaymentDb::附件合计(报销单明细ID);
  if (!a) {
    Prompt::show(QStringLiteral("错误"));
    return false;
  }
  return a->count > 0 && a->sum == 金额;
}

// A failed query shows its error and returns 0. The department comes from the login and the year
// from PaymentRules::now().
double FrmPaymentEntry::预算金额(const QString& PlanNo, const QString& AdjustmentMonth, const QString& SubjectNo) {
  db::DbError e;
  const auto m = BudgetCheck::预算金额(PlanNo, AdjustmentMonth, SubjectNo, LoginContext().DeptCode,
                                       PaymentRules::now().date().year(), &e);
  if (!m) {
    db::showError(e);
    return 0;
  }
  return m->toString().toDouble();
}

// The sum depends on the subject and the login department alone; plan number and month do not
// narrow it.
double FrmPaymentEntry::已用预算金额(const QString&, const QString&, const QString& SubjectNo) {
  db::DbError e;
  const auto m = BudgetCheck::已用预算金额(SubjectNo, LoginContext().DeptCode, &e);
  if (!m) {
    db::showError(e);
    return 0;
  }
  return m->toString().toDouble();
}

bool FrmPaymentEntry::填写预算情况数据(int row) {
  FlexGrid* g = MSFlexGrid4;
  const QString subject = g->TextMatrix(row, 1);
  const Money amount = amountValue(g->TextMatrix(row, 4));
  const QDate today = PaymentRules::now().date();
  db::DbError e;
  const auto line = PaymentDb::预算科目(LoginContext().DeptCode, QString::number(today.year()), subject, &e);
  const QString planNo = line && line->found ? line->planNo : QString();
  const QString month = PaymentRules::monthName(today.month());
  // Without a plan the budget counts as zero, so the remainder turns negative as soon as anything
  // is used or asked for.
  const Money budget =
      planNo.isEmpty()
          ? Money()
          : BudgetCheck::预算金额(planNo, month, subject, LoginContext().DeptCode, today.year()).value_or(Money());
  const Money used = BudgetCheck::已用预算金额(subject, LoginContext().DeptCode).value_or(Money());
  // Budget, used, used with this amount, and what remains: 1000, 300 and an amount of 250 give
  // 1000.00, 300.00, 550.00 and 450.00.
  const QString texts[] = {budget.format(u"0.00"), used.format(u"0.00"), (used + amount).format(u"0.00"),
                           (budget - used - amount).format(u"0.00")};
  const QFontMetrics fm(font());
  for (int i = 0; i < 4; ++i) {
    g->setTextMatrix(row, 5 + i, texts[i]);
    const int want = twips::fromPx(fm.horizontalAdvance(texts[i])) + 90;
    // Columns only widen, so a short figure does not squeeze the longer ones in other rows.
    if (g->ColWidth(5 + i) < want) g->setColWidth(5 + i, want);
  }
  return true;
}
