#include "contracts/record_editor.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/approval_openers.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "core/money.h"
#include "common/schedules_openers.h"
#include "common/twips.h"
#include "common/value_limits.h"
#include "contracts/contract_delete.h"
#include "contracts/contract_numbering.h"
#include "contracts/contract_record.h"
#include "contracts/department_rules.h"
#include "contracts/editor_messages.h"
#include "contracts/record_store.h"
#include "contracts/renewal_panel.h"
#include "contracts/state_actions.h"
#include "db/connection.h"
#include "db/lost_save.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"
#include "shell/mdi_child.h"

namespace {

const QString k新增 = QStringLiteral("新增");
const QString k修改 = QStringLiteral("修改");
const QString k查看 = QStringLiteral("查看");
const QString k提交 = QStringLiteral("提交");
const QString k流转情况 = QStringLiteral("流转情况");
const QString kNumberPrompt = QStringLiteral("<请输入合同编号>");
const QString kAutoNumber = QStringLiteral("<保存时自动生成编号>");
const QString kNamePrompt = QStringLiteral("<请输入合同名称>");
const QString kTagProperty = QStringLiteral("Tag");

// The counterparty panel's boxes: their columns.
const QString* const kPanelColumns[] = {&ContractCol::对方单位, &ContractCol::对方开户行, &ContractCol::对方帐号,
                                        &ContractCol::对方税号};

// The boxes of the record and their captions (Label1 of the same index).
const char* const kCaptions[] = {"合同名称", "合同编号", "对方单位", "合同类型", "合同金额",
                                 "起始日期", "终止日期", "主要条款", "对方签字人", "本方经办人",
                                 "签订日期", "生效日期", "中止日期", "中止原因", "续签合同编号",
                                 "合同状态："};

void reportDbError(const db::DbError& e) { EditorMessages::dbError(e); }
void reportDescription(const db::DbError& e) { EditorMessages::description(e); }
void reportProblem(const QString& text) { EditorMessages::problem(text); }

// The amount's leading number, as the plan button reads it: blanks, a sign, digits and one point;
// 0 when the text starts with none.
bool leadingNumberIsZero(const QString& text) {
  const QString s = text.trimmed();
  qsizetype i = 0;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
  const qsizetype digitsFrom = i;
  bool point = false;
  while (i < s.size() && (s[i].isDigit() || (s[i] == u'.' && !point))) {
    if (s[i] == u'.') point = true;
    ++i;
  }
  const QString lead = s.left(i);
  if (i == digitsFrom) return true;
  const std::optional<Money> m = Money::parse(lead, 6);
  return !m || m->isZero();
}

// The empty text that a column stores as "" and not as Null.
QString nonNullText(const QString& s) { return s.isNull() ? QStringLiteral("") : s; }

// true while the window fills itself, so that its own writes are no user edits
class Flag {
 public:
  explicit Flag(bool& f) : f_(f), old_(f) { f_ = true; }
  ~Flag() { f_ = old_; }
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

 private:
  bool& f_;
  bool old_;
};

QPushButton* makeButton(QWidget* parent, int index, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QStringLiteral("Command%1").arg(index));
  b->setAutoDefault(false);
  return b;
}

QPushButton* makeCalendarButton(QWidget* parent, int index) {
  QPushButton* b = makeButton(parent, index, QStringLiteral("..."));
  b->setFixedWidth(28);
  QSizePolicy p = b->sizePolicy();
  p.setRetainSizeWhenHidden(true);
  b->setSizePolicy(p);
  return b;
}

