/*
 * Drives the dialog that ends a contract and creates its renewal. prepare sets the contract number
 * and name, then each showing runs Form_Activate, which reads the contract by that number and
 * fills the other fields. The state read there is kept in stateRead_ and travels with the
 * termination, so the write succeeds only while the database still holds it. Terminating also goes
 * through UnknownSaves, before the write and after a failure, so that a save with a lost answer is
 * settled before another is made. The renew button depends on its check box and on a lookup for an
 * existing renewal.
 */
#include "schedules/termination_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/contract_events.h"
#include "common/controls.h"
#include "common/stored_after_loss.h"
#include "common/unknown_saves.h"
#include "common/value_limits.h"
#include "contracts/contract_numbering.h"
#include "contracts/contract_record.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "schedules/termination_store.h"
#include "shell/login_context.h"
#include "shell/main_window.h"
#include "shell/work_window.h"

namespace {

// The pickers reach further back than this, because their earliest date stands for "no date". For
// the termination date 1978-01-01 itself is accepted; for the penalty date it still counts as
// none.
const QDate kFirstLegalDate(1978, 1, 1);
constexpr int kReasonLength = 500;  // 中止原因

QDateEdit* picker(QWidget* parent, const char* name) {
  return Controls::datePicker(parent, QLatin1String(name), QDate::currentDate(), frm合同到期处理::earliestDate());
}

QComboBox* listOnly(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QLatin1String(name));
  c->setEditable(false);
  c->addItems(items);
  // Qt selects the first item when an empty combo box is filled; -1 undoes that, so Command1_Click
  // can tell that nothing was chosen.
  c->setCurrentIndex(-1);
  return c;
}

}  // namespace

FrmContractTermination::FrmContractTermination(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm合同到期处理"));
  setWindowTitle(QStringLiteral("合同到期/中止处理"));
  // The controls must exist before the connections below, which use their pointers.
  buildControls();
  // each showing by the program reads the contract again, before the first paint
  WorkWindow::activateWhenShown(
      this, [this] { Form_Activate(); }, WorkWindow::When::Shown);
  using W = frm合同到期处理;
  Controls::onClicked(this,
                      {{Command1, &W::Command1_Click}, {Command2, &W::Command2_Click}, {Command3, &W::Command3_Click}});
  // `clicked` is not emitted by setChecked, so ticking the box from code does not run the handler;
  // Form_Activate calls it itself.
  connect(Check2, &QCheckBox::clicked, this, [this] { Check2_Click(); });
}

