// The plan editor's generator panel Picture1: its controls, the mode enabling, the dispatcher
// behind "生成计划" and the window's side of the five generators.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/value_limits.h"
#include "contracts/department_rules.h"
#include "platform/prompt.h"
#include "schedules/plan_setup.h"

using PlanGen::Refusal;

namespace {

// Gives no date of its own: applyRequest() sets the contract's term into DTPicker2 and DTPicker3,
// and the constructor sets DTPicker4.
QDateEdit* picker(QWidget* parent, const QString& name) { return Controls::datePicker(parent, name); }

// Boxes of the input checks: information icon, the executable's name.
void checkBox(const QString& text) { Prompt::show(text, Prompt::Icon::Information, executableTitle()); }

// Selecting the whole text lets the user's next keystroke replace the refused entry.
void focusAll(QLineEdit* b) {
  b->setFocus();
  b->selectAll();
}

// Shared by the check in Command6_Click() and by the refusal of a start after the end.
const QString kBadDates = QStringLiteral("起始日期或终止日期非法，请输入正确的日期值");

}  // namespace

// Makes the panel a child of the dialog without adding it to the dialog's layout, so it can lie
// over the grid and the editor; placePanel() gives it its place. It ends in a consistent starting
// state and hidden.
void FrmPlanSetup::buildPanel() {
  Picture1 = new QFrame(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setFrameShape(QFrame::Box);
  // A child widget does not paint its background by itself, and the grid beneath would show
  // through.
  Picture1->setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(Picture1);

  auto* head = new QHBoxLayout;
  Label12 = Controls::named<QLabel>(Picture1, QStringLiteral("Label12"), QStringLiteral("总金额"));
  Text8 = Controls::named<QLineEdit>(Picture1, QStringLiteral("Text8"), QStringLiteral("0"));
  Label7[0] = Controls::named<QLabel>(Picture1, QStringLiteral("Label7_0"), QStringLiteral("起始"));
  DTPicker2 = picker(Picture1, QStringLiteral("DTPicker2"));
  Label7[1] = Controls::named<QLabel>(Picture1, QStringLiteral("Label7_1"), QStringLiteral("终止"));
  DTPicker3 = picker(Picture1, QStringLiteral("DTPicker3"));
  for (QWidget* w : std::initializer_list<QWidget*>{Label12, Text8, Label7[0], DTPicker2, Label7[1], DTPicker3})
    head->addWidget(w);
  head->addStretch(1);
  outer->addLayout(head);

  Frame3 = new QGroupBox(QStringLiteral("收/付款方式"), Picture1);
  Frame3->setObjectName(QStringLiteral("Frame3"));
  auto* modes = new QGridLayout(Frame3);
  // The position in this list is the index that Option4_Click() and Command6_Click() go by, so
  // captions and indices must be changed together.
  const char* const modeCaptions[] = {"每次相同金额", "按比例确定每次金额", "按周期计算次数和金额", "长期合同"};
  for (int i = 0; i < 4; ++i)
    Option4[size_t(i)] =
        Controls::named<QRadioButton>(Frame3, QStringLiteral("Option4_%1").arg(i), QString::fromUtf8(modeCaptions[i]));

  // equal instalments
  auto* equal = new QHBoxLayout;
  Label6[0] = Controls::named<QLabel>(Frame3, QStringLiteral("Label6_0"), QStringLiteral("计划次数"));
  Text4 = Controls::named<QLineEdit>(Frame3, QStringLiteral("Text4"), QStringLiteral("1"));
  Label6[4] = Controls::named<QLabel>(Frame3, QStringLiteral("Label6_4"), QStringLiteral("付款日期"));
  Text10 = Controls::named<QLineEdit>(Frame3, QStringLiteral("Text10"), QStringLiteral("25"));
  Check2 = Controls::named<QCheckBox>(Frame3, QStringLiteral("Check2"), QStringLiteral("先做后付"));
  Check1 = Controls::named<QCheckBox>(Frame3, QStringLiteral("Check1"), QStringLiteral("最后一次收/付款补差"));
  Combo1 = new QComboBox(Frame3);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  // The order is meaningful: 每次相同金额() passes the index on as the number of decimals, so 元 is 0, 角
  // is 1 and 分 is 2.
  Combo1->addItems({QStringLiteral("元"), QStringLiteral("角"), QStringLiteral("分")});
  for (QWidget* w : std::initializer_list<QWidget*>{Label6[0], Text4, Label6[4], Text10, Check2, Check1, Combo1})
    equal->addWidget(w);
  equal->addStretch(1);
  modes->addWidget(Option4[0], 0, 0);
  modes->addLayout(equal, 0, 1);

  // proportions
  frame4 = new QGroupBox(QStringLiteral("比例设置"), Frame3);
  frame4->setObjectName(QStringLiteral("frame4"));
  auto* prop = new QVBoxLayout(frame4);
  Text7 = Controls::named<QLineEdit>(frame4, QStringLiteral("Text7"));
  Label11[0] = Controls::named<QLabel>(
      frame4, QStringLiteral("Label11_0"),
      QStringLiteral("示例：如果采用09年1月8日为30%，09年4月10日为40%和09年12月18日为30%的方式支付，"
                     "则输入30[20090108]/40[20090408]/30[20091218]"));
  Label11[0]->setWordWrap(true);
  prop->addWidget(Text7);
  prop->addWidget(Label11[0]);
  modes->addWidget(Option4[1], 1, 0);
  modes->addWidget(frame4, 1, 1);

  // nodes and periods
  Frame2 = new QGroupBox(QStringLiteral("周期"), Frame3);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  auto* periods = new QGridLayout(Frame2);
  // Indices 0 to 2 are plain periods and 3 stands for the control nodes; Option1_Click() and
  // 按周期生成计划() rely on these numbers.
  const char* const periodCaptions[] = {"按月", "按季度", "按年", "控制节点"};
  for (int i = 0; i < 4; ++i) {
    Option1[size_t(i)] = Controls::named<QRadioButton>(Frame2, QStringLiteral("Option1_%1").arg(i),
                                                       QString::fromUtf8(periodCaptions[i]));
    periods->addWidget(Option1[size_t(i)], i, 0);
  }
  Option1[0]->setChecked(true);
  List1 = new QListWidget(Frame2);
  List1->setObjectName(QStringLiteral("List1"));
  // In this mode each click toggles one entry, so several nodes can be chosen without a modifier
  // key.
  List1->setSelectionMode(QAbstractItemView::MultiSelection);
  List1->setMaximumHeight(90);
  Text9 = Controls::named<QLineEdit>(Frame2, QStringLiteral("Text9"));
  Label11[1] = Controls::named<QLabel>(Frame2, QStringLiteral("Label11_1"), QStringLiteral("请输入所选节点的收付比例"));
  Label11[2] = Controls::named<QLabel>(Frame2, QStringLiteral("Label11_2"),
                                       QStringLiteral("20/70/10表示三次付款比例为20%、70%和10%"));
  periods->addWidget(List1, 0, 1, 4, 1);
  periods->addWidget(Label11[1], 0, 2);
  periods->addWidget(Text9, 1, 2);
  periods->addWidget(Label11[2], 2, 2);
  modes->addWidget(Option4[2], 2, 0);
  modes->addWidget(Frame2, 2, 1);

  // long-term contracts
  Frame5 = new QGroupBox(QStringLiteral("计划设置"), Frame3);
  Frame5->setObjectName(QStringLiteral("Frame5"));
  auto* longTerm = new QGridLayout(Frame5);
  // The indices run backwards against the places on the screen: 7 is the month, 6 the quarter and
  // 5 the year. longTermPeriod() reads them by these numbers.
  Option1[7] = Controls::named<QRadioButton>(Frame5, QStringLiteral("Option1_7"), QStringLiteral("按月"));
  Option1[6] = Controls::named<QRadioButton>(Frame5, QStringLiteral("Option1_6"), QStringLiteral("按季度"));
  Option1[5] = Controls::named<QRadioButton>(Frame5, QStringLiteral("Option1_5"), QStringLiteral("按年"));
  Option1[7]->setChecked(true);
  longTerm->addWidget(Option1[7], 0, 0);
  longTerm->addWidget(Option1[6], 0, 1);
  longTerm->addWidget(Option1[5], 0, 2);
  Label11[4] = Controls::named<QLabel>(Frame5, QStringLiteral("Label11_4"), QStringLiteral("起始日期"));
  DTPicker4 = picker(Frame5, QStringLiteral("DTPicker4"));
  Label6[1] = Controls::named<QLabel>(Frame5, QStringLiteral("Label6_1"), QStringLiteral("计划次数"));
  Text6 = Controls::named<QLineEdit>(Frame5, QStringLiteral("Text6"), QStringLiteral("1"));
  Label6[2] = Controls::named<QLabel>(Frame5, QStringLiteral("Label6_2"), QStringLiteral("计划每次金额"));
  Text5 = Controls::named<QLineEdit>(Frame5, QStringLiteral("Text5"));
  Label6[3] = Controls::named<QLabel>(Frame5, QStringLiteral("Label6_3"), QStringLiteral("（元）"));
  longTerm->addWidget(Label11[4], 1, 0);
  longTerm->addWidget(DTPicker4, 1, 1);
  longTerm->addWidget(Label6[1], 1, 2);
  longTerm->addWidget(Text6, 1, 3);
  longTerm->addWidget(Label6[2], 2, 0);
  longTerm->addWidget(Text5, 2, 1);
  longTerm->addWidget(Label6[3], 2, 2);
  modes->addWidget(Option4[3], 3, 0);
  modes->addWidget(Frame5, 3, 1);
  outer->addWidget(Frame3, 1);

  auto* buttons = new QHBoxLayout;
  Command6 = Controls::button(Picture1, QStringLiteral("Command6"), QStringLiteral("生成计划"));
  Command7 = Controls::button(Picture1, QStringLiteral("Command7"), QStringLiteral("取消"));
  buttons->addStretch(1);
  buttons->addWidget(Command6);
  buttons->addWidget(Command7);
  outer->addLayout(buttons);

  // one choice per frame, whatever else shares the frame
  auto* modeGroup = new QButtonGroup(Picture1);
  // The explicit groups keep the three sets of options independent: checking a mode never clears a
  // period, and the periods of Frame2 never clear those of Frame5.
  for (QRadioButton* o : Option4) modeGroup->addButton(o);
  auto* periodGroup = new QButtonGroup(Picture1);
  for (int i = 0; i < 4; ++i) periodGroup->addButton(Option1[size_t(i)]);
  auto* longTermGroup = new QButtonGroup(Picture1);
  // The ranges 0 to 3 and 5 to 7 step around Option1[4], which has no button.
  for (int i = 5; i < 8; ++i) longTermGroup->addButton(Option1[size_t(i)]);

  // as designed: proportions chosen, the period frame and the long-term frame off
  Label6[4]->setEnabled(false);
  Option4[1]->setChecked(true);
  // Called by hand, since checking the button in code sends no click and the frames would
  // otherwise all stay enabled.
  Option4_Click(1);
  // Matches the monthly period checked above, for which neither the node list nor the ratio box
  // applies.
  List1->setEnabled(false);
  Text9->setEnabled(false);
  // An explicit hide makes isHidden() true even before the dialog is shown, and Command5_Click()
  // relies on that for its first toggle.
  Picture1->hide();
}

// ---------------------------------------------------------------------------------------------
// Panel handlers

void FrmPlanSetup::Command5_Click() {
  // Leaves the long-term mode as the only choice. That mode takes an amount per instalment from
  // Text5 and so needs no contract total. The handler is called by hand to switch the frames along
  // with the button.
  auto longTermOnly = [this] {
    for (int i = 0; i < 3; ++i) Option4[size_t(i)]->setEnabled(false);
    Option4[3]->setEnabled(true);
    Option4[3]->setChecked(true);
    Option4_Click(3);
  };
  // An empty plan may use the generators freely, as far as the contract's amount allows. With rows
  // present, the panel opens only once the user has confirmed a long-term contract; otherwise a
  // box advises clearing the plan first.
  if (planRows() == 0) {
    const QString amount = Label13[1]->text().trimmed();
    // An amount that reads as a number becomes the total to be divided. Without one there is
    // nothing to divide, which leaves the long-term mode.
    if (Money::parse(amount, 2)) {
      Text8->setText(Label13[1]->text());
      // Undoes what longTermOnly() may have disabled at an earlier opening of the same window.
      for (QRadioButton* o : Option4) o->setEnabled(true);
    } else {
      longTermOnly();
    }
    // A toggle: pressing the button again while the panel is open hides it.
    Picture1->setVisible(Picture1->isHidden());
  } else if (Prompt::show(QStringLiteral("本合同是否是长期合同"), Prompt::Icon::None, QString(),
                          Prompt::Buttons::YesNo) == Prompt::Answer::Yes) {
    longTermOnly();
    Picture1->setVisible(Picture1->isHidden());
  } else {
    Prompt::show(
        QStringLiteral("你已经设置了至少一条计划，如采用自动生成计划的功能可能会出现数据冲突。\n"
                       "你可以先清除计划再生成新的计划"));
  }
  // The panel may have been placed for another dialog size, so it is fitted each time; raise()
  // then puts it above the grid and the editor.
  placePanel();
  Picture1->raise();
}

void FrmPlanSetup::Command7_Click() { Picture1->hide(); }

// Enables the inputs of the chosen mode and disables those of the others. It trusts the index it
// is given and does not look at the buttons, so a caller from code must check the matching button
// itself.
void FrmPlanSetup::Option4_Click(int index) {
  for (QWidget* w : std::initializer_list<QWidget*>{Label6[0], Text4, Text10}) w->setEnabled(index == 0);
  frame4->setEnabled(index == 1);
  Frame2->setEnabled(index == 2);
  Check1->setEnabled(index == 0);
  Frame5->setEnabled(index == 3);
}

void FrmPlanSetup::Option1_Click(int index) {
  // The ratio box and the node list go with the node option; the plain periods 0 to 2 switch both
  // off.
  const bool nodes = index > 2;
  List1->setEnabled(nodes);
  Text9->setEnabled(nodes);
}

// Tests just the lower bound, with 1 January 1990 itself allowed and 31 December 1989 refused. The
// order of the two dates is not looked at here; a start after the end comes back from the
// generator as a refusal.
bool FrmPlanSetup::datesAcceptable() const {
  const QDate first(1990, 1, 1);
  return DTPicker2->date() >= first && DTPicker3->date() >= first;
}

// Checks the inputs of the chosen mode, runs its generator and closes the panel on success. The
// grid is emptied before the checks, so a refused input leaves it empty, and generated rows are
// numbered from 1.
void FrmPlanSetup::Command6_Click() {
  emptyGrid();
  // the amount the plan is made from is taken as typed or refused, never rounded
  const bool longTerm = Option4[3]->isChecked();
  // The long-term mode is made from the amount per instalment, the other three from the total. An
  // empty box is passed over here and left to the checks of the mode itself.
  if (QLineEdit* amount = longTerm ? Text5 : Text8; !amount->text().trimmed().isEmpty()) {
    const std::optional<QString> refusal = ValueLimits::amountRefusal(
        amount->text(), longTerm ? QStringLiteral("计划每次金额") : QStringLiteral("总金额"));
    if (refusal) {
      checkBox(*refusal);
      focusAll(amount);
      return;
    }
  }
  bool done = false;
  if (Option4[0]->isChecked()) {
    // Only a missing count is caught here; whether the text is a whole number is for the generator
    // to decide, which answers with CountNotWhole.
    if (Text4->text().trimmed().isEmpty()) {
      checkBox(QStringLiteral("请输入整数！"));
      focusAll(Text4);
      return;
    }
    if (!datesAcceptable()) {
      Prompt::show(kBadDates);
      return;
    }
    done = 每次相同金额();
  } else if (Option4[1]->isChecked()) {
    // Only emptiness is tested here; brackets, slashes and figures are examined by the generator,
    // whose refusals have boxes of their own.
    if (Text7->text().trimmed().isEmpty()) {
      Prompt::show(QStringLiteral("请输入比例和日期"));
      return;
    }
    done = 按比例生成计划();
  } else if (Option4[2]->isChecked()) {
    if (!datesAcceptable()) {
      Prompt::show(kBadDates);
      return;
    }
    // The node option sits among the periods but has its own generator, which takes its dates from
    // the list instead of from the two pickers.
    done = Option1[3]->isChecked() ? 按节点生成计划() : 按周期生成计划();
  } else if (Option4[3]->isChecked()) {
    // The fallback value lets an unreadable text and a zero fall together, so both get the same
    // box.
    if (PlanGen::numberOf(Text5->text()).value_or(Money()).isZero()) {
      checkBox(QStringLiteral("请输入计划每次金额"));
      focusAll(Text5);
      return;
    }
    // Reads the count with the same second argument as 按长期合同(), so that the check and the
    // generator see the same value.
    if (PlanGen::numberOf(Text6->text(), 6).value_or(Money()).isZero()) {
      checkBox(QStringLiteral("请输入计划次数"));
      focusAll(Text6);
      return;
    }
    done = 按长期合同();
  }
  // After a refusal the panel stays open, with the inputs as typed, so the user can correct them.
  if (done) Picture1->hide();
}

// ---------------------------------------------------------------------------------------------
// The generators on the window's inputs

namespace {
std::optional<Money> totalOf(const QLineEdit* text8) { return PlanGen::numberOf(text8->text()); }

// The month is the fallback as well as the meaning of Option1[7], so that button need not be
// tested.
PlanGen::Period longTermPeriod(const std::array<QRadioButton*, 8>& o) {
  if (o[5]->isChecked()) return PlanGen::Period::Year;
  if (o[6]->isChecked()) return PlanGen::Period::Quarter;
  return PlanGen::Period::Month;
}
}  // namespace

// Turns a generator's refusal into its box and, where a single input is to blame, puts the focus
// there. It answers false for every refusal, so the generators can return its result directly.
// There is no default case: a new refusal without a case of its own would answer false with no
// box.
bool FrmPlanSetup::refuse(Refusal r) {
  switch (r) {
    case Refusal::None:
      return true;
    case Refusal::BadTotal:
      checkBox(QStringLiteral("请输入正确的总金额！"));
      focusAll(Text8);
      break;
    case Refusal::CountNotWhole:
      checkBox(QStringLiteral("请输入整数！"));
      focusAll(Text4);
      break;
    case Refusal::BadDay:
      checkBox(QStringLiteral("请输入正确的付款日期！"));
      focusAll(Text10);
      break;
    case Refusal::StartAfterEnd:
      Prompt::show(kBadDates);
      break;
    case Refusal::BracketMismatch:
      Prompt::show(QStringLiteral("“[”和“]”不匹配"));
      break;
    case Refusal::SlashMismatch:
      Prompt::show(QStringLiteral("分割符“/”数量不匹配"));
      break;
    case Refusal::BadProportion:
      Prompt::show(QStringLiteral("比例设置格式不正确，请参照示例输入"));
      break;
    case Refusal::NoNodeChosen:
      Prompt::show(QStringLiteral("请选择控制节点（至少选一个）"));
      break;
    case Refusal::EmptyRatio:
      Prompt::show(QStringLiteral("请输入收/付款比例"));
      break;
    case Refusal::RatioCountMismatch:
      Prompt::show(QStringLiteral("输入的支付比例与选择的节点数量不匹配，请核对"));
      break;
    case Refusal::BadRatio:
      Prompt::show(QStringLiteral("输入的支付比例不是数字，请核对"));
      break;
    case Refusal::BadAmount:
      checkBox(QStringLiteral("请输入计划每次金额"));
      focusAll(Text5);
      break;
    case Refusal::BadCount:
      checkBox(QStringLiteral("请输入计划次数"));
      focusAll(Text6);
      break;
  }
  return false;
}

// Appends the generated instalments to the grid as unsaved rows. They reach the database only when
// the user saves the plan.
void FrmPlanSetup::writeGenerated(const PlanGen::Generated& g, bool fit) {
  const QString number = contractNo();
  MSFlexGrid1->setRedraw(false);
  for (const PlanGen::PlanRow& row : g.rows) {
    const QString amount = row.amount.format(u"0.00");
    // The amount is entered twice because nothing has been received yet, so the balance equals it:
    // 1500 gives 1500.00 in both columns. The last two cells, condition and ID, stay blank, and
    // the blank ID marks the row as new. On an emptied grid Rows() is 1, so numbering starts at 1.
    const int r = appendRow(
        {QString::number(MSFlexGrid1->Rows()), number, planDateCell(row.date), amount, amount, QString(), QString()});
    // Callers that pass false keep the column widths as they are.
    if (fit) fitRow(r);
  }
  MSFlexGrid1->setRedraw(true);
}

// Gathers the inputs for the function of the same name in PlanGen, which does the calculation. The
// other four generators follow the same pattern: read, calculate, then either refuse or write, so
// a refusal adds no rows.
bool FrmPlanSetup::每次相同金额() {
  const std::optional<Money> total = totalOf(Text8);
  if (!total) return refuse(Refusal::BadTotal);
  PlanGen::EqualPlan p;
  p.total = *total;
  // The count and the day are handed over as typed; the generator judges them, and refuse() sends
  // the user back to Text4 or Text10.
  p.count = Text4->text();
  // The index is the number of decimals, 0 to 2; activated() selects the first entry, so there is
  // always a choice.
  p.decimals = Combo1->currentIndex();
  p.day = Text10->text();
  p.afterWork = Check2->isChecked();
  p.remainderLast = Check1->isChecked();
  p.start = DTPicker2->date();
  p.end = DTPicker3->date();
  const PlanGen::Generated g = PlanGen::每次相同金额(p);
  if (!g.ok()) return refuse(g.refusal);
  writeGenerated(g, true);
  return true;
}

// Dates and shares both come from the text in Text7, so the two date pickers play no part and
// Command6_Click() does not check them for this mode.
bool FrmPlanSetup::按比例生成计划() {
  const std::optional<Money> total = totalOf(Text8);
  if (!total) return refuse(Refusal::BadTotal);
  const PlanGen::Generated g = PlanGen::按比例生成计划(*total, Text7->text());
  if (!g.ok()) return refuse(g.refusal);
  writeGenerated(g, true);
  return true;
}

// Works from an amount per instalment, a count and a start date; neither the total nor the end
// date is used.
bool FrmPlanSetup::按长期合同() {
  const std::optional<Money> each = PlanGen::numberOf(Text5->text());
  const std::optional<Money> count = PlanGen::numberOf(Text6->text(), 6);
  // Both values are tested before use although Command6_Click() has checked them, since the method
  // is public and can be called without it.
  if (!each) return refuse(Refusal::BadAmount);
  if (!count) return refuse(Refusal::BadCount);
  const PlanGen::Generated g = PlanGen::按长期合同(*each, *count, DTPicker4->date(), longTermPeriod(Option1));
  if (!g.ok()) return refuse(g.refusal);
  // The long-term plan is the one written without fitting the columns to its rows.
  writeGenerated(g, false);
  return true;
}

bool FrmPlanSetup::按节点生成计划() {
  std::vector<QDate> chosen;
  // The dates are gathered in list order, not in the order of the clicks. With entries 0 and 2
  // selected, two dates are passed on, and the ratio text must then name two shares or the answer
  // is RatioCountMismatch. The size test keeps the index inside 节点日期.
  for (int i = 0; i < List1->count(); ++i)
    if (List1->item(i)->isSelected() && size_t(i) < 节点日期.size()) chosen.push_back(节点日期[size_t(i)]);
  const std::optional<Money> total = totalOf(Text8);
  if (!total) return refuse(Refusal::BadTotal);
  const PlanGen::Generated g = PlanGen::按节点生成计划(*total, chosen, Text9->text());
  if (!g.ok()) return refuse(g.refusal);
  writeGenerated(g, true);
  return true;
}

bool FrmPlanSetup::按周期生成计划() {
  const std::optional<Money> total = totalOf(Text8);
  if (!total) return refuse(Refusal::BadTotal);
  // The month is what remains when neither year nor quarter is checked. The node option never gets
  // here from Command6_Click(), which sends it to 按节点生成计划().
  const PlanGen::Period period = Option1[2]->isChecked()   ? PlanGen::Period::Year
                                 : Option1[1]->isChecked() ? PlanGen::Period::Quarter
                                                           : PlanGen::Period::Month;
  const PlanGen::Generated g = PlanGen::按周期生成计划(*total, DTPicker2->date(), DTPicker3->date(), period);
  if (!g.ok()) return refuse(g.refusal);
  writeGenerated(g, true);
  return true;
}
