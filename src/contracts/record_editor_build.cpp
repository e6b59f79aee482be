// The record editor's controls: built, laid out and connected once, when the window is made.

#include <QCalendarWidget>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/twips.h"
#include "common/value_limits.h"
#include "contracts/contract_record.h"
#include "contracts/record_editor.h"
#include "contracts/record_editor_parts.h"
#include "contracts/renewal_panel.h"

using namespace RecordEditorParts;

namespace {

// The counterparty panel's boxes: their columns.
const QString* const kPanelColumns[] = {&ContractCol::对方单位, &ContractCol::对方开户行, &ContractCol::对方帐号,
                                        &ContractCol::对方税号};

// The boxes of the record and their captions (Label1 of the same index).
const char* const kCaptions[] = {"合同名称", "合同编号", "对方单位",     "合同类型",   "合同金额", "起始日期",
                                 "终止日期", "主要条款", "对方签字人",   "本方经办人", "签订日期", "生效日期",
                                 "中止日期", "中止原因", "续签合同编号", "合同状态："};

// The index becomes part of the name, so makeButton(parent, 7, caption) passes "Command7". The
// number has to be that of the member the button is stored in, as the name is all that ties the
// widget to that member at run time.
QPushButton* makeButton(QWidget* parent, int index, const QString& caption) {
  return Controls::button(parent, QStringLiteral("Command%1").arg(index), caption);
}

// A panel laid over the window, hidden until it is wanted: it paints its own background.
QGroupBox* overlayPanel(QWidget* parent, const QString& name, const QString& title) {
  // The panel isn't hidden here: buildControls hides all its overlays in one loop at its end. A
  // new overlay has to be added to that loop, or it would appear together with the window.
  auto* panel = Controls::named<QGroupBox>(parent, name, title);
  // A child widget leaves its background unpainted by default, so without this the record's boxes
  // beneath would show through between the panel's controls.
  panel->setAutoFillBackground(true);
  return panel;
}

// A narrow "..." button that keeps its place in the layout while hidden, so that hiding or showing
// it doesn't shift or widen the date box beside it.
QPushButton* makeCalendarButton(QWidget* parent, int index) {
  QPushButton* b = makeButton(parent, index, QStringLiteral("..."));
  b->setFixedWidth(28);
  // sizePolicy() returns a copy. The changed copy must be handed back with setSizePolicy, or the
  // retained size has no effect.
  QSizePolicy p = b->sizePolicy();
  p.setRetainSizeWhenHidden(true);
  b->setSizePolicy(p);
  return b;
}

// A box with the button that belongs to it, in the frame drawn around both.
QFrame* boxFrame(QWidget* parent, QWidget* box, QWidget* button) {
  // Adding the box and the button to the frame's layout makes them children of the frame. From
  // then on the frame is what goes into the record's grid, and hiding or moving it takes both
  // along.
  auto* f = new QFrame(parent);
  f->setFrameShape(QFrame::NoFrame);
  auto* h = new QHBoxLayout(f);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(2);
  // Stretch 1 gives the box all spare width; the button keeps its own.
  h->addWidget(box, 1);
  h->addWidget(button);
  return f;
}

// The record's boxes in their rows: the fields, the clauses with their template buttons, the
// signatories.
void layOutRecord(FrmContractInfo* w, QVBoxLayout* record, QWidget* typeFrame, QWidget* startFrame, QWidget* endFrame) {
  // Needs the boxes, captions and buttons of Picture2 to exist already. The type, start and end
  // boxes come inside their frames, so Text1[3], Text1[5] and Text1[6] aren't placed here
  // directly. The numbers after a widget are row, column, row span and column span: the name box
  // at 0, 1, 1, 5 fills columns 1 to 5 of the first row.
  auto* fields = new QGridLayout;
  fields->addWidget(w->Label1[0], 0, 0);
  fields->addWidget(w->Text1[0], 0, 1, 1, 5);
  fields->addWidget(w->Label1[1], 1, 0);
  fields->addWidget(w->Text1[1], 1, 1);
  fields->addWidget(w->Check1, 1, 2);
  fields->addWidget(w->Label1[4], 1, 3);
  fields->addWidget(w->Text1[4], 1, 4, 1, 2);
  fields->addWidget(w->Label1[2], 2, 0);
  fields->addWidget(w->Text1[2], 2, 1);
  fields->addWidget(w->Command1, 2, 2);
  fields->addWidget(w->Command4, 2, 3);
  fields->addWidget(w->Label1[16], 2, 4, 1, 2);
  fields->addWidget(w->Label1[3], 3, 0);
  fields->addWidget(typeFrame, 3, 1);
  fields->addWidget(w->Command7, 3, 2);
  fields->addWidget(w->Label1[5], 4, 0);
  fields->addWidget(startFrame, 4, 1);
  fields->addWidget(w->Label1[6], 4, 2);
  fields->addWidget(endFrame, 4, 3);
  fields->addWidget(w->Label1[17], 4, 4, 1, 2);
  // Spare width is shared two to one between column 1, with the number, counterparty, type and
  // start date, and column 3, which holds the end date. The other columns stay as wide as their
  // contents need.
  fields->setColumnStretch(1, 2);
  fields->setColumnStretch(3, 1);
  record->addLayout(fields);
  auto* clausesBar = new QHBoxLayout;
  clausesBar->addWidget(w->Label1[7]);
  clausesBar->addStretch();
  clausesBar->addWidget(w->Command17);
  clausesBar->addWidget(w->Command29);
  record->addLayout(clausesBar);
  // The clauses box is the one item of the record with a stretch factor, so it takes the spare
  // height when the window grows. Text1[7] is null, hence Text1_7.
  record->addWidget(w->Text1_7, 1);

  auto* signatories = new QHBoxLayout;
  signatories->addWidget(w->Label1[8]);
  signatories->addWidget(w->Text1[8], 1);
  signatories->addWidget(w->Label1[9]);
  signatories->addWidget(w->Text1[9], 1);
  signatories->addWidget(w->Command16);
  record->addLayout(signatories);
}

// The attachments: their grid, the buttons that add and delete, and the hint on the formats.
void addAttachmentsFrame(FrmContractInfo* w, QVBoxLayout* record) {
  // Frame2 and its contents are made here and not in buildControls, so nothing may use
  // MSFlexGrid3, Command8 or Command11 before this has run.
  w->Frame2 = new QGroupBox(QStringLiteral("合同资料或附件"), w->Picture2);
  w->Frame2->setObjectName(QStringLiteral("Frame2"));
  w->MSFlexGrid3 = new FlexGrid(w->Frame2);
  w->MSFlexGrid3->setObjectName(QStringLiteral("MSFlexGrid3"));
  // The order of the headings has to follow AttachmentCol, because the grid's cells are addressed
  // through those indexes.
  w->MSFlexGrid3->setHeader(
      {{QStringLiteral("序"), 600}, {QStringLiteral("附件文件名称"), 6000}, {QStringLiteral("浏览"), 1000}});
  w->MSFlexGrid3->setFixedCols(0);
  w->MSFlexGrid3->setColAlignment(AttachmentCol::浏览, FlexAlign::CenterCenter);
  w->MSFlexGrid3->setRowSelection(true);
  // 1100 twips is a little over three quarters of an inch. The fixed height keeps the grid from
  // competing with the clauses box for the spare height.
  w->MSFlexGrid3->setFixedHeight(twips::toPx(1100));
  w->Command11 = makeButton(w->Frame2, 11, QStringLiteral("添加资料"));
  w->Command8 = makeButton(w->Frame2, 8, QStringLiteral("删除资料"));
  auto* attachments = new QGridLayout(w->Frame2);
  // The grid spans rows 0 to 2 while the buttons take rows 0 and 1, so they stand at its upper
  // right. The hint goes in row 3, below both columns.
  attachments->addWidget(w->MSFlexGrid3, 0, 0, 3, 1);
  attachments->addWidget(w->Command11, 0, 1);
  attachments->addWidget(w->Command8, 1, 1);
  auto* hint = new QLabel(QStringLiteral("附件支持WORD、PDF、Excel、图片（Jpg、Bmp）格式，建议单个文件大小控制在10M内"),
                          w->Frame2);
  // on one line: a wrapping label would make the record ask for its full height and scroll in
  // the main window's first size
  attachments->addWidget(hint, 3, 0, 1, 2);
  attachments->setColumnStretch(0, 1);
  record->addWidget(w->Frame2);
}

// The state and the lifecycle actions, each date with its calendar button.
void addStateFrame(FrmContractInfo* w, QVBoxLayout* record) {
  w->Frame1 = new QGroupBox(QStringLiteral("合同状态信息"), w->Picture2);
  w->Frame1->setObjectName(QStringLiteral("Frame1"));
  // buildControls made these captions and boxes as children of Picture2; here they move into the
  // state frame. Captions 15 and 18, the state and its value, have no box of their own, which is
  // why the second loop is shorter.
  for (int i : {10, 11, 12, 13, 14, 15, 18}) w->Label1[i]->setParent(w->Frame1);
  for (int i : {10, 11, 12, 13, 14}) w->Text1[i]->setParent(w->Frame1);
  // The button numbers don't follow the boxes: Command15 belongs to Text1[10], Command26 to
  // Text1[11] and Command12 to Text1[12]. connectControls passes the same pairs to
  // calendarButton_Click.
  w->Command15 = makeCalendarButton(w->Frame1, 15);
  w->Command26 = makeCalendarButton(w->Frame1, 26);
  w->Command12 = makeCalendarButton(w->Frame1, 12);
  w->Command18 = makeButton(w->Frame1, 18, QStringLiteral("合同生效"));
  w->Command19 = makeButton(w->Frame1, 19, QStringLiteral("合同中止"));
  w->Command20 = makeButton(w->Frame1, 20, QStringLiteral("续签"));
  w->Command31 = makeButton(w->Frame1, 31, QStringLiteral("补充"));
  w->Check2 = new QCheckBox(QStringLiteral("签定即生效"), w->Frame1);
  w->Check2->setObjectName(QStringLiteral("Check2"));
  // Eight columns, 0 to 7. The signing and effective dates fill all of row 1, and the other rows
  // use spans to line up with it: the reason box covers columns 4 to 6, so that Command19 lands in
  // column 7 under Command18 and above Command31.
  auto* state = new QGridLayout(w->Frame1);
  state->addWidget(w->Label1[15], 0, 0);
  state->addWidget(w->Label1[18], 0, 1, 1, 3);
  state->addWidget(w->Label1[10], 1, 0);
  state->addWidget(w->Text1[10], 1, 1);
  state->addWidget(w->Command15, 1, 2);
  state->addWidget(w->Check2, 1, 3);
  state->addWidget(w->Label1[11], 1, 4);
  state->addWidget(w->Text1[11], 1, 5);
  state->addWidget(w->Command26, 1, 6);
  state->addWidget(w->Command18, 1, 7);
  state->addWidget(w->Label1[12], 2, 0);
  state->addWidget(w->Text1[12], 2, 1);
  state->addWidget(w->Command12, 2, 2);
  state->addWidget(w->Label1[13], 2, 3);
  state->addWidget(w->Text1[13], 2, 4, 1, 3);
  state->addWidget(w->Command19, 2, 7);
  state->addWidget(w->Label1[14], 3, 0);
  state->addWidget(w->Text1[14], 3, 1, 1, 4);
  state->addWidget(w->Command20, 3, 5, 1, 2);
  state->addWidget(w->Command31, 3, 7);
  // Columns 1 and 5 hold the date boxes, so these grow and the calendar buttons stay next to them.
  state->setColumnStretch(1, 1);
  state->setColumnStretch(5, 1);
  record->addWidget(w->Frame1);
}

// The bottom bar: the department and the buttons, centred.
QWidget* buttonBar(FrmContractInfo* w) {
  // A child of the window itself and not of Picture2, so the bar stays outside the scrolled
  // record. The caller puts the returned widget into the outer layout.
  w->Picture3 = new QWidget(w);
  w->Picture3->setObjectName(QStringLiteral("Picture3"));
  w->Text3 = new QLineEdit(w->Picture3);
  w->Text3->setObjectName(QStringLiteral("Text3"));
  // The box shows "code name" while its tag holds the code alone. Being read-only, the text can't
  // be typed out of step with the tag.
  w->Text3->setReadOnly(true);
  w->Text3->setMinimumWidth(twips::toPx(3000));
  w->Command6 = makeButton(w->Picture3, 6, QStringLiteral("退出"));
  w->Command3 = makeButton(w->Picture3, 3, QStringLiteral("删除"));
  w->Command2 = makeButton(w->Picture3, 2, QStringLiteral("确定"));
  w->Command9 = makeButton(w->Picture3, 9, k提交);
  w->Command10 = makeButton(w->Picture3, 10, QStringLiteral("作废"));
  auto* bar = new QHBoxLayout(w->Picture3);
  bar->setContentsMargins(0, 0, 0, 0);
  // This stretch and the one after the last button share the spare width equally, which centres
  // the bar.
  bar->addStretch();
  bar->addWidget(new QLabel(QStringLiteral("部门"), w->Picture3));
  bar->addWidget(w->Text3);
  for (QPushButton* b : {w->Command6, w->Command3, w->Command2, w->Command9, w->Command10}) bar->addWidget(b);
  bar->addStretch();
  return w->Picture3;
}

// The calendar and the type list, floating over the window.
void buildPickers(FrmContractInfo* w) {
  // The pickers belong to the window and to no layout. As children of the scrolled record they
  // would be cut off at its edge.
  w->MonthView1 = new QCalendarWidget(w);
  w->MonthView1->setObjectName(QStringLiteral("MonthView1"));
  // No layout sizes this widget, so it would otherwise keep Qt's small default size for a child.
  // The type list below is sized by hand for the same reason.
  w->MonthView1->resize(w->MonthView1->sizeHint());

  w->List1 = new QListWidget(w);
  w->List1->setObjectName(QStringLiteral("List1"));
  w->List1->resize(twips::toPx(3600), twips::toPx(3000));
}

// The supplier chooser "合格供方".
void buildSupplierChooser(FrmContractInfo* w) {
  w->Picture5 = overlayPanel(w, QStringLiteral("Picture5"), QStringLiteral("合格供方"));
  // Radio buttons with the same parent exclude each other, so the two orders need no button group
  // as long as both stay children of Picture5.
  w->Option1[0] = new QRadioButton(QStringLiteral("按编号排序"), w->Picture5);
  w->Option1[1] = new QRadioButton(QStringLiteral("按名称排序"), w->Picture5);
  for (int i = 0; i < 2; ++i) w->Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
  w->Text2 = new QLineEdit(w->Picture5);
  w->Text2->setObjectName(QStringLiteral("Text2"));
  w->MSFlexGrid2 = new FlexGrid(w->Picture5);
  w->MSFlexGrid2->setObjectName(QStringLiteral("MSFlexGrid2"));
  // SupplierCol; the qualified flag ("1" or "0") last, hidden
  w->MSFlexGrid2->setHeader({{QStringLiteral("序"), 600},
                             {QStringLiteral("供方编号"), 1500},
                             {QStringLiteral("供方单位名称"), 4200},
                             {QString(), 0}});
  // No column is fixed, so the number column scrolls and selects like the others.
  w->MSFlexGrid2->setFixedCols(0);
  w->MSFlexGrid2->setRowSelection(true);
  w->Command21 = makeButton(w->Picture5, 21, QStringLiteral("确定"));
  w->Command22 = makeButton(w->Picture5, 22, QStringLiteral("关闭"));
  auto* chooser = new QGridLayout(w->Picture5);
  chooser->addWidget(w->Option1[0], 0, 0);
  chooser->addWidget(w->Option1[1], 0, 1);
  chooser->addWidget(w->Text2, 1, 0, 1, 2);
  chooser->addWidget(w->MSFlexGrid2, 2, 0, 1, 2);
  chooser->addWidget(w->Command21, 3, 0);
  chooser->addWidget(w->Command22, 3, 1);
  w->Picture5->resize(twips::toPx(7200), twips::toPx(5400));
}

// The counterparty panel "对方资料": a box per column it fills.
void buildCounterpartyPanel(FrmContractInfo* w) {
  w->Picture4 = overlayPanel(w, QStringLiteral("Picture4"), QStringLiteral("对方资料"));
  auto* panel = new QGridLayout(w->Picture4);
  const char* const panelCaptions[] = {"对方单位名称", "对方开户行", "对方帐号", "对方税号"};
  for (int i = 0; i < 4; ++i) {
    // The index ties three things together: the caption, the box and the column that limits its
    // length. Box 2, for example, is captioned 对方帐号 and limited by ContractCol::对方帐号. A change of
    // order has to be made in panelCaptions and in kPanelColumns alike.
    w->Text4[i] = new QLineEdit(w->Picture4);
    w->Text4[i]->setObjectName(QStringLiteral("Text4_%1").arg(i));
    ValueLimits::limitToColumn(w->Text4[i], k合同信息, *kPanelColumns[i]);
    panel->addWidget(new QLabel(QString::fromUtf8(panelCaptions[i]), w->Picture4), i, 0);
    panel->addWidget(w->Text4[i], i, 1, 1, 2);
  }
  w->Command23 = makeButton(w->Picture4, 23, QStringLiteral("确定"));
  w->Command24 = makeButton(w->Picture4, 24, QStringLiteral("关闭"));
  // Row 4 follows the four box rows 0 to 3. The boxes span columns 1 and 2, so the two buttons sit
  // side by side beneath them.
  panel->addWidget(w->Command23, 4, 1);
  panel->addWidget(w->Command24, 4, 2);
  w->Picture4->resize(twips::toPx(6000), twips::toPx(2700));
}

// The approval panel "审批情况": the steps of the contract's route.
void buildApprovalPanel(FrmContractInfo* w) {
  w->Picture10 = overlayPanel(w, QStringLiteral("Picture10"), QStringLiteral("审批情况"));
  w->MSFlexGrid1 = new FlexGrid(w->Picture10);
  w->MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  // The size comes first because the headings below are written into cells that must exist. One
  // row means headings only, with no steps yet.
  w->MSFlexGrid1->setCols(6);
  w->MSFlexGrid1->setRows(1);
  w->MSFlexGrid1->setFixedCols(0);
  const char* const steps[] = {"序", "部门", "审批人", "日期", "意见", "同意"};
  for (int c = 0; c < 6; ++c) {
    w->MSFlexGrid1->setTextMatrix(0, c, QString::fromUtf8(steps[c]));
    w->MSFlexGrid1->setFixedAlignment(c, FlexAlign::CenterCenter);
  }
  w->Command25 = makeButton(w->Picture10, 25, QStringLiteral("关闭"));
  auto* approval = new QVBoxLayout(w->Picture10);
  approval->addWidget(w->MSFlexGrid1, 1);
  approval->addWidget(w->Command25, 0, Qt::AlignRight);
  w->Picture10->resize(twips::toPx(12000), twips::toPx(4500));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction: the window's load

FrmContractInfo::FrmContractInfo(QWidget* parent) : QWidget(parent) {
  // The order matters: connectControls uses the pointers that buildControls sets, and the lists
  // can only be filled once their widgets exist.
  setObjectName(QStringLiteral("Frm合同信息"));
  setWindowTitle(QStringLiteral("合同信息"));
  buildControls();
  connectControls();

  // Fills List1 and also List2, which is the renewal panel's list and is set at the end of
  // buildControls.
  合同类型列表();

  // the supplier chooser stays filled for the life of the window
  for (int c = 0; c < MSFlexGrid2->Cols(); ++c) MSFlexGrid2->setFixedAlignment(c, FlexAlign::CenterCenter);
  // setChecked doesn't emit clicked, so Option1_Click isn't run by this line and the list has to
  // be filled explicitly. Order 0 matches the button checked here, by code.
  Option1[0]->setChecked(true);
  合格供方列表(0);

  // Only the heading row remains: there are no attachments before a contract is loaded.
  MSFlexGrid3->setRows(1);
  for (int c = 0; c < MSFlexGrid3->Cols(); ++c) MSFlexGrid3->setFixedAlignment(c, FlexAlign::CenterCenter);

  MonthView1->setSelectedDate(QDate::currentDate());

  // Comes last, so that the window starts from its created state whatever the filling above has
  // triggered through the signals already connected.
  resetToCreatedState();
}

// The widgets are owned by their Qt parents and go with the window, so the raw pointers need no
// delete.
FrmContractInfo::~FrmContractInfo() = default;

// Builds from the bottom layer up: the scrolled record, the bar and status line, then the floating
// panels. Qt stacks later siblings above earlier ones, so the panels have to be made after the
// scroll area to lie over it.
void FrmContractInfo::buildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(2);

  Picture1 = new QWidget(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture2 = new QWidget(Picture1);
  Picture2->setObjectName(QStringLiteral("Picture2"));
  // The record has a fixed width of 12600 twips, 8.75 inches. The stretches on both sides of it
  // centre it when the window is wider.
  Picture2->setFixedWidth(twips::toPx(12600));
  auto* centre = new QHBoxLayout(Picture1);
  centre->setContentsMargins(0, twips::toPx(30), 0, twips::toPx(30));
  centre->addStretch();
  centre->addWidget(Picture2);
  centre->addStretch();
  // on a small screen the record scrolls; the button bar below it stays in reach
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets Picture1 grow with the view. Without it the panel would keep its own size, and neither
  // the centring nor the clauses box would get any spare room.
  scroll->setWidgetResizable(true);
  // The scroll area takes ownership of Picture1. Qt wants the widget's layout set before this
  // call, which is why centre is built first.
  scroll->setWidget(Picture1);
  // The scroll area takes all spare height; the button bar and the status line added later keep
  // their own.
  outer->addWidget(scroll, 1);

  for (int i = 0; i < 19; ++i) {
    // kCaptions has 16 entries, 0 to 15, and the check keeps labels 16 to 18 from reading past its
    // end. Label 16 gets its text just below, while 17 and 18 start empty.
    Label1[i] = new QLabel(i < 16 ? QString::fromUtf8(kCaptions[i]) : QString(), Picture2);
    Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
  }
  Label1[16]->setText(QStringLiteral("对方单位是合格供方"));
  Label1[16]->setStyleSheet(QStringLiteral("color: red;"));
  for (int i = 0; i < 15; ++i) {
    // The clauses need several lines, so index 7 stays null and Text1_7 stands in for it. Every
    // loop over Text1 has to skip 7; boxText and setBoxText take it like any other index.
    if (i == 7) continue;
    Text1[i] = new QLineEdit(Picture2);
    Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
  }
  // typed boxes take no more than their columns hold
  const std::pair<int, const QString*> typed[] = {{0, &ContractCol::合同名称},
                                                  {1, &ContractCol::合同编号},
                                                  {8, &ContractCol::对方签约人},
                                                  {9, &ContractCol::签约人},
                                                  {13, &ContractCol::中止原因}};
  for (const auto& [i, col] : typed) ValueLimits::limitToColumn(Text1[i], k合同信息, *col);
  Text1_7 = new QPlainTextEdit(Picture2);
  Text1_7->setObjectName(QStringLiteral("Text1_7"));
  // A scroll bar that is always there keeps the line width, and with it the wrapping, the same for
  // short and long clauses.
  Text1_7->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1[0]->setAlignment(Qt::AlignCenter);
  Text1[4]->setAlignment(Qt::AlignRight);
  // the largest amount a contract holds shows whole, its sign included
  Text1[4]->setMinimumWidth(Text1[4]->fontMetrics().horizontalAdvance(QStringLiteral("-9999999999999.99")) + 16);
  // filled by the chooser, the drop-down, the calendars and the lifecycle actions
  for (int i : {2, 3, 10, 11, 12, 14}) Text1[i]->setReadOnly(true);

  Check1 = new QCheckBox(QStringLiteral("采用自动编号"), Picture2);
  Check1->setObjectName(QStringLiteral("Check1"));

  Command1 = makeButton(Picture2, 1, QStringLiteral("选择合格供方"));
  Command4 = makeButton(Picture2, 4, QStringLiteral("输入对方资料"));
  Command5 = makeButton(Picture2, 5, QStringLiteral("▼"));
  Command5->setFixedWidth(28);
  Command7 = makeButton(Picture2, 7, QStringLiteral("收付款计划"));
  // These two calendar buttons are made here, not with the three of the state frame, because
  // boxFrame needs them next.
  Command13 = makeCalendarButton(Picture2, 13);
  Command14 = makeCalendarButton(Picture2, 14);
  Command16 = makeButton(Picture2, 16, QStringLiteral("设置履行计划"));
  Command17 = makeButton(Picture2, 17, QStringLiteral("主要条款保存为模板"));
  Command29 = makeButton(Picture2, 29, QStringLiteral("使用模板"));

  // The frames are kept as members since the box and its button now live inside them. Text1[3],
  // Text1[5], Text1[6] and their buttons have to exist by this point.
  typeFrame_ = boxFrame(Picture2, Text1[3], Command5);
  startFrame_ = boxFrame(Picture2, Text1[5], Command13);
  endFrame_ = boxFrame(Picture2, Text1[6], Command14);

  auto* record = new QVBoxLayout(Picture2);
  record->setContentsMargins(4, 4, 4, 4);
  record->setSpacing(4);
  // The three calls add to the same vertical layout, so their order is the order on screen:
  // fields, clauses and signatories, then attachments, then state.
  layOutRecord(this, record, typeFrame_, startFrame_, endFrame_);

  addAttachmentsFrame(this, record);
  addStateFrame(this, record);
  outer->addWidget(buttonBar(this));

  StatusBar1 = new QLabel(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  outer->addWidget(StatusBar1);

  // floating over the window, hidden until asked for
  buildPickers(this);
  buildSupplierChooser(this);
  buildCounterpartyPanel(this);
  buildApprovalPanel(this);

  // the renewal and supplement panel with its type list and calendar
  Picture6 = new RenewalPanel(this);
  // A second pointer to the panel's own list, not another widget: the panel owns it.
  List2 = Picture6->List2;

  // Children that aren't hidden explicitly are shown together with their parent, so these must be
  // hidden before the window is first shown.
  for (QWidget* w : std::initializer_list<QWidget*>{MonthView1, List1, Picture4, Picture5, Picture6, Picture10})
    w->hide();
}

// Runs once, after buildControls. A second run would connect the signals again, and one click
// would then run its handler twice.
void FrmContractInfo::connectControls() {
  // The five calendar buttons are missing from this table because their shared handler needs a box
  // index. Command27 is missing too: it is the renewal panel's confirmation and comes through the
  // callback below.
  Controls::onClicked(this,
                      {{Command1, &FrmContractInfo::Command1_Click},   {Command2, &FrmContractInfo::Command2_Click},
                       {Command3, &FrmContractInfo::Command3_Click},   {Command4, &FrmContractInfo::Command4_Click},
                       {Command5, &FrmContractInfo::Command5_Click},   {Command6, &FrmContractInfo::Command6_Click},
                       {Command7, &FrmContractInfo::Command7_Click},   {Command8, &FrmContractInfo::Command8_Click},
                       {Command9, &FrmContractInfo::Command9_Click},   {Command10, &FrmContractInfo::Command10_Click},
                       {Command11, &FrmContractInfo::Command11_Click}, {Command16, &FrmContractInfo::Command16_Click},
                       {Command17, &FrmContractInfo::Command17_Click}, {Command18, &FrmContractInfo::Command18_Click},
                       {Command19, &FrmContractInfo::Command19_Click}, {Command20, &FrmContractInfo::Command20_Click},
                       {Command21, &FrmContractInfo::Command21_Click}, {Command22, &FrmContractInfo::Command22_Click},
                       {Command23, &FrmContractInfo::Command23_Click}, {Command24, &FrmContractInfo::Command24_Click},
                       {Command25, &FrmContractInfo::Command25_Click}, {Command29, &FrmContractInfo::Command29_Click},
                       {Command31, &FrmContractInfo::Command31_Click}});
  Picture6->confirmed = [this] { Command27_Click(); };
  // The argument is the index in Text1 of the date box to fill, not the number of the button:
  // Command13 fills box 5, the start date, and Command26 box 11, the effective date.
  connect(Command13, &QPushButton::clicked, this, [this] { calendarButton_Click(5); });
  connect(Command14, &QPushButton::clicked, this, [this] { calendarButton_Click(6); });
  connect(Command15, &QPushButton::clicked, this, [this] { calendarButton_Click(10); });
  connect(Command26, &QPushButton::clicked, this, [this] { calendarButton_Click(11); });
  connect(Command12, &QPushButton::clicked, this, [this] { calendarButton_Click(12); });
  // clicked comes from the user alone; setting the check mark in code doesn't run the handler.
  connect(Check1, &QCheckBox::clicked, this, &FrmContractInfo::Check1_Click);
  // Depending on the platform, a single or double click also counts as activation, so List1_Click
  // can run twice for one choice.
  connect(List1, &QListWidget::itemClicked, this, &FrmContractInfo::List1_Click);
  // the arrow keys move through the types, Enter chooses
  connect(List1, &QListWidget::itemActivated, this, &FrmContractInfo::List1_Click);
  connect(Option1[0], &QRadioButton::clicked, this, [this] { Option1_Click(0); });
  connect(Option1[1], &QRadioButton::clicked, this, [this] { Option1_Click(1); });
  // textChanged fires for text set by code as well as for typing, so writing to the search box
  // inside a handler enters Text2_Change again.
  connect(Text2, &QLineEdit::textChanged, this, &FrmContractInfo::Text2_Change);
  connect(MSFlexGrid2, &FlexGrid::gridClicked, this, &FrmContractInfo::MSFlexGrid2_Click);
  connect(MSFlexGrid3, &FlexGrid::gridClicked, this, &FrmContractInfo::MSFlexGrid3_Click);
  connect(MonthView1, &QCalendarWidget::clicked, this, &FrmContractInfo::MonthView1_DateClick);
  // Here textChanged is wanted: the day count must also follow dates written by a calendar or by
  // loading, for which textEdited isn't emitted.
  connect(Text1[5], &QLineEdit::textChanged, this, &FrmContractInfo::recomputeDays);
  connect(Text1[6], &QLineEdit::textChanged, this, &FrmContractInfo::recomputeDays);

  for (int i = 0; i < 15; ++i) {
    if (i == 7) continue;
    // textEdited fires for typing only, so filling the boxes from a stored contract doesn't count
    // as a change. For the same reason a value set by a chooser or a calendar has to be marked as
    // a change by the code that sets it.
    connect(Text1[i], &QLineEdit::textEdited, this, &FrmContractInfo::markDirty);
    // One filter serves all the boxes: eventFilter sees each event before the box does and tells
    // the boxes apart by the watched object.
    Text1[i]->installEventFilter(this);
  }
  // QPlainTextEdit has no textEdited, so clauses written by code reach markDirty too, unlike text
  // set in the line boxes.
  connect(Text1_7, &QPlainTextEdit::textChanged, this, &FrmContractInfo::markDirty);
  Text1_7->installEventFilter(this);
  // The counterparty boxes and the search box below are filtered but not connected to markDirty,
  // so typing in them doesn't by itself mark the record as changed.
  for (QLineEdit* box : Text4) box->installEventFilter(this);
  Text2->installEventFilter(this);
}