void frm合同到期处理::buildControls() {
  resize(620, 520);
  auto* main = new QVBoxLayout(this);

  Frame1 = new QGroupBox(QStringLiteral("合同信息"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  auto* f1 = new QGridLayout(Frame1);
  const char* const labels[] = {"合同编号", "合同名称", "生效日期", "终止日期", "余款", "已付"};
  for (int i = 0; i < 6; ++i) {
    Text1[i] = new QLineEdit(Frame1);
    Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
    if (i >= 4) Text1[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Two label and field pairs per row: index 5 gives row 2 and column 2, with the label in
    // column 2 and the field in column 3.
    const int row = i / 2, col = (i % 2) * 2;
    f1->addWidget(new QLabel(QString::fromUtf8(labels[i]), Frame1), row, col);
    f1->addWidget(Text1[i], row, col + 1);
  }
  main->addWidget(Frame1);

  Frame2 = new QGroupBox(QStringLiteral("合同处理"), this);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  auto* f2 = new QGridLayout(Frame2);
  Combo1 = listOnly(Frame2, "Combo1", terminationReasons());
  DTPicker1 = picker(Frame2, "DTPicker1");
  Text2 = new QPlainTextEdit(Frame2);
  Text2->setObjectName(QStringLiteral("Text2"));
  Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text2->setTabChangesFocus(true);
  Text2->setFixedHeight(80);
  // Cuts typed or pasted text to the limit: 620 characters become the first 500, with the cursor
  // moved to the end. setPlainText emits textChanged again, but the nested call finds 500
  // characters and returns at once.
  connect(Text2, &QPlainTextEdit::textChanged, Text2, [box = Text2] {
    const QString t = box->toPlainText();
    if (t.size() <= kReasonLength) return;
    box->setPlainText(t.left(kReasonLength));
    box->moveCursor(QTextCursor::End);
  });
  Combo2 = listOnly(Frame2, "Combo2", penaltyHandlings());
  Text3 = new QLineEdit(Frame2);
  Text3->setObjectName(QStringLiteral("Text3"));
  Text3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  DTPicker2 = picker(Frame2, "DTPicker2");
  Check1 = Controls::named<QCheckBox>(Frame2, QStringLiteral("Check1"), QStringLiteral("余款勾销"));
  Check2 = Controls::named<QCheckBox>(Frame2, QStringLiteral("Check2"), QStringLiteral("合同续签"));
  auto* hint =
      new QLabel(QStringLiteral("提醒：如果本合同存在余款未结清，请先进行收或付款处理。如果不再支付或收取余款，"
                                "则在余款勾销打“√”"),
                 Frame2);
  hint->setWordWrap(true);

  f2->addWidget(new QLabel(QStringLiteral("终止类型"), Frame2), 0, 0);
  f2->addWidget(Combo1, 0, 1);
  f2->addWidget(new QLabel(QStringLiteral("中止日期"), Frame2), 0, 2);
  f2->addWidget(DTPicker1, 0, 3);
  f2->addWidget(new QLabel(QStringLiteral("中止原因"), Frame2), 1, 0, Qt::AlignTop);
  f2->addWidget(Text2, 1, 1, 1, 3);
  f2->addWidget(new QLabel(QStringLiteral("违约金处理"), Frame2), 2, 0);
  f2->addWidget(Combo2, 2, 1);
  f2->addWidget(new QLabel(QStringLiteral("违约金"), Frame2), 2, 2);
  f2->addWidget(Text3, 2, 3);
  f2->addWidget(new QLabel(QStringLiteral("违约金收/付日期"), Frame2), 3, 0);
  f2->addWidget(DTPicker2, 3, 1);
  f2->addWidget(Check1, 4, 0);
  f2->addWidget(hint, 4, 1, 1, 3);
  f2->addWidget(Check2, 5, 0);
  main->addWidget(Frame2);

  auto* buttons = new QHBoxLayout;
  Command3 = Controls::button(this, "Command3", QStringLiteral("续签合同"));
  // Stays disabled until Check2_Click has found the box ticked and no renewal in the database.
  Command3->setEnabled(false);
  Command1 = Controls::button(this, "Command1", QStringLiteral("确定"));
  Command2 = Controls::button(this, "Command2", QStringLiteral("退出"));
  buttons->addWidget(Command3);
  buttons->addStretch();
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  main->addLayout(buttons);
}

void frm合同到期处理::open(const Openers::TerminationRequest& request) {
  WorkWindow::openPrepared<frm合同到期处理>(request, {false, WorkWindow::After::Delete}, mainWindow());
}

void registerTerminationWindow() {
  Openers::TerminationOpen = [](const Openers::TerminationRequest& request) { frm合同到期处理::open(request); };
}

void frm合同到期处理::prepare(const Openers::TerminationRequest& request) {
  // This number is the key for the later reads and writes, so it must be set before the window is
  // shown.
  Text1[0]->setText(request.contractNo);
  Text1[1]->setText(request.name);
}

// Refills the window from the database and drops entries not yet saved. It runs at each showing
// and again when an earlier termination turns out to be stored. If the contract cannot be read,
// confirming is disabled; a message appears only for a database error, not for a missing contract.
void frm合同到期处理::Form_Activate() {
  db::DbError e;
  const std::optional<ContractRecord> c = readContractByNumber(Text1[0]->text(), &e);
  if (!c) {
    found_ = false;
    Command1->setEnabled(false);
    if (e.isSet()) db::showError(e);
    return;
  }
  found_ = true;
  contractId_ = c->id();
  stateRead_ = c->state();
  amount_ = Money::fromDb(c->value(ContractCol::合同金额));

  Text1[2]->setText(displayDate(c->value(ContractCol::合同生效日期)));
  Text1[3]->setText(c->isNull(ContractCol::合同终止日期) ? QStringLiteral("长期")
                                                         : displayDate(c->value(ContractCol::合同终止日期)));
  Combo1->setCurrentIndex(c->isNull(ContractCol::中止类别) ? -1 : Combo1->findText(c->text(ContractCol::中止类别)));
  const QDate ended = c->date(ContractCol::合同中止日期);
  // Without a stored date the picker shows the year 1001, which Command1_Click and Command3_Click
  // refuse, so the user has to pick a real date.
  DTPicker1->setDate(ended.isValid() ? ended : earliestDate());
  Text2->setPlainText(c->text(ContractCol::中止原因));
  if (c->isNull(ContractCol::违约金处理方式)) {
    Combo2->setCurrentIndex(0);
  } else {
    // a stored "无" is not looked for: only the two real handlings are shown again
    const int i = Combo2->findText(c->text(ContractCol::违约金处理方式));
    // Index 1 or 2 is shown again; "无" at 0, and empty or unknown text at -1, leave the box
    // without a choice.
    Combo2->setCurrentIndex(i >= 1 ? i : -1);
  }
  Text3->setText(displayMoney(c->value(ContractCol::违约金)));
  const QDate penaltyDate = c->date(ContractCol::违约金收付日期);
  DTPicker2->setDate(penaltyDate.isValid() ? penaltyDate : earliestDate());
  Check1->setChecked(c->flag(ContractCol::余款勾销));
  Check2->setChecked(c->flag(ContractCol::合同续签));
  Check2_Click();

  Text1[4]->setText(QStringLiteral("0"));
  // A missing balance may mean an error or no instalments, so the error is checked separately.
  // With an open balance, the paid figure is the contract amount less that balance: 10000.00 with
  // 2500.00 open shows 7500.00.
  const std::optional<Money> balance = openPlanBalance(Text1[0]->text(), &e);
  if (e.isSet()) db::showError(e);
  if (balance) Text1[4]->setText(balance->format(u"0.00"));
  if (!balance || balance->isZero()) {
    Text1[5]->setText(QStringLiteral("0"));
    Check1->setEnabled(false);
  } else {
    // without an amount nothing can be said about what was paid
    Text1[5]->setText(amount_ ? (*amount_ - *balance).format(u"0.00") : QString());
    Check1->setEnabled(true);
  }
}

// A failed lookup leaves the button disabled, since it cannot be known whether a renewal exists.
// The answer may be out of date by the time of the click; renewContract asks again while saving.
void frm合同到期处理::Check2_Click() {
  if (!Check2->isChecked()) {
    Command3->setEnabled(false);
    return;
  }
  db::DbError e;
  const std::optional<QString> renewal = renewalOf(Text1[0]->text(), &e);
  if (!renewal) {
    db::showError(e);
    Command3->setEnabled(false);
    return;
  }
  Command3->setEnabled(renewal->isEmpty());
}

// Confirms, checks the entries while filling a Termination, settles an earlier save of unknown
// outcome and then writes. terminateContract is reached only after mayWrite agrees, and a refused
// entry returns with the fields as typed.
void frm合同到期处理::Command1_Click() {
  if (Prompt::show(QStringLiteral("是否确认要中止合同"), Prompt::Icon::None, QString(), Prompt::Buttons::YesNo) !=
      Prompt::Answer::Yes)
    return;
  if (Combo1->currentIndex() < 0) {
    Prompt::show(QStringLiteral("请确定合同中止类型"));
    return;
  }
  if (DTPicker1->date() < kFirstLegalDate) {
    Prompt::show(QStringLiteral("请输入合法的中止日期"));
    return;
  }
  Termination t;
  t.contractNo = Text1[0]->text();
  t.stateRead = stateRead_;
  t.reason = Combo1->currentText();
  t.reasonText = Text2->toPlainText();
  t.date = DTPicker1->date();
  // no choice is stored as empty text, not Null: reopened, Null would read as "无"
  t.penaltyHandling = Combo2->currentIndex() < 0 ? QStringLiteral("") : Combo2->currentText();
  const QString penaltyText = Text3->text().trimmed();
  // An empty field leaves the penalty unset, which is stored as Null and not as zero. Otherwise
  // amountRefusal gives either a message to show or the parsed amount.
  if (!penaltyText.isEmpty()) {
    const std::optional<QString> refusal =
        ValueLimits::amountRefusal(penaltyText, QStringLiteral("违约金"), &t.penalty);
    if (refusal) {
      Prompt::show(*refusal, Prompt::Icon::Information);
      Text3->setFocus();
      Text3->selectAll();
      return;
    }
  }
  // a picker left on (or near) its earliest date means no date was given
  if (DTPicker2->date() > kFirstLegalDate) t.penaltyDate = DTPicker2->date();
  t.writeOff = Check1->isChecked();
  t.renew = Check2->isChecked();

  // a termination of this contract whose outcome stayed unknown is settled first: found with the
  // same date and 违约金, the window shows the contract as it stored it; found with others, this
  // press overwrites the desk's own termination, whose state the window now knows
  const QJsonObject wrote{{"date", t.date.toString(Qt::ISODate)},
                          {"penalty", t.penalty ? t.penalty->toDbText() : QString()},
                          {"state", stateAfterTermination(t.reason)}};
  UnknownSaves::Pending saves(UnknownSaves::Road::Termination);
  saves.on(t.contractNo);
  saves.named(Text1[1]->text(), t.penalty ? t.penalty->format(u"0.00") : QString());
  UnknownSaves::Press press;
  // Only the date and the penalty text decide: 2024-06-30 with 500.00 pressed twice is the same
  // termination, and with 600.00 it is another. A different reason or check box alone does not
  // make it another one.
  press.same = [&wrote](const UnknownSaves::Save& s) {
    return s.wrote.value(QLatin1String("date")) == wrote.value(QLatin1String("date")) &&
           s.wrote.value(QLatin1String("penalty")) == wrote.value(QLatin1String("penalty"));
  };
  press.stands = [&](const UnknownSaves::Save& s) {
    // `t` was filled before this can run, so both copies need the new state: t.stateRead is
    // compared by this press's UPDATE, stateRead_ by later presses.
    t.stateRead = stateRead_ = s.wrote.value(QLatin1String("state")).toString();
  };
  const QString what = QStringLiteral("合同 ") + t.contractNo + QStringLiteral(" 的中止");
  UnknownSaves::Save shownBefore;
  // The remembered values are wrapped in a Save so that the same comparison serves here; a match
  // ends the press without writing.
  if (foundStored_) shownBefore.wrote = *foundStored_;
  if (foundStored_ && press.same(shownBefore)) {
    Prompt::show(what + QStringLiteral("已经保存，不必重新保存。"), Prompt::Icon::Information, QStringLiteral("提示"));
    return;
  }
  press.shown = [this](const UnknownSaves::Save& s) {
    // Kept before the fields are read again, so that the next identical press is recognised as
    // already stored. Form_Activate also refreshes stateRead_.
    foundStored_ = s.wrote;
    Form_Activate();
  };
  if (!saves.mayWrite(press)) return;
  const QString check =
      QStringLiteral("请在连接恢复后重新打开合同到期处理，核对合同状态：已经中止的就不要重新中止，没有再重新中止。");
  QString state;
  db::DbError e;
  TerminationOutcome outcome;
  bool foundAfterLoss = false;
  {
    // The inner block ends the label together with the write it describes, before any message is
    // shown.
    db::SaveLabel label(what, check);
    outcome = terminateContract(t, &state, &e, &foundAfterLoss);
  }
  switch (outcome) {
    case TerminationOutcome::Failed:
      // `wrote` goes along so that a later press can be compared with this one through press.same.
      saves.keep(e, what, check, wrote);
      db::showError(e);
      return;
    case TerminationOutcome::StateChanged:
      // stateRead_ keeps its old value here, so pressing again is refused too until the contract
      // has been read anew.
      Prompt::show(QStringLiteral("合同状态已被其他用户修改，请重新打开本窗口"), Prompt::Icon::Information);
      return;
    case TerminationOutcome::Saved:
      StoredAfterLoss::tell(foundAfterLoss, what);
      break;
  }
  // the new state is what the window now knows: terminating again overwrites this termination
  stateRead_ = state;
  // The values found earlier are superseded by this save; an identical press after it is written
  // again.
  foundStored_.reset();
  emit ContractEvents::instance().terminated(contractId_, t.date, state);
}

// The renewal starts on the date shown in the picker, whether or not a termination has been saved
// with it, and that date's year also goes into the new number.
void frm合同到期处理::Command3_Click() {
  const QString number = Text1[0]->text();
  if (Prompt::show(
          QStringLiteral("请确认：\n续签") + number + QLatin1Char(' ') + Text1[1]->text() + QStringLiteral("合同"),
          Prompt::Icon::None, QString(), Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
    return;
  const QDate start = DTPicker1->date();
  if (start < kFirstLegalDate) {
    Prompt::show(QStringLiteral("请输入原合同的中止日期"));
    return;
  }
  RenewalResult r;
  {
    // The block restores the cursor before the message boxes below appear.
    WaitCursor wait;
    QDate today = db::serverNow().date();
    // The server's clock is preferred; the workstation's date steps in only when the server gives
    // no valid one.
    if (!today.isValid()) today = QDate::currentDate();
    r = renewContract(number, start, LoginContext().UserCode, today);
  }
  switch (r.outcome) {
    case RenewalOutcome::Created:
      Command3->setEnabled(false);
      StoredAfterLoss::tell(r.foundAfterLoss, ContractNumbering::savedWhat(r.number));
      Prompt::show(QStringLiteral("续签合同已经生成，处于签订中状态，你可以从签订中合同中搜索出来"));
      return;
    case RenewalOutcome::AlreadyRenewed:
      // A renewal was made after the button had been enabled, so the button now goes back to what
      // Check2_Click would set.
      Command3->setEnabled(false);
      Prompt::show(QStringLiteral("本合同已经续签，续签合同编号：") + r.number, Prompt::Icon::Information);
      return;
    case RenewalOutcome::Missing:
      return;
    case RenewalOutcome::Failed:
      db::showError(r.error);
      return;
  }
}

// QDialog turns closing a visible dialog into reject, which ends in done, so the notice there is
// given on this way out too.
void frm合同到期处理::Command2_Click() { close(); }

void frm合同到期处理::done(int result) {
  // Told before the base class hides the dialog and ends its modal loop.
  UnknownSaves::tellOnClose(UnknownSaves::Road::Termination, Text1[0]->text());
  QDialog::done(result);
}