// A box with the button that belongs to it, in the frame drawn around both.
QFrame* boxFrame(QWidget* parent, QWidget* box, QWidget* button) {
  auto* f = new QFrame(parent);
  f->setFrameShape(QFrame::NoFrame);
  auto* h = new QHBoxLayout(f);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(2);
  h->addWidget(box, 1);
  h->addWidget(button);
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction: the window's load

FrmContractInfo::FrmContractInfo(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Frm合同信息"));
  setWindowTitle(QStringLiteral("合同信息"));
  buildControls();
  connectControls();

  合同类型列表();

  // the supplier chooser stays filled for the life of the window
  for (int c = 0; c < MSFlexGrid2->Cols(); ++c) MSFlexGrid2->setFixedAlignment(c, FlexAlign::CenterCenter);
  Option1[0]->setChecked(true);
  合格供方列表(0);

  MSFlexGrid3->setRows(1);
  for (int c = 0; c < MSFlexGrid3->Cols(); ++c) MSFlexGrid3->setFixedAlignment(c, FlexAlign::CenterCenter);

  MonthView1->setSelectedDate(QDate::currentDate());

  resetToCreatedState();
}

FrmContractInfo::~FrmContractInfo() = default;

void FrmContractInfo::buildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(2);

  Picture1 = new QWidget(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture2 = new QWidget(Picture1);
  Picture2->setObjectName(QStringLiteral("Picture2"));
  Picture2->setFixedWidth(twips::toPx(12600));
  auto* centre = new QHBoxLayout(Picture1);
  centre->setContentsMargins(0, twips::toPx(30), 0, twips::toPx(30));
  centre->addStretch();
  centre->addWidget(Picture2);
  centre->addStretch();
  // on a small screen the record scrolls; the button bar below it stays in reach
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(Picture1);
  outer->addWidget(scroll, 1);

  for (int i = 0; i < 19; ++i) {
    Label1[i] = new QLabel(i < 16 ? QString::fromUtf8(kCaptions[i]) : QString(), Picture2);
    Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
  }
  Label1[16]->setText(QStringLiteral("对方单位是合格供方"));
  Label1[16]->setStyleSheet(QStringLiteral("color: red;"));
  for (int i = 0; i < 15; ++i) {
    if (i == 7) continue;
    Text1[i] = new QLineEdit(Picture2);
    Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
  }
  // typed boxes take no more than their columns hold
  const std::pair<int, const QString*> typed[] = {{0, &ContractCol::合同名称}, {1, &ContractCol::合同编号},
                                                  {8, &ContractCol::对方签约人}, {9, &ContractCol::签约人},
                                                  {13, &ContractCol::中止原因}};
  for (const auto& [i, col] : typed) ValueLimits::limitToColumn(Text1[i], k合同信息, *col);
  Text1_7 = new QPlainTextEdit(Picture2);
  Text1_7->setObjectName(QStringLiteral("Text1_7"));
  Text1_7->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1[0]->setAlignment(Qt::AlignCenter);
  Text1[4]->setAlignment(Qt::AlignRight);
  // filled by the chooser, the drop-down, the calendars and the lifecycle actions
  for (int i : {2, 3, 10, 11, 12, 14}) Text1[i]->setReadOnly(true);

  Check1 = new QCheckBox(QStringLiteral("采用自动编号"), Picture2);
  Check1->setObjectName(QStringLiteral("Check1"));

  Command1 = makeButton(Picture2, 1, QStringLiteral("选择合格供方"));
  Command4 = makeButton(Picture2, 4, QStringLiteral("输入对方资料"));
  Command5 = makeButton(Picture2, 5, QStringLiteral("▼"));
  Command5->setFixedWidth(28);
  Command7 = makeButton(Picture2, 7, QStringLiteral("收付款计划"));
  Command13 = makeCalendarButton(Picture2, 13);
  Command14 = makeCalendarButton(Picture2, 14);
  Command16 = makeButton(Picture2, 16, QStringLiteral("设置履行计划"));
  Command17 = makeButton(Picture2, 17, QStringLiteral("主要条款保存为模板"));
  Command29 = makeButton(Picture2, 29, QStringLiteral("使用模板"));

  typeFrame_ = boxFrame(Picture2, Text1[3], Command5);
  startFrame_ = boxFrame(Picture2, Text1[5], Command13);
  endFrame_ = boxFrame(Picture2, Text1[6], Command14);

  auto* record = new QVBoxLayout(Picture2);
  record->setContentsMargins(4, 4, 4, 4);
  auto* fields = new QGridLayout;
  fields->addWidget(Label1[0], 0, 0);
  fields->addWidget(Text1[0], 0, 1, 1, 5);
  fields->addWidget(Label1[1], 1, 0);
  fields->addWidget(Text1[1], 1, 1);
  fields->addWidget(Check1, 1, 2);
  fields->addWidget(Label1[4], 1, 3);
  fields->addWidget(Text1[4], 1, 4, 1, 2);
  fields->addWidget(Label1[2], 2, 0);
  fields->addWidget(Text1[2], 2, 1);
  fields->addWidget(Command1, 2, 2);
  fields->addWidget(Command4, 2, 3);
  fields->addWidget(Label1[16], 2, 4, 1, 2);
  fields->addWidget(Label1[3], 3, 0);
  fields->addWidget(typeFrame_, 3, 1);
  fields->addWidget(Command7, 3, 2);
  fields->addWidget(Label1[5], 4, 0);
  fields->addWidget(startFrame_, 4, 1);
  fields->addWidget(Label1[6], 4, 2);
  fields->addWidget(endFrame_, 4, 3);
  fields->addWidget(Label1[17], 4, 4, 1, 2);
  fields->setColumnStretch(1, 2);
  fields->setColumnStretch(3, 1);
  record->addLayout(fields);
  auto* clausesBar = new QHBoxLayout;
  clausesBar->addWidget(Label1[7]);
  clausesBar->addStretch();
  clausesBar->addWidget(Command17);
  clausesBar->addWidget(Command29);
  record->addLayout(clausesBar);
  record->addWidget(Text1_7, 1);

  auto* signatories = new QHBoxLayout;
  signatories->addWidget(Label1[8]);
  signatories->addWidget(Text1[8], 1);
  signatories->addWidget(Label1[9]);
  signatories->addWidget(Text1[9], 1);
  signatories->addWidget(Command16);
  record->addLayout(signatories);

  // attachments
  Frame2 = new QGroupBox(QStringLiteral("合同资料或附件"), Picture2);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  MSFlexGrid3 = new FlexGrid(Frame2);
  MSFlexGrid3->setObjectName(QStringLiteral("MSFlexGrid3"));
  MSFlexGrid3->setHeader({{QStringLiteral("序"), 600}, {QStringLiteral("附件文件名称"), 6000}, {QStringLiteral("浏览"), 1000}});
  MSFlexGrid3->setFixedCols(0);
  MSFlexGrid3->setColAlignment(2, FlexAlign::CenterCenter);
  MSFlexGrid3->setRowSelection(true);
  MSFlexGrid3->setFixedHeight(twips::toPx(1500));
  Command11 = makeButton(Frame2, 11, QStringLiteral("添加资料"));
  Command8 = makeButton(Frame2, 8, QStringLiteral("删除资料"));
  auto* attachments = new QGridLayout(Frame2);
  attachments->addWidget(MSFlexGrid3, 0, 0, 3, 1);
  attachments->addWidget(Command11, 0, 1);
  attachments->addWidget(Command8, 1, 1);
  auto* hint = new QLabel(QStringLiteral("附件支持WORD、PDF、Excel、图片（Jpg、Bmp）格式，建议单个文件大小控制在10M内"), Frame2);
  hint->setWordWrap(true);
  attachments->addWidget(hint, 3, 0, 1, 2);
  attachments->setColumnStretch(0, 1);
  record->addWidget(Frame2);

  // state and lifecycle actions
  Frame1 = new QGroupBox(QStringLiteral("合同状态信息"), Picture2);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  for (int i : {10, 11, 12, 13, 14, 15, 18}) Label1[i]->setParent(Frame1);
  for (int i : {10, 11, 12, 13, 14}) Text1[i]->setParent(Frame1);
  Command15 = makeCalendarButton(Frame1, 15);
  Command26 = makeCalendarButton(Frame1, 26);
  Command12 = makeCalendarButton(Frame1, 12);
  Command18 = makeButton(Frame1, 18, QStringLiteral("合同生效"));
  Command19 = makeButton(Frame1, 19, QStringLiteral("合同中止"));
  Command20 = makeButton(Frame1, 20, QStringLiteral("续签"));
  Command31 = makeButton(Frame1, 31, QStringLiteral("补充"));
  Check2 = new QCheckBox(QStringLiteral("签定即生效"), Frame1);
  Check2->setObjectName(QStringLiteral("Check2"));
  auto* state = new QGridLayout(Frame1);
  state->addWidget(Label1[15], 0, 0);
  state->addWidget(Label1[18], 0, 1, 1, 3);
  state->addWidget(Label1[10], 1, 0);
  state->addWidget(Text1[10], 1, 1);
  state->addWidget(Command15, 1, 2);
  state->addWidget(Check2, 1, 3);
  state->addWidget(Label1[11], 1, 4);
  state->addWidget(Text1[11], 1, 5);
  state->addWidget(Command26, 1, 6);
  state->addWidget(Command18, 1, 7);
  state->addWidget(Label1[12], 2, 0);
  state->addWidget(Text1[12], 2, 1);
  state->addWidget(Command12, 2, 2);
  state->addWidget(Label1[13], 2, 3);
  state->addWidget(Text1[13], 2, 4, 1, 3);
  state->addWidget(Command19, 2, 7);
  state->addWidget(Label1[14], 3, 0);
  state->addWidget(Text1[14], 3, 1, 1, 4);
  state->addWidget(Command20, 3, 5, 1, 2);
  state->addWidget(Command31, 3, 7);
  state->setColumnStretch(1, 1);
  state->setColumnStretch(5, 1);
  record->addWidget(Frame1);

  // bottom bar: the department and the buttons, centred
  Picture3 = new QWidget(this);
  Picture3->setObjectName(QStringLiteral("Picture3"));
  Text3 = new QLineEdit(Picture3);
  Text3->setObjectName(QStringLiteral("Text3"));
  Text3->setReadOnly(true);
  Text3->setMinimumWidth(twips::toPx(3000));
  Command6 = makeButton(Picture3, 6, QStringLiteral("退出"));
  Command3 = makeButton(Picture3, 3, QStringLiteral("删除"));
  Command2 = makeButton(Picture3, 2, QStringLiteral("确定"));
  Command9 = makeButton(Picture3, 9, k提交);
  Command10 = makeButton(Picture3, 10, QStringLiteral("作废"));
  auto* bar = new QHBoxLayout(Picture3);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->addStretch();
  bar->addWidget(new QLabel(QStringLiteral("部门"), Picture3));
  bar->addWidget(Text3);
  for (QPushButton* b : {Command6, Command3, Command2, Command9, Command10}) bar->addWidget(b);
  bar->addStretch();
  outer->addWidget(Picture3);

  StatusBar1 = new QLabel(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  outer->addWidget(StatusBar1);

  // floating over the window, hidden until asked for
  MonthView1 = new QCalendarWidget(this);
  MonthView1->setObjectName(QStringLiteral("MonthView1"));
  MonthView1->resize(MonthView1->sizeHint());

  List1 = new QListWidget(this);
  List1->setObjectName(QStringLiteral("List1"));
  List1->resize(twips::toPx(3600), twips::toPx(3000));

  Picture5 = new QGroupBox(QStringLiteral("合格供方"), this);
  Picture5->setObjectName(QStringLiteral("Picture5"));
  Picture5->setAutoFillBackground(true);
  Option1[0] = new QRadioButton(QStringLiteral("按编号排序"), Picture5);
  Option1[1] = new QRadioButton(QStringLiteral("按名称排序"), Picture5);
  for (int i = 0; i < 2; ++i) Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
  Text2 = new QLineEdit(Picture5);
  Text2->setObjectName(QStringLiteral("Text2"));
  MSFlexGrid2 = new FlexGrid(Picture5);
  MSFlexGrid2->setObjectName(QStringLiteral("MSFlexGrid2"));
  // column 3 holds the supplier's key, hidden
  MSFlexGrid2->setHeader({{QStringLiteral("序"), 600}, {QStringLiteral("供方编号"), 1500},
                          {QStringLiteral("供方单位名称"), 4200}, {QString(), 0}});
  MSFlexGrid2->setFixedCols(0);
  MSFlexGrid2->setRowSelection(true);
  Command21 = makeButton(Picture5, 21, QStringLiteral("确定"));
  Command22 = makeButton(Picture5, 22, QStringLiteral("关闭"));
  auto* chooser = new QGridLayout(Picture5);
  chooser->addWidget(Option1[0], 0, 0);
  chooser->addWidget(Option1[1], 0, 1);
  chooser->addWidget(Text2, 1, 0, 1, 2);
  chooser->addWidget(MSFlexGrid2, 2, 0, 1, 2);
  chooser->addWidget(Command21, 3, 0);
  chooser->addWidget(Command22, 3, 1);
  Picture5->resize(twips::toPx(7200), twips::toPx(5400));

  Picture4 = new QGroupBox(QStringLiteral("对方资料"), this);
  Picture4->setObjectName(QStringLiteral("Picture4"));
  Picture4->setAutoFillBackground(true);
  auto* panel = new QGridLayout(Picture4);
  const char* const panelCaptions[] = {"对方单位名称", "对方开户行", "对方帐号", "对方税号"};
  for (int i = 0; i < 4; ++i) {
    Text4[i] = new QLineEdit(Picture4);
    Text4[i]->setObjectName(QStringLiteral("Text4_%1").arg(i));
    ValueLimits::limitToColumn(Text4[i], k合同信息, *kPanelColumns[i]);
    panel->addWidget(new QLabel(QString::fromUtf8(panelCaptions[i]), Picture4), i, 0);
    panel->addWidget(Text4[i], i, 1, 1, 2);
  }
  Command23 = makeButton(Picture4, 23, QStringLiteral("确定"));
  Command24 = makeButton(Picture4, 24, QStringLiteral("关闭"));
  panel->addWidget(Command23, 4, 1);
  panel->addWidget(Command24, 4, 2);
  Picture4->resize(twips::toPx(6000), twips::toPx(2700));

  Picture10 = new QGroupBox(QStringLiteral("审批情况"), this);
  Picture10->setObjectName(QStringLiteral("Picture10"));
  Picture10->setAutoFillBackground(true);
  MSFlexGrid1 = new FlexGrid(Picture10);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  MSFlexGrid1->setCols(6);
  MSFlexGrid1->setRows(1);
  MSFlexGrid1->setFixedCols(0);
  const char* const steps[] = {"序", "部门", "审批人", "日期", "意见", "同意"};
  for (int c = 0; c < 6; ++c) {
    MSFlexGrid1->setTextMatrix(0, c, QString::fromUtf8(steps[c]));
    MSFlexGrid1->setFixedAlignment(c, FlexAlign::CenterCenter);
  }
  Command25 = makeButton(Picture10, 25, QStringLiteral("关闭"));
  auto* approval = new QVBoxLayout(Picture10);
  approval->addWidget(MSFlexGrid1, 1);
  approval->addWidget(Command25, 0, Qt::AlignRight);
  Picture10->resize(twips::toPx(12000), twips::toPx(4500));

  // the renewal and supplement panel with its type list and calendar
  Picture6 = new RenewalPanel(this);
  List2 = Picture6->List2;

  for (QWidget* w : std::initializer_list<QWidget*>{MonthView1, List1, Picture4, Picture5, Picture6, Picture10}) w->hide();
}

void FrmContractInfo::connectControls() {
  connect(Command1, &QPushButton::clicked, this, &FrmContractInfo::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &FrmContractInfo::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &FrmContractInfo::Command3_Click);
  connect(Command4, &QPushButton::clicked, this, &FrmContractInfo::Command4_Click);
  connect(Command5, &QPushButton::clicked, this, &FrmContractInfo::Command5_Click);
  connect(Command6, &QPushButton::clicked, this, &FrmContractInfo::Command6_Click);
  connect(Command7, &QPushButton::clicked, this, &FrmContractInfo::Command7_Click);
  connect(Command8, &QPushButton::clicked, this, &FrmContractInfo::Command8_Click);
  connect(Command9, &QPushButton::clicked, this, &FrmContractInfo::Command9_Click);
  connect(Command10, &QPushButton::clicked, this, &FrmContractInfo::Command10_Click);
  connect(Command11, &QPushButton::clicked, this, &FrmContractInfo::Command11_Click);
  connect(Command16, &QPushButton::clicked, this, &FrmContractInfo::Command16_Click);
  connect(Command17, &QPushButton::clicked, this, &FrmContractInfo::Command17_Click);
  connect(Command18, &QPushButton::clicked, this, &FrmContractInfo::Command18_Click);
  connect(Command19, &QPushButton::clicked, this, &FrmContractInfo::Command19_Click);
  connect(Command20, &QPushButton::clicked, this, &FrmContractInfo::Command20_Click);
  connect(Command21, &QPushButton::clicked, this, &FrmContractInfo::Command21_Click);
  connect(Command22, &QPushButton::clicked, this, &FrmContractInfo::Command22_Click);
  connect(Command23, &QPushButton::clicked, this, &FrmContractInfo::Command23_Click);
  connect(Command24, &QPushButton::clicked, this, &FrmContractInfo::Command24_Click);
  connect(Command25, &QPushButton::clicked, this, &FrmContractInfo::Command25_Click);
  connect(Command29, &QPushButton::clicked, this, &FrmContractInfo::Command29_Click);
  connect(Command31, &QPushButton::clicked, this, &FrmContractInfo::Command31_Click);
  Picture6->confirmed = [this] { Command27_Click(); };
  connect(Command13, &QPushButton::clicked, this, [this] { calendarButton_Click(5); });
  connect(Command14, &QPushButton::clicked, this, [this] { calendarButton_Click(6); });
  connect(Command15, &QPushButton::clicked, this, [this] { calendarButton_Click(10); });
  connect(Command26, &QPushButton::clicked, this, [this] { calendarButton_Click(11); });
  connect(Command12, &QPushButton::clicked, this, [this] { calendarButton_Click(12); });
  connect(Check1, &QCheckBox::clicked, this, &FrmContractInfo::Check1_Click);
  connect(List1, &QListWidget::itemClicked, this, &FrmContractInfo::List1_Click);
  // the arrow keys move through the types, Enter chooses
  connect(List1, &QListWidget::itemActivated, this, &FrmContractInfo::List1_Click);
  connect(Option1[0], &QRadioButton::clicked, this, [this] { Option1_Click(0); });
  connect(Option1[1], &QRadioButton::clicked, this, [this] { Option1_Click(1); });
  connect(Text2, &QLineEdit::textChanged, this, &FrmContractInfo::Text2_Change);
  connect(MSFlexGrid2, &FlexGrid::gridClicked, this, &FrmContractInfo::MSFlexGrid2_Click);
  connect(MSFlexGrid3, &FlexGrid::gridClicked, this, &FrmContractInfo::MSFlexGrid3_Click);
  connect(MonthView1, &QCalendarWidget::clicked, this, &FrmContractInfo::MonthView1_DateClick);
  connect(Text1[5], &QLineEdit::textChanged, this, &FrmContractInfo::recomputeDays);
  connect(Text1[6], &QLineEdit::textChanged, this, &FrmContractInfo::recomputeDays);

  for (int i = 0; i < 15; ++i) {
    if (i == 7) continue;
    connect(Text1[i], &QLineEdit::textEdited, this, &FrmContractInfo::markDirty);
    Text1[i]->installEventFilter(this);
  }
  connect(Text1_7, &QPlainTextEdit::textChanged, this, &FrmContractInfo::markDirty);
  Text1_7->installEventFilter(this);
  for (QLineEdit* box : Text4) box->installEventFilter(this);
  Text2->installEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// Opening, activation, exit

void registerRecordEditorWindow() {
  Openers::ContractRecordOpen = [](const Openers::ContractRecordRequest& request) {
    FrmContractInfo::open(request);
  };
}

FrmContractInfo* FrmContractInfo::open(const Openers::ContractRecordRequest& request) {
  FrmContractInfo* w = Forms::get<FrmContractInfo>();
  if (!w->applyRequest(request)) {
    w->showInMdi();
    return w;
  }
  w->activationSeen_ = false;
  w->showInMdi();
  // already the active child: the client area reports nothing, so the window loads itself
  if (!w->activationSeen_) w->activated();
  return w;
}

bool FrmContractInfo::applyRequest(const Openers::ContractRecordRequest& r) {
  const bool sameContract = r.tag != k新增 && tag_ != k新增 && r.tag == tag_ &&
                            Text1[1]->text() == r.contractNo && tagOf(Text1[1]) == r.id;
  if (hasUnsavedChanges()) {
    // the same contract in the same mode keeps what the user typed
    if (sameContract) return false;
    if (!Prompt::askYesNo(QStringLiteral("当前合同的修改尚未保存，是否放弃这些修改？"))) return false;
  }
  if (r.tag == k新增 || !sameContract) resetToCreatedState();
  tag_ = r.tag;
  setTagOf(Text3, r.deptCode);
  Text3->setText(r.deptText);
  if (r.tag != k新增) {
    Text1[1]->setText(r.contractNo);
    setTagOf(Text1[1], r.id);
    Text1[1]->setReadOnly(r.lockNumber);
  }
  dirty_ = false;
  return true;
}

QMdiSubWindow* FrmContractInfo::subWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void FrmContractInfo::showInMdi() {
  QMdiSubWindow* sub = showChildInMdi(this, false);
  if (!sub) return;
  if (!mdiConnected_) {
    connect(sub->mdiArea(), &QMdiArea::subWindowActivated, this, &FrmContractInfo::onSubWindowActivated);
    mdiConnected_ = true;
  }
  if (sub->mdiArea()->activeSubWindow() == sub) lastReported_ = sub;
}

void FrmContractInfo::onSubWindowActivated(QMdiSubWindow* window) {
  // null: the main window itself lost the focus (a message box, another program); coming back
  // from there is no activation of ours
  if (!window) return;
  const bool again = window == lastReported_;
  lastReported_ = window;
  if (window != subWindow() || again) return;
  activationSeen_ = true;
  activated();
}

void FrmContractInfo::activated() {
  if (QMdiSubWindow* sub = subWindow(); sub && !sub->isMaximized()) {
    // maximising moves the focus about on its own: that is not the user entering a box
    Flag arranging(arranging_);
    sub->showMaximized();
  }
  if (tag_ == k新增) {
    // a typed number stays; the automatic option starts unticked again
    if (Check1->isChecked()) {
      Check1->setChecked(false);
      Check1_Click();
    }
    Text1[1]->setReadOnly(false);
    Frame1->setEnabled(false);
    Frame2->setEnabled(false);
    Command2->setEnabled(true);
    Command5->setEnabled(true);
    return;
  }
  if (!hasUnsavedChanges()) 读取合同信息();
}

bool FrmContractInfo::hasUnsavedChanges() const { return dirty_ && Command2->isEnabled(); }

void FrmContractInfo::markDirty() {
  if (!loading_) dirty_ = true;
}

void FrmContractInfo::Command6_Click() {
  if (tag_ != k查看) Openers::call(Openers::ContractListRefresh);
  if (QMdiSubWindow* sub = subWindow())
    sub->close();
  else
    close();
}

// ---------------------------------------------------------------------------------------------
// Window states

std::optional<qint64> FrmContractInfo::idOfContract() const {
  bool ok = false;
  const qint64 id = tagOf(Text1[1]).toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

QString FrmContractInfo::tagOf(const QWidget* w) { return w->property("Tag").toString(); }

void FrmContractInfo::setTagOf(QWidget* w, const QString& tag) { w->setProperty("Tag", tag); }

QString FrmContractInfo::boxText(int index) const {
  return index == 7 ? Text1_7->toPlainText() : Text1[index]->text();
}

void FrmContractInfo::setBoxText(int index, const QString& text) {
  if (index == 7)
    Text1_7->setPlainText(text);
  else
    Text1[index]->setText(text);
}

QDate FrmContractInfo::dateOfText(const QString& text) { return dateOfEntry(text); }

void FrmContractInfo::清空界面() {
  Flag loading(loading_);
  for (int i = 0; i < 15; ++i) setBoxText(i, QString());
  Text2->clear();
  for (QLineEdit* box : Text4) box->clear();
  Label1[18]->clear();
  Picture4->hide();
  Picture5->hide();
  MonthView1->hide();
  for (QPushButton* b : {Command3, Command5, Command8, Command9, Command10, Command11, Command16, Command18,
                         Command19, Command20})
    b->setEnabled(false);
  Command15->hide();
  Command26->hide();
  Command12->hide();
  Command23->show();
  Command9->setText(k提交);
}

void FrmContractInfo::applyCreatedEnabling() {
  for (QPushButton* b : {Command6, Command1, Command4, Command17, Command29}) b->setEnabled(true);
  for (QPushButton* b : {Command2, Command3, Command9, Command10, Command5, Command7, Command11, Command8,
                         Command16, Command18, Command19, Command20, Command31})
    b->setEnabled(false);
  Command10->hide();
  for (QPushButton* b : {Command13, Command14, Command15, Command26, Command12}) {
    b->hide();
    b->setEnabled(true);
  }
  Command9->setText(k提交);
  setTagOf(Command9, QString());
  Command18->setText(QStringLiteral("合同生效"));
  Command7->setText(QStringLiteral("收付款计划"));
  Frame1->setEnabled(true);
  Frame2->setEnabled(true);
}

void FrmContractInfo::resetToCreatedState() {
  Flag loading(loading_);
  清空界面();
  for (QWidget* w : std::initializer_list<QWidget*>{List1, Picture10}) w->hide();
  Picture6->closePanel();
  shownState_.reset();
  Text1[1]->setText(kNumberPrompt);
  Text1[1]->setReadOnly(true);
  Text1[4]->setText(QStringLiteral("0"));
  for (QWidget* w : std::initializer_list<QWidget*>{Text1[1], Text1[2], Text2, Text3}) setTagOf(w, QString());
  Text3->clear();
  Label1[17]->clear();
  setQualifiedMarker(false);
  合格供方开户行.clear();
  合格供方帐号.clear();
  合格供方税号.clear();
  List1->clearSelection();
  List1->setCurrentRow(-1);
  typeCategory_.clear();
  Check1->setChecked(false);
  Check2->setChecked(true);
  MSFlexGrid3->setRows(1);
  MSFlexGrid1->setRows(1);
  applyCreatedEnabling();
  dirty_ = false;
}

void FrmContractInfo::setQualifiedMarker(bool on) {
  setTagOf(Label1[16], on ? QStringLiteral("1") : QString());
  Label1[16]->setVisible(on);
}

bool FrmContractInfo::qualifiedMarked() const { return tagOf(Label1[16]) == QLatin1String("1"); }

// ---------------------------------------------------------------------------------------------
// Contract types

void FrmContractInfo::合同类型列表() {
  List1->clear();
  List2->clear();
  合同类别列表.clear();
  db::DbError e;
  const std::optional<QList<ContractType>> types =
      offeredContractTypes(LoginContext().DeptCode, LoginContext().PostCode, &e);
  if (!types) {
    reportDescription(e);
    return;
  }
  for (const ContractType& t : *types) {
    List1->addItem(t.itemText());
    List2->addItem(t.itemText());
    List2->item(List2->count() - 1)->setData(Qt::UserRole, t.category);
    合同类别列表 << t.category;
  }
}

QString FrmContractInfo::获取字(const QString& name) const { return RecordStore::typePrefix(name); }

void FrmContractInfo::Command5_Click() {
  List1->move(typeFrame_->mapTo(this, QPoint(0, typeFrame_->height() + twips::toPx(30))));
  List1->setVisible(!List1->isVisible());
  List1->raise();
  if (List1->isVisible()) List1->setFocus();
}

void FrmContractInfo::List1_Click() {
  const int i = List1->currentRow();
  if (i < 0 || !List1->currentItem() || !List1->currentItem()->isSelected()) return;
  Text1[3]->setText(List1->item(i)->text());
  List1->hide();
  typeCategory_ = 合同类别列表.value(i);
  Command7->setText(typeCategory_ == ContractCategory::付款合同 ? QStringLiteral("付款计划") : QStringLiteral("收款计划"));
  if (tag_ != k新增) Command7->setEnabled(true);
  markDirty();
}

void FrmContractInfo::selectStoredType(const QString& code) {
  for (int i = 0; i < List1->count(); ++i) {
    if (codeOf(List1->item(i)->text()) == code) {
      List1->setCurrentRow(i);
      List1_Click();
      return;
    }
  }
  // A type this post is not offered: show the stored one, so that a save keeps it and not the
  // type of the contract shown before.
  List1->clearSelection();
  List1->setCurrentRow(-1);
  typeCategory_.clear();
  if (code.isEmpty()) {
    Text1[3]->clear();
    return;
  }
  QString text = code;
  if (const std::optional<RecordStore::TypeNames> t = RecordStore::typeNames(code)) {
    text = codeNameText(code, t->name);
    typeCategory_ = t->category;
  }
  Text1[3]->setText(text);
}

// ---------------------------------------------------------------------------------------------
// The loader

void FrmContractInfo::读取合同信息() {
  Flag loading(loading_);
  db::DbError e;
  const std::optional<ContractRecord> found = RecordStore::load(Text1[1]->text(), tagOf(Text1[1]), &e);
  if (e.isSet()) {
    reportDbError(e);
    return;
  }
  if (found) {
    const ContractRecord& c = *found;
    // the department of the contract, whichever department it was opened from
    const QString dept = c.text(ContractCol::对应部门);
    std::optional<QString> deptText;
    if (!dept.isEmpty()) {
      deptText = RecordStore::departmentText(dept, &e);
      if (!deptText) {
        reportDbError(e);
        return;
      }
    }
    applyCreatedEnabling();
    Text1[1]->setText(c.number());
    if (deptText) {
      Text3->setText(*deptText);
      setTagOf(Text3, dept);
    }
    shownState_ = c.isNull(ContractCol::合同状态) ? std::nullopt : std::optional<QString>(c.state());

    Text1[0]->setText(c.text(ContractCol::合同名称));
    setTagOf(Text1[1], QString::number(c.id()));
    Text1[2]->setText(c.text(ContractCol::对方单位));
    Text4[0]->setText(c.text(ContractCol::对方单位));
    setTagOf(Text1[2], c.text(ContractCol::合格供方代码));
    Text1[4]->setText(c.isNull(ContractCol::合同金额) ? QStringLiteral("0.00") : displayMoney(c.value(ContractCol::合同金额)));
    Text1[5]->setText(displayDate(c.value(ContractCol::合同起始日期)));
    Text1[6]->setText(displayDate(c.value(ContractCol::合同终止日期)));
    Text1_7->setPlainText(c.text(ContractCol::主要条款).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    Text1[8]->setText(c.text(ContractCol::对方签约人));
    Text1[9]->setText(c.text(ContractCol::签约人));
    Text1[10]->setText(displayDate(c.value(ContractCol::合同签订日期)));
    Text1[11]->setText(displayDate(c.value(ContractCol::合同生效日期)));
    Text1[12]->setText(displayDate(c.value(ContractCol::合同中止日期)));
    Text1[13]->setText(c.text(ContractCol::中止原因));
    Text1[14]->setText(c.text(ContractCol::对应续约合同编号));
    Text4[1]->setText(c.text(ContractCol::对方开户行));
    Text4[2]->setText(c.text(ContractCol::对方帐号));
    Text4[3]->setText(c.text(ContractCol::对方税号));
    const QString state = c.state();
    Label1[18]->setText(state);

    if (c.flag(ContractCol::是否是合格供方)) {
      setQualifiedMarker(true);
      const QString name = c.text(ContractCol::对方单位);
      if (Text2->text() == name)
        complete(name);
      else
        Text2->setText(name);
      合格供方开户行 = c.text(ContractCol::对方开户行);
      合格供方帐号 = c.text(ContractCol::对方帐号);
      合格供方税号 = c.text(ContractCol::对方税号);
    } else {
      setQualifiedMarker(false);
    }

    selectStoredType(c.text(ContractCol::合同类型));

    for (QPushButton* b : {Command1, Command5, Command17, Command11, Command18, Command19, Command20, Command31,
                           Command29, Command2, Command3, Command9, Command10, Command16})
      b->setEnabled(false);
    Frame1->setEnabled(false);

    auto flowButton = [&] {
      Command9->setText(k流转情况);
      Command9->setEnabled(true);
      setTagOf(Command9, c.text(ContractCol::行政审批编号));
    };
    if (state == ContractState::履行中) {
      Command20->setEnabled(true);
      Command31->setEnabled(true);
      Command19->setEnabled(true);
      Command12->show();
      Command12->setEnabled(true);
      Frame1->setEnabled(true);
      const QDate end = dateOfText(Text1[6]->text());
      const QString endKey = end.isValid() ? end.toString(QStringLiteral("yyyyMMdd")) : Text1[6]->text();
      if (endKey <= QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
        Label1[18]->setText(Label1[18]->text() + ContractState::已到期标记);
    }
    if (state == ContractState::已中止) {
      Command20->setEnabled(true);
      Frame1->setEnabled(true);
    }
    if (state == ContractState::履行中 || state == ContractState::已中止 || state == ContractState::已作废 ||
        c.isNull(ContractCol::合同状态)) {
      flowButton();
    } else if (c.isNull(ContractCol::提交日期)) {
      Command9->setText(k提交);
      Command9->setEnabled(true);
      for (QPushButton* b : {Command1, Command4, Command5, Command29, Command17, Command11, Command2, Command16, Command7})
        b->setEnabled(true);
      Command3->show();
      Command10->show();
    } else if (c.isNull(ContractCol::流转结束日期) || !c.flag(ContractCol::流转通过)) {
      flowButton();
    } else {
      flowButton();
      Frame1->setEnabled(true);
      if (Text1[10]->text().isEmpty()) {
        Command18->setText(QStringLiteral("合同签订"));
        Command18->setEnabled(true);
        Command15->show();
        Command3->setEnabled(true);
        // enabled, so shown: a void button that nobody can see cannot be used
        Command10->setEnabled(true);
        Command10->show();
      } else if (Text1[11]->text().isEmpty()) {
        Command18->setText(QStringLiteral("合同生效"));
        Command18->setEnabled(true);
        Command26->show();
      } else {
        Command18->setText(QStringLiteral("合同生效"));
        Command18->setEnabled(false);
        if (Text1[12]->text().isEmpty()) {
          Command12->show();
          Command19->setEnabled(true);
        }
      }
    }

    if (leadingNumberIsZero(Text1[4]->text())) Command7->setEnabled(true);

    附件列表(c.id());
    dirty_ = false;
  }

  if (tag_ == k查看) {
    if (Command9->text() == k提交) Command9->setEnabled(false);
    Command2->setEnabled(false);
    Command3->setEnabled(false);
    // the counterparty panel writes at once: not from a window opened to look
    Command4->setEnabled(false);
  }
}

// ---------------------------------------------------------------------------------------------
// Attachments (the list; adding, opening and deleting come with the attachment work)

void FrmContractInfo::附件列表(qint64 id) {
  MSFlexGrid3->setRows(1);
  db::DbError e;
  std::optional<QList<RecordStore::Attachment>> files;
  {
    WaitCursor wait;
    files = RecordStore::attachments(id, &e);
  }
  // the hourglass is off before any box shows
  if (!files) {
    reportDbError(e);
    return;
  }
  WaitCursor wait;
  std::vector<QStringList> rows;
  QVariantList ids;
  for (const RecordStore::Attachment& f : *files) {
    rows.push_back({QString::number(rows.size() + 1), f.name, QStringLiteral("浏览")});
    ids << f.id;
  }
  MSFlexGrid3->setRedraw(false);
  MSFlexGrid3->setDataRows(std::move(rows));
  for (int r = 1; r < MSFlexGrid3->Rows(); ++r) {
    MSFlexGrid3->setRowData(r, ids.value(r - 1));
    MSFlexGrid3->setCellForeColor(r, 2, QColor(0, 0, 255));
  }
  MSFlexGrid3->setRedraw(true);
}

// ---------------------------------------------------------------------------------------------
// Numbering option, calendars, day count, focus

void FrmContractInfo::Check1_Click() {
  if (tag_ != k新增) return;
  Flag loading(loading_);
  if (Check1->isChecked()) {
    Text1[1]->setText(kAutoNumber);
    Text1[1]->setReadOnly(true);
  } else {
    Text1[1]->setText(kNumberPrompt);
    Text1[1]->setReadOnly(false);
  }
}

void FrmContractInfo::calendarButton_Click(int boxIndex) {
  setTagOf(MonthView1, QString::number(boxIndex));
  if (MonthView1->isVisible()) {
    MonthView1->hide();
    return;
  }
  QPoint at;
  if (boxIndex == 5 || boxIndex == 6) {
    QWidget* frame = boxIndex == 5 ? startFrame_ : endFrame_;
    at = frame->mapTo(this, QPoint(0, frame->height()));
  } else {
    at = Text1[boxIndex]->mapTo(this, QPoint(0, 0)) - QPoint(0, MonthView1->height());
  }
  MonthView1->move(at);
  MonthView1->show();
  if (boxIndex != 11) MonthView1->raise();
}

void FrmContractInfo::MonthView1_DateClick(const QDate& date) {
  bool ok = false;
  const int index = tagOf(MonthView1).toInt(&ok);
  if (ok && index >= 0 && index < 15 && index != 7) {
    Text1[index]->setText(QLocale().toString(date, QLocale::ShortFormat));
    markDirty();
  }
  MonthView1->hide();
}

void FrmContractInfo::recomputeDays() {
  const QDate start = dateOfText(Text1[5]->text());
  const QDate end = dateOfText(Text1[6]->text());
  if (!start.isValid() || !end.isValid()) return;
  Label1[17]->setText(QStringLiteral("共 ") + QString::number(start.daysTo(end) + 1) + QStringLiteral(" 天"));
}

void FrmContractInfo::fieldFocused(int index) {

  const bool submittable = Command9->text() == k提交;
  Command13->setVisible(submittable && index == 5);
  Command14->setVisible(submittable && index == 6);
  // the prompt text goes when the user starts typing a number; a number the save will generate
  // is left alone
  if (index == 1 && tag_ == k新增 && submittable && !Check1->isChecked() && !arranging_) {
    Flag loading(loading_);
    Text1[1]->clear();
  }
}

bool FrmContractInfo::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == Text1_7) {
      fieldFocused(7);
    } else {
      for (int i = 0; i < 15; ++i)
        if (i != 7 && watched == Text1[i]) fieldFocused(i);
    }
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter moves to the next field, as everywhere in the system
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && qobject_cast<QLineEdit*>(watched)) {
      focusNextChild();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Saving and deleting

void FrmContractInfo::Command2_Click() {
  const QString name = Text1[0]->text();
  if (name.isEmpty() || name == kNamePrompt) {
    Prompt::show(QStringLiteral("合同名称不能为空，请填写合同名称!"));
    return;
  }
  if (name.trimmed().isEmpty()) {
    ValueLimits::show(QStringLiteral("合同名称不能只有空格，请填写合同名称!"));
    return;
  }
  // a new number is stored trimmed; a stored one is the key of its row as it stands
  const QString typedNumber = tag_ == k新增 ? Text1[1]->text().trimmed() : Text1[1]->text();
  if (typedNumber.trimmed().isEmpty() || typedNumber == kNumberPrompt) {
    Prompt::show(QStringLiteral("请输入合同编号"));
    return;
  }
  const QString typeText = Text1[3]->text();
  if (typeText.isEmpty()) {
    Prompt::show(QStringLiteral("请选择合同类型"));
    return;
  }
  const QDate start = dateOfText(Text1[5]->text());
  const QDate end = dateOfText(Text1[6]->text());
  if (!start.isValid() || !end.isValid()) {
    Prompt::show(QStringLiteral("请输入正确合同的起止日期"));
    return;
  }
  if (start > end) {
    ValueLimits::show(QStringLiteral("合同起始日期不能晚于终止日期，请重新输入"));
    return;
  }
  // an amount the database would refuse, or round into something else, never gets that far
  const QString amountText = Text1[4]->text().trimmed();
  std::optional<Money> amount;
  if (!amountText.isEmpty()) {
    switch (ValueLimits::checkAmount(amountText, &amount)) {
      case ValueLimits::AmountCheck::Ok: break;
      case ValueLimits::AmountCheck::NotANumber:
        Prompt::show(QStringLiteral("合同金额必须是数字，请重新输入"));
        return;
      case ValueLimits::AmountCheck::TooLarge:
        ValueLimits::show(ValueLimits::tooLargeMessage(QStringLiteral("合同金额")));
        return;
      case ValueLimits::AmountCheck::TooManyDecimals:
        ValueLimits::show(ValueLimits::tooManyDecimalsMessage(QStringLiteral("合同金额")));
        return;
    }
  }
  if (tag_ == k新增 && tagOf(Text3).trimmed().isEmpty()) {
    ValueLimits::show(QStringLiteral("没有合同所属部门，请在合同列表中选择部门后再新增"));
    return;
  }

  const bool marked = qualifiedMarked();
  const QString bank = marked ? 合格供方开户行 : Text4[1]->text();
  const QString account = marked ? 合格供方帐号 : Text4[2]->text();
  const QString taxNumber = marked ? 合格供方税号 : Text4[3]->text();
  const QString clauses = Text1_7->toPlainText();
  // texts longer than their columns: refused before anything is written, the field named
  struct Entry {
    QString text;
    const QString& column;
    const char* field;
  };
  const Entry texts[] = {{name, ContractCol::合同名称, "合同名称"},
                         {typedNumber, ContractCol::合同编号, "合同编号"},
                         {Text1[2]->text(), ContractCol::对方单位, "对方单位"},
                         {bank, ContractCol::对方开户行, "对方开户行"},
                         {account, ContractCol::对方帐号, "对方帐号"},
                         {taxNumber, ContractCol::对方税号, "对方税号"},
                         {clauses, ContractCol::主要条款, "主要条款"},
                         {Text1[8]->text(), ContractCol::对方签约人, "对方签字人"},
                         {Text1[9]->text(), ContractCol::签约人, "本方经办人"}};
  for (const Entry& e : texts) {
    if (const std::optional<QString> tooLong = ValueLimits::checkLength(e.text, k合同信息, e.column, QString::fromUtf8(e.field))) {
      ValueLimits::show(*tooLong);
      return;
    }
  }

  const db::Dialect d = db::dialect();
  QDate today = db::serverNow().date();
  if (!today.isValid()) today = QDate::currentDate();

  ContractNumbering::NewRow row;
  auto set = [&](const QString& col, const QVariant& v) {
    row.columns << col;
    row.values << v;
  };
  set(ContractCol::合同名称, db::textOrNull(name));
  set(ContractCol::对方单位, db::textOrNull(Text1[2]->text()));
  set(ContractCol::对方开户行, db::textOrNull(bank));
  set(ContractCol::对方帐号, db::textOrNull(account));
  set(ContractCol::对方税号, db::textOrNull(taxNumber));
  set(ContractCol::是否是合格供方, marked ? 1 : 0);
  if (marked) set(ContractCol::合格供方代码, nonNullText(tagOf(Text1[2])));
  set(ContractCol::合同类型, codeOf(typeText));
  set(ContractCol::合同金额, amount ? QVariant(amount->toDbText()) : db::nullValue());
  set(ContractCol::合同起始日期, d.dateParam(start));
  set(ContractCol::合同终止日期, d.dateParam(end));
  set(ContractCol::主要条款, db::textOrNull(clauses));
  set(ContractCol::对方签约人, db::textOrNull(Text1[8]->text()));
  set(ContractCol::签约人, db::textOrNull(Text1[9]->text()));
  set(ContractCol::CzyDH, db::textOrNull(LoginContext().UserCode));
  set(ContractCol::updatedate, d.dateParam(today));

  if (tag_ == k新增) {
    set(ContractCol::合同状态, ContractState::未提交);
    set(ContractCol::对应部门, db::textOrNull(tagOf(Text3)));
    std::optional<ContractNumbering::Automatic> automatic;
    if (Check1->isChecked()) {
      const int blank = typeText.indexOf(QLatin1Char(' '));
      automatic = ContractNumbering::Automatic{获取字(blank < 0 ? QString() : typeText.mid(blank + 1)), true};
    }
    ContractNumbering::InsertResult r = ContractNumbering::insertContract(db::Conn(), row, automatic, typedNumber);
    if (r.outcome == ContractNumbering::Outcome::Failed && r.error.outcomeUnknown) {
      // the commit may have gone through: saving again would store the contract twice
      const QString number = automatic ? r.number : typedNumber;
      const std::optional<qint64> id = storedDespiteLoss(r.error, number, row);
      if (!id) return;
      r.outcome = ContractNumbering::Outcome::Inserted;
      r.id = *id;
      r.number = number;
    }
    // the box shows the number as stored; a failed save leaves it as it was
    if (r.outcome == ContractNumbering::Outcome::Inserted) {
      Flag loading(loading_);
      Text1[1]->setText(automatic ? r.number : typedNumber);
    }
    switch (r.outcome) {
      case ContractNumbering::Outcome::NumberExists:
        Prompt::show(typedNumber + QStringLiteral("编号的合同已经存在，请输入其他的合同编号"));
        return;
      case ContractNumbering::Outcome::Failed:
      case ContractNumbering::Outcome::Refused:  // nothing here declines
        reportDbError(r.error);
        return;
      case ContractNumbering::Outcome::Inserted:
        break;
    }
    setTagOf(Text1[1], QString::number(r.id));
  } else {
    db::DbError e;
    switch (RecordStore::update(typedNumber, idOfContract(), row, &e)) {
      case RecordStore::WriteOutcome::Done: break;
      case RecordStore::WriteOutcome::Failed: reportDbError(e); return;
      case RecordStore::WriteOutcome::Missing:
        // submitted, approved or deleted by another client meanwhile: nothing was written
        reportProblem(StateActions::changedMessage(typedNumber));
        读取合同信息();
        return;
    }
  }
  afterSave();
}

std::optional<qint64> FrmContractInfo::storedDespiteLoss(const db::DbError& error, const QString& number,
                                                         const ContractNumbering::NewRow& row) {
  std::optional<qint64> id;
  const db::LostSave outcome = db::lostSaveOutcome(error, [&]() -> std::optional<bool> {
    if (number.isEmpty()) return false;  // lost before a number was taken: nothing was written
    const std::optional<qint64> found = ContractNumbering::storedRow(db::Conn(), number, row);
    if (!found) return std::nullopt;
    if (*found >= 0) id = found;
    return *found >= 0;
  });
  const QString what = QStringLiteral("合同 ") + number + QLatin1Char(' ');
  db::showLostSave(outcome, what,
                   QStringLiteral("请在连接恢复后，在合同列表中查找编号为 ") + number +
                       QStringLiteral(" 的合同：找到了就不要重新保存，找不到再重新保存。"));
  return outcome == db::LostSave::Stored ? id : std::nullopt;
}

void FrmContractInfo::afterSave() {
  Frame2->setEnabled(true);
  for (QPushButton* b : {Command11, Command7, Command16, Command5, Command3, Command10, Command9}) b->setEnabled(true);
  Command10->show();
  Text1[1]->setReadOnly(true);
  if (tag_ == k新增) {
    tag_ = k修改;
    shownState_ = ContractState::未提交;
  }
  dirty_ = false;
}

void FrmContractInfo::Command3_Click() {
  const QString number = Text1[1]->text();
  if (!Prompt::askYesNo(QStringLiteral("确定要删除合同编号为 ") + number + QStringLiteral(" 的合同信息吗？"))) return;
  const std::optional<qint64> id = idOfContract();
  db::DbError e;
  BookedMoney booked;
  // the list's rule and the list's rows: the contract goes with everything that belongs to it
  switch (id ? deleteUnsubmittedContract(*id, &e, number, &booked) : DeleteOutcome::Missing) {
    case DeleteOutcome::Deleted: break;
    case DeleteOutcome::Refused: Prompt::show(QStringLiteral("已经提交、流转结束或流转通过的合同不能删除！")); return;
    case DeleteOutcome::Booked: Prompt::show(bookedMessage(number, booked)); return;
    case DeleteOutcome::Missing:
      reportProblem(QStringLiteral("合同编号为 ") + number + QStringLiteral(" 的合同已不存在，没有删除"));
      return;
    case DeleteOutcome::Failed: reportDbError(e); return;
  }
  Prompt::show(QStringLiteral("删除操作完成！"));
  // nothing of the deleted contract stays to be saved or acted on
  resetToCreatedState();
  for (QPushButton* b : {Command1, Command4, Command17, Command29}) b->setEnabled(false);
  Frame1->setEnabled(false);
  Frame2->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------
// Counterparty: the supplier chooser and the counterparty panel

void FrmContractInfo::合格供方列表(int order) {
  MSFlexGrid2->setRows(1);
  db::DbError e;
  const std::optional<QList<RecordStore::Supplier>> list = RecordStore::suppliers(order == 0 ? 0 : 1, &e);
  if (!list) {
    reportDescription(e);
    return;
  }
  std::vector<QStringList> rows;
  for (const RecordStore::Supplier& s : *list)
    rows.push_back({QString::number(rows.size() + 1), s.code, s.name, s.qualified ? QStringLiteral("1") : QStringLiteral("0")});
  MSFlexGrid2->setDataRows(std::move(rows));
}

void FrmContractInfo::旧供方列表(int order) {
  MSFlexGrid2->setRows(1);
  db::DbError e;
  const std::optional<QList<RecordStore::Supplier>> list = RecordStore::oldSuppliers(order, &e);
  if (!list) {
    reportDescription(e);
    return;
  }
  MSFlexGrid2->hide();
  std::vector<QStringList> rows;
  for (const RecordStore::Supplier& s : *list) rows.push_back({QString::number(rows.size() + 1), s.code, s.name});
  MSFlexGrid2->setDataRows(std::move(rows));
  MSFlexGrid2->show();
}

void FrmContractInfo::Option1_Click(int index) { 合格供方列表(index == 0 ? 0 : 1); }

void FrmContractInfo::Command1_Click() {
  const int top = Picture2->mapTo(this, QPoint(0, 0)).y() + twips::toPx(1560);
  Picture5->move(Text1[2]->mapTo(this, QPoint(0, 0)).x(), top);
  Picture5->show();
  Picture5->raise();
}

void FrmContractInfo::Command22_Click() { Picture5->hide(); }

void FrmContractInfo::Text2_Change() {
  if (completing_) return;
  complete(Text2->text());
}

void FrmContractInfo::complete(const QString& text) {
  int found = -1;
  // a name typed in full wins over a longer name that starts with it
  for (int r = 1; r < MSFlexGrid2->Rows() && found < 0; ++r)
    if (MSFlexGrid2->TextMatrix(r, 2) == text) found = r;
  for (int r = 1; r < MSFlexGrid2->Rows() && found < 0; ++r)
    if (MSFlexGrid2->TextMatrix(r, 2).startsWith(text, Qt::CaseSensitive)) found = r;
  if (found < 0) return;
  selectSupplierRow(found);
  const QString name = MSFlexGrid2->TextMatrix(found, 2);
  const qsizetype typed = text.size();
  {
    Flag guard(completing_);
    Text2->setText(name);
  }
  setTagOf(Text2, MSFlexGrid2->TextMatrix(found, 1));
  Text2->setSelection(int(typed), int(name.size() - typed));
}

void FrmContractInfo::selectSupplierRow(int row) {
  MSFlexGrid2->setCol(0);
  MSFlexGrid2->setRow(row);
  MSFlexGrid2->selectRow(row - 1);
  const int top = MSFlexGrid2->TopRow();
  const int bottomView = MSFlexGrid2->rowAt(MSFlexGrid2->viewport()->height() - 1);
  const int bottom = bottomView < 0 ? MSFlexGrid2->Rows() - 1 : bottomView + 1;
  if (row < top || row > bottom) MSFlexGrid2->setTopRow(std::max(1, row - 10));
}

int FrmContractInfo::supplierRowOf(const QString& name, const QString& code) const {
  int first = -1;
  for (int r = 1; r < MSFlexGrid2->Rows(); ++r) {
    if (MSFlexGrid2->TextMatrix(r, 2) != name) continue;
    if (MSFlexGrid2->TextMatrix(r, 1) == code) return r;
    if (first < 0) first = r;
  }
  return first;
}

void FrmContractInfo::MSFlexGrid2_Click() {
  if (MSFlexGrid2->Rows() <= 1) return;
  const int r = MSFlexGrid2->Row();
  if (r < 1) return;
  const QString name = MSFlexGrid2->TextMatrix(r, 2);
  // the clicked row, also when an earlier name begins with this one
  {
    Flag guard(completing_);
    Text2->setText(name);
  }
  selectSupplierRow(r);
  setTagOf(Text2, MSFlexGrid2->TextMatrix(r, 1));
}

void FrmContractInfo::Command21_Click() {
  const QString name = Text2->text();
  const int r = supplierRowOf(name, tagOf(Text2));
  if (r < 0) {
    Prompt::show(QStringLiteral("未找到您所选择的供方单位，请核对输入或选择的供方单位名称是否正确"));
    return;
  }
  const QString code = MSFlexGrid2->TextMatrix(r, 1);
  db::DbError e;
  const std::optional<RecordStore::BankData> bank = RecordStore::supplierBankData(code, &e);
  if (!bank) {
    // the chooser stays open and the contract keeps its counterparty
    reportDbError(e);
    return;
  }
  合格供方开户行 = bank->bank;
  合格供方帐号 = bank->account;
  合格供方税号 = bank->taxNumber;
  // the panel shows the chosen party too: without the marker the save takes the bank data from
  // there, and it must be this party's, not what the panel held before
  Text4[0]->setText(name);
  Text4[1]->setText(bank->bank);
  Text4[2]->setText(bank->account);
  Text4[3]->setText(bank->taxNumber);
  Text1[2]->setText(name);
  setTagOf(Text1[2], code);
  setTagOf(Text2, code);
  Picture5->hide();
  setQualifiedMarker(MSFlexGrid2->TextMatrix(r, 3) == QLatin1String("1"));
  markDirty();
}

void FrmContractInfo::Command4_Click() {
  const QPoint button = Command4->mapTo(this, QPoint(0, 0));
  Picture4->move(button.x() + Command4->width() - Picture4->width(), button.y() + twips::toPx(345));
  Picture4->show();
  Picture4->raise();
  Text4[0]->setFocus();
}

void FrmContractInfo::Command24_Click() { Picture4->hide(); }

void FrmContractInfo::Command23_Click() {
  // a saved contract takes the data at once; when that fails the panel stays open
  if (!tagOf(Text1[1]).isEmpty() && !保存对方资料()) return;
  Text1[2]->setText(Text4[0]->text());
  Picture4->hide();
  setQualifiedMarker(false);
  markDirty();
}

bool FrmContractInfo::保存对方资料() {
  const QString number = Text1[1]->text();
  db::DbError e;
  switch (RecordStore::updateCounterparty(number, idOfContract(), Text4[0]->text(), Text4[1]->text(), Text4[2]->text(),
                                          Text4[3]->text(), &e)) {
    case RecordStore::WriteOutcome::Done: return true;
    case RecordStore::WriteOutcome::Failed: reportDbError(e); return false;
    case RecordStore::WriteOutcome::Missing:
      reportProblem(QStringLiteral("合同编号为 ") + number + QStringLiteral(" 的合同已不存在，对方资料没有保存"));
      return false;
  }
  return false;
}

void FrmContractInfo::Command25_Click() { Picture10->hide(); }

// ---------------------------------------------------------------------------------------------
// Later work hooks in here.

void FrmContractInfo::Command9_Click() { Openers::call(Openers::ContractSubmit, this); }
// The state frame's actions are in lifecycle_buttons.cpp, the plan buttons are in plan_buttons.cpp, the attachment frame in attachments_panel.cpp and
// the clause templates in clause_templates.cpp.
