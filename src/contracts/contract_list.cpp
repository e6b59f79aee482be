/*
 * Shows the contracts of a department or of the whole company in a grid, with a filter panel above
 * it and buttons that act on the current row. The first activation loads the department tree,
 * settles whether the user may look beyond the own department, and fills the list; later ones only
 * maximise the window. A reload gathers the panel's state into a filter, reads the rows, measures
 * them and hands them to the grid. The buttons read their arguments back from the grid's cells,
 * zero-width columns included, and pass them to other windows through the Openers hooks. Events
 * from those windows change single cells without a new query.
 */
#include "contracts/contract_list.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "common/contract_events.h"
#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/openers.h"
#include "common/stored_after_loss.h"
#include "common/twips.h"
#include "contracts/contract_record.h"
#include "contracts/department_rules.h"
#include "db/connection.h"
#include "platform/prompt.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"
#include "shell/work_window.h"

// The position is the column index, so an entry moved here must move in ContractListCol too.
// Columns with an empty caption still hold data.
static const char* const kHeaders[ContractListCol::Count] = {"序",
                                                             "合同编号",
                                                             "合同名称",
                                                             "所属部门",
                                                             "合同类别",
                                                             "合同性质",
                                                             "合同金额",
                                                             "对方单位",
                                                             "对方开户行",
                                                             "对方帐号",
                                                             "合同签订日期",
                                                             "合同生效日期",
                                                             "合同期限",
                                                             "合同终止日期",
                                                             "合同中止日期",
                                                             "合同状态",
                                                             "签约人",
                                                             "对方签约人",
                                                             "对应续约合同编号",
                                                             "",
                                                             "",
                                                             "",
                                                             "",
                                                             "",
                                                             ""};

QString ContractListCol::caption(int col) {
  return col >= 0 && col < Count ? QString::fromUtf8(kHeaders[col]) : QString();
}

namespace {

// The mark stands in front of the header text and is the only record of which column is sorted and
// in which direction. It must stay one character long, because it is stripped by dropping the
// first.
const QString kSortUp = QStringLiteral("▼");    // ascending
const QString kSortDown = QStringLiteral("▲");  // descending
const QString k付款处理 = QStringLiteral("合同付款处理");
const QString k收款处理 = QStringLiteral("合同收款处理");

// From this column on the width is zero. The cells are still filled, and the row actions read the
// id, the submission date and the flow's result from them.
constexpr int kFirstHidden = ContractListCol::提交日期;
constexpr int kLastFitted = ContractListCol::对方单位;

// Text widths in one font: each character's advance is looked up once, so that a column of
// 100,000 cells is measured exactly only for the few texts that may be the widest.
class WidthMeter {
 public:
  // One slot for each UTF-16 code unit, so a lookup needs no range test. The range D800 to DFFF is
  // marked beforehand because half a surrogate pair has no width of its own.
  WidthMeter(const QFont& font, int cols) : fm_(font), table_(65536, kUnknown), cols_(cols) {
    std::fill(table_.begin() + 0xd800, table_.begin() + 0xe000, kSurrogate);
  }

  // Measures the text as a whole, with shaping, which the sum in estimate() leaves out.
  int exact(QStringView s) const { return fm_.horizontalAdvance(s.toString()); }

  // The table marks the surrogates apart, so one test per character finds both them and the
  // characters not measured yet.
  int estimate(QStringView s) {
    int w = 0;
    const char16_t* p = s.utf16();
    for (const char16_t* const end = p + s.size(); p != end; ++p) {
      qint16 a = table_[*p];
      // Both marks are negative and real advances are not, so the usual character costs one
      // comparison. A surrogate gives up the sum and measures the whole text; an unknown character
      // is measured once and remembered.
      if (a < 0) {
        if (a == kSurrogate) return exact(s);
        a = table_[*p] = qint16(fm_.horizontalAdvance(QChar(*p)));
      }
      w += a;
    }
    return w;
  }

  // The widest texts of columns 0..cols-1 of a fill, taken row by row as the fill is written
  // (a fill's first row starts over): the sum of character advances finds the few texts that
  // can be the widest (shaping moves a width by a pixel or two), and widest() measures only those.
  // A text shared down a column is looked at in the row that wrote it.
  void row(const FlexGridRows& rows, int r) {
    // Starting over at row 0 matters because the kept spans point into the rows of one fill and
    // mean nothing in the next.
    if (r == 0 || top_.empty()) top_.assign(size_t(std::min(cols_, rows.cols())), {});
    const FlexGridRows::Span* spans = rows.rowSpans(r);
    const quint32 written = rows.firstCharOf(r);
    for (size_t c = 0; c < top_.size(); ++c) {
      std::vector<Candidate>& heap = top_[c];
      if (spans[c].size == 0 || spans[c].start < written) continue;
      const int est = estimate(rows.text(spans[c]));
      // The front is the smallest estimate kept. With sixteen texts kept from 80 to 120 pixels,
      // one of 80 is passed over, while one of 81 enters and pushes out an 80.
      if (heap.size() == kMeasured && est <= heap.front().first) continue;
      heap.emplace_back(est, spans[c]);
      std::push_heap(heap.begin(), heap.end(), byEstimate);
      if (heap.size() > kMeasured) {
        std::pop_heap(heap.begin(), heap.end(), byEstimate);
        heap.pop_back();
      }
    }
  }

  // In pixels, per column; the rows those that went through row().
  std::vector<int> widest(const FlexGridRows& rows) const {
    // A column in which no text was seen stays at 0.
    std::vector<int> out(size_t(cols_), 0);
    for (size_t c = 0; c < top_.size(); ++c)
      for (const auto& [est, span] : top_[c]) out[c] = std::max(out[c], exact(rows.text(span)));
    return out;
  }

 private:
  // Caps the exact measurements at sixteen a column, whatever the number of rows. A smaller value
  // raises the risk that shaping makes a dropped text the widest.
  static constexpr size_t kMeasured = 16;
  static constexpr qint16 kUnknown = -1, kSurrogate = -2;
  using Candidate = std::pair<int, FlexGridRows::Span>;  // spans stay valid as the fill grows
  // The comparison is turned round because the standard heap functions keep the largest in front,
  // and here the smallest must be there to be dropped.
  static bool byEstimate(const Candidate& a, const Candidate& b) { return a.first > b.first; }

  QFontMetrics fm_;
  std::vector<qint16> table_;
  int cols_;
  std::vector<std::vector<Candidate>> top_;  // per column, a min-heap of the widest estimates
};

}  // namespace

// Builds the window without reading any contract; the data comes with the first activated().
FrmContractList::FrmContractList(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("frmPactora"));
  setWindowTitle(QStringLiteral("合同信息"));
  buildControls();
  setUpGrid();

  // loading: status bar, dates, the initialised flag
  const LoginContextT& login = LoginContext();
  Panel[1]->setText(QLatin1Char(' ') + login.DeptName);
  Panel[3]->setText(QLatin1Char(' ') + login.PostName);
  DTPicker1->setDate(QDate::currentDate());
  DTPicker2->setDate(QDate::currentDate());
  initialised_ = false;
  // Fills the date and time at once; the timer's first tick comes only a second later.
  updateClock();

  // what other windows did to a listed contract
  const ContractEvents* events = &ContractEvents::instance();
  // A contract that is not listed is passed over. For a listed one the filled cell also has an
  // effect: 删除 refuses as soon as the submission date is not empty.
  connect(events, &ContractEvents::submitted, this, [this](qint64 id, const QDateTime& submitted) {
    setCellByContractId(id, ContractListCol::提交日期, submitted.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  });
  connect(events, &ContractEvents::terminated, this, [this](qint64 id, const QDate& date, const QString& state) {
    setCellByContractId(id, ContractListCol::合同中止日期, displayDate(QVariant(date)));
    setCellByContractId(id, ContractListCol::合同状态, state);
  });
}

FrmContractList::~FrmContractList() = default;

void FrmContractList::buildControls() {
  resize(1000, 640);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(2, 2, 2, 0);
  main->setSpacing(4);

  Label1 = new QLabel(QStringLiteral(" 合同列表"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  main->addWidget(Label1);

  MSFlexGrid1 = new FlexGrid(this);
  MSFlexGrid1->setObjectName(QStringLiteral("MSFlexGrid1"));
  main->addWidget(MSFlexGrid1, 1);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("Picture1"));
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  Label2 = new QLabel(QStringLiteral("共有 0 份合同"), bar);
  Label2->setObjectName(QStringLiteral("Label2"));
  barLayout->addWidget(Label2);
  barLayout->addStretch(1);
  Command3 = Controls::button(bar, "Command3", k付款处理);
  Command4 = Controls::button(bar, "Command4", QStringLiteral("合同履行计划"));
  Command5 = Controls::button(bar, "Command5", QStringLiteral("合同到期/中止处理"));
  Command6 = Controls::button(bar, "Command6", QStringLiteral("合同筛选"));
  Command7 = Controls::button(bar, "Command7", QStringLiteral("新增"));
  Command8 = Controls::button(bar, "Command8", QStringLiteral("修改/查看"));
  Command9 = Controls::button(bar, "Command9", QStringLiteral("删除"));
  Command10 = Controls::button(bar, "Command10", QStringLiteral("输出EXCEL"));
  Command11 = Controls::button(bar, "Command11", QStringLiteral("关闭"));
  for (QPushButton* b : {Command3, Command4, Command5, Command6, Command7, Command8, Command9, Command10, Command11})
    barLayout->addWidget(b);
  Command5->setVisible(false);  // no user reaches the termination from here
  main->addWidget(bar);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  const QStringList panelTexts = {
      QStringLiteral("部门"), QString(), QStringLiteral("岗位"), QString(), QString(), QString()};
  for (int i = 0; i < 6; ++i) {
    Panel[size_t(i)] = new QLabel(panelTexts[i], StatusBar1);
    Panel[size_t(i)]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i + 1));
    // Only the two panels with the department and post names stretch, so they share the width left
    // by the others.
    StatusBar1->addWidget(Panel[size_t(i)], i == 1 || i == 3 ? 1 : 0);
  }
  main->addWidget(StatusBar1);
  clock_ = new QTimer(this);
  connect(clock_, &QTimer::timeout, this, [this] { updateClock(); });
  clock_->start(1000);

  // the filter panel floats over the grid
  Frame1 = new QGroupBox(QStringLiteral("合同筛选"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setAutoFillBackground(true);
  Frame1->setFixedSize(760, 420);
  auto* deptLabel = new QLabel(QStringLiteral("部门"), Frame1);
  deptLabel->setGeometry(12, 26, 40, 22);
  Text1 = new QLineEdit(Frame1);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setReadOnly(true);
  Text1->setGeometry(52, 24, 228, 24);
  TreeView1 = new QTreeWidget(Frame1);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setColumnCount(1);
  TreeView1->setGeometry(12, 54, 268, 354);

  Frame2 = new QGroupBox(QStringLiteral("查询"), Frame1);
  Frame2->setObjectName(QStringLiteral("Frame2"));
  Frame2->setGeometry(290, 20, 460, 340);
  const char* const choices[8] = {"全部履行中合同",
                                  "应付到期合同",
                                  "应收到期合同",
                                  "到期合同",
                                  "已终止履行合同",
                                  "已到期未终止履行合同",
                                  "全部(合同较多时会影响速度)",
                                  "签约中"};
  // The index of each button is cast to ListChoice in currentFilter() and 查询选择, so the captions
  // must keep the order of that enum. They stand in two columns of four: index 5 lands in the
  // second column on the second line.
  for (int i = 0; i < 8; ++i) {
    auto* o = new QRadioButton(QString::fromUtf8(choices[i]), Frame2);
    o->setObjectName(QStringLiteral("Option1_%1").arg(i));
    const int column = i / 4, line = i % 4;
    o->setGeometry(column == 0 ? 12 : 244, 26 + line * 30, column == 0 ? 118 : 208, 24);
    Option1[size_t(i)] = o;
    // The signal is clicked, not toggled, so checking the first button below does not call 查询选择,
    // which uses Label3, Text2 and Frame3 before they exist.
    connect(o, &QRadioButton::clicked, this, [this, i] { 查询选择(i); });
  }
  Option1[0]->setChecked(true);
  Label3 = new QLabel(QStringLiteral("天数范围"), Frame2);
  Label3->setObjectName(QStringLiteral("Label3"));
  Text2 = new QLineEdit(QStringLiteral("60"), Frame2);
  Text2->setObjectName(QStringLiteral("Text2"));
  // beside the chosen due filter (the first one until a choice moves them)
  Label3->setGeometry(132, Option1[1]->y() + twips::toPx(90), 58, 20);
  Text2->setGeometry(192, Option1[1]->y() + twips::toPx(30), 44, 24);
  Label3->setEnabled(false);
  Text2->setEnabled(false);

  // A group of its own: radio buttons exclude each other within one parent, so choosing a date
  // kind here leaves the choice in Frame2 alone.
  Frame3 = new QGroupBox(Frame2);
  Frame3->setObjectName(QStringLiteral("Frame3"));
  Frame3->setGeometry(12, 150, 436, 140);
  const char* const kinds[3] = {"按生效日期", "按终止日期", "按中止日期"};
  // As with the choices above, the index is cast, here to ListDateKind.
  for (int i = 0; i < 3; ++i) {
    auto* o = new QRadioButton(QString::fromUtf8(kinds[i]), Frame3);
    o->setObjectName(QStringLiteral("Option2_%1").arg(i));
    o->setGeometry(12 + i * 130, 12, 120, 24);
    Option2[size_t(i)] = o;
  }
  Option2[0]->setChecked(true);
  auto* rangeLabel = new QLabel(QStringLiteral("日期范围"), Frame3);
  rangeLabel->setGeometry(12, 48, 80, 22);
  auto* fromLabel = new QLabel(QStringLiteral("从"), Frame3);
  fromLabel->setGeometry(12, 82, 20, 24);
  DTPicker1 = Controls::datePicker(Frame3, QStringLiteral("DTPicker1"));
  DTPicker1->setGeometry(36, 80, 160, 26);
  auto* toLabel = new QLabel(QStringLiteral("至"), Frame3);
  toLabel->setGeometry(214, 82, 20, 24);
  DTPicker2 = Controls::datePicker(Frame3, QStringLiteral("DTPicker2"));
  DTPicker2->setGeometry(238, 80, 160, 26);
  Frame3->setEnabled(false);  // only the terminated and the all choice use dates

  Check1 = new QCheckBox(QStringLiteral("按全公司显示"), Frame2);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setGeometry(12, 300, 200, 24);

  Command1 = Controls::button(Frame1, "Command1", QStringLiteral("确定"));
  Command1->setGeometry(560, 374, 88, 30);
  Command2 = Controls::button(Frame1, "Command2", QStringLiteral("关闭"));
  Command2->setGeometry(660, 374, 88, 30);
  Frame1->hide();

  Controls::onClicked(this, {{Command3, &FrmContractList::收付款处理},
                             {Command4, &FrmContractList::履行计划},
                             {Command5, &FrmContractList::到期中止处理},
                             {Command6, &FrmContractList::合同筛选},
                             {Command7, &FrmContractList::新增},
                             {Command8, &FrmContractList::修改查看},
                             {Command9, &FrmContractList::删除},
                             {Command10, &FrmContractList::输出EXCEL},
                             {Command11, &FrmContractList::关闭},
                             {Command1, &FrmContractList::Command1_Click}});
  // Closing the panel undoes nothing: choices changed in it stay and take effect at the next
  // reload.
  connect(Command2, &QPushButton::clicked, Frame1, &QWidget::hide);
  // This signal also fires when code changes the box, so unticking it in activated() runs the
  // handler as well.
  connect(Check1, &QCheckBox::toggled, this, [this](bool on) { 全公司显示切换(on); });
  connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { 树节点单击(item); });
  connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { 树节点双击(); });
  connect(MSFlexGrid1, &FlexGrid::gridClicked, this, [this] { 网格单击(); });
  connect(MSFlexGrid1, &FlexGrid::mouseDown, this,
          [this](Qt::MouseButton b, Qt::KeyboardModifiers, double, double) { 表头按下(b); });
  connect(MSFlexGrid1, &FlexGrid::rowColChanged, this, [this] { followCurrentRow(); });
}

void FrmContractList::setUpGrid() {
  FlexGrid* g = MSFlexGrid1;
  g->setRedraw(false);
  g->setCols(ContractListCol::Count);
  g->setFixedRows(1);
  g->setFixedCols(1);
  g->setRows(1);
  g->setRowSelection(true);
  const QFontMetrics fm(font());
  for (int c = 0; c < ContractListCol::Count; ++c) {
    const QString h = ContractListCol::caption(c);
    g->setTextMatrix(0, c, h);
    g->setColAlignment(c, FlexAlign::LeftCenter);
    // Starts each visible column at the width of its caption plus a margin. As the columns only
    // widen later, this is also their least width.
    g->setColWidth(c, c >= kFirstHidden ? 0 : twips::fromPx(fm.horizontalAdvance(h)) + 240);
  }
  g->setFixedAlignment(ContractListCol::序, FlexAlign::CenterCenter);
  g->setColAlignment(ContractListCol::序, FlexAlign::CenterCenter);
  g->setColAlignment(ContractListCol::合同金额, FlexAlign::RightCenter);
  g->setColAlignment(ContractListCol::合同期限, FlexAlign::RightCenter);
  g->setRedraw(true);
}

void FrmContractList::activated() {
  WorkWindow::maximise(this);
  // activating_ covers the time in which initialised_ is still false. An activation that arrives
  // meanwhile, for example after an error box closes, would otherwise start the whole load again.
  if (initialised_ || activating_) return;
  activating_ = true;
  const LoginContextT& login = LoginContext();
  // boxes wait until the hourglass is off
  db::DbError treeError, rightError;
  std::optional<bool> right;
  bool treeLoaded = false;
  {
    WaitCursor wait;
    treeLoaded = 部门树加载(TreeView1, DeptTreeOrder::ByCode, &treeError);
    // Cleared first, so that a login department missing from the tree leaves both the text and the
    // code empty.
    Text1->clear();
    Controls::setTag(Text1, QString());
    if (QTreeWidgetItem* own = findDeptNode(TreeView1, deptKey(login.DeptCode))) {
      TreeView1->setCurrentItem(own);
      Text1->setText(own->text(0));
      Controls::setTag(Text1, login.DeptCode);
    }
    right = 专项审核权限检查(login.DeptCode, login.PostCode, &rightError);
    // a failed test is taken as no right
    TreeView1->setEnabled(true);
    if (right.value_or(false)) {
      Check1->setEnabled(true);
      // "1" lets the user pick any department in the tree, "0" only those under the own one. Until
      // one of them is set, 树节点单击 ignores clicks.
      tag_ = QStringLiteral("1");
    } else {
      // Unticked before it is disabled; a tick left behind would keep the list company-wide with
      // no way to take it off.
      Check1->setChecked(false);
      Check1->setEnabled(false);
      tag_ = QStringLiteral("0");
    }
    for (int c = 0; c < ContractListCol::Count; ++c) MSFlexGrid1->setFixedAlignment(c, FlexAlign::CenterCenter);
    emptyGrid();
    for (int c = kFirstHidden; c < ContractListCol::Count; ++c) MSFlexGrid1->setColWidth(c, 0);
  }
  if (!treeLoaded) db::showError(treeError);
  if (!right) db::showError(rightError);
  // Runs after the block above so that its own hourglass and error box do not overlap with that
  // one. The window counts as initialised even if this read fails, so the next activation does not
  // repeat it.
  合同列表();
  initialised_ = true;
  activating_ = false;
}

// Serves both the 确定 button and the refresh that other windows ask for; the panel closes whether
// or not the read succeeded.
void FrmContractList::Command1_Click() {
  合同列表();
  Frame1->hide();
}

// Compares the code part of each node's text and returns the whole text of the first match.
// Without a match the result is a null string.
QString FrmContractList::显示部门(const QString& BM) const {
  for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
    if (codeOf((*it)->text(0)) == BM) return (*it)->text(0);
  return QString();
}

// Takes a snapshot of the whole panel, including fields disabled for the current choice; which of
// them count is for the reader of the filter to decide by `choice`. The current date is taken anew
// each time, so a window left open overnight does not filter by yesterday.
ContractListFilter FrmContractList::currentFilter() const {
  ContractListFilter f;
  f.companyWide = Check1->isChecked();
  f.deptCode = selectedDeptCode();
  for (int i = 0; i < int(Option1.size()); ++i)
    if (Option1[size_t(i)]->isChecked()) f.choice = ListChoice(i);
  f.days = daysFromText(Text2->text());
  for (int i = 0; i < int(Option2.size()); ++i)
    if (Option2[size_t(i)]->isChecked()) f.dateKind = ListDateKind(i);
  f.from = DTPicker1->date();
  f.to = DTPicker2->date();
  f.today = QDate::currentDate();
  return f;
}

QString FrmContractList::selectedDeptText() const { return Text1->text(); }
// The chosen department is the tag of Text1, not the tree's current item, because a refused click
// can briefly move the latter elsewhere.
QString FrmContractList::selectedDeptCode() const { return Controls::tag(Text1); }

// Replaces the list by what the filter selects now. On failure it returns false with the grid left
// empty, since the old rows are given up before the query runs.
bool FrmContractList::合同列表() {
  db::DbError e;
  FlexGrid* g = MSFlexGrid1;
  // Held in an optional so that it can be ended before an error box appears.
  std::optional<WaitCursor> wait(std::in_place);
  // emptied (unseen) before the query, so that the new rows reuse the old rows' memory
  g->setRedraw(false);
  emptyGrid();
  WidthMeter widths(font(), kLastFitted + 1);
  FlexGrid::NumberMeter numbers = g->numberMeter();
  numbers.rowNumbersIn(ContractListCol::序);
  // measured once filled: measuring while reading would only slow the read (the rows and the fill
  // share the processor's cache)
  // the cells no measure needs are written when first read (painted): most lists are looked at,
  // not acted on
  static_assert(kFirstHidden == kFirstLateCell);
  std::optional<FlexGridRows> rows =
      合同列表行(currentFilter(), &e, g->recycledRows(ContractListCol::Count), /*cellsLater=*/true);
  // One pass feeds both meters row by row, in order, since the width meter starts over at row 0
  // and keeps its candidates from there on.
  if (rows)
    for (int r = 0; r < rows->rows(); ++r) {
      widths.row(*rows, r);
      numbers.row(*rows, r);
    }
  if (!rows) {
    // Drawing must be switched on again on this path too, or the grid would stay frozen after the
    // error.
    g->setRedraw(true);
    wait.reset();
    db::showError(e);
    return false;
  }
  const int n = rows->rows();
  // The widths are taken before the rows are moved into the grid, because the meter's spans are
  // resolved against them. With no rows the columns keep their widths.
  if (n > 0) widenColumns(widths.widest(*rows));
  g->setDataRows(std::move(*rows), numbers);
  g->setRow(int(n));  // the last row listed (the header row when none)
  Label2->setText(QStringLiteral("共有 ") + QString::number(n) + QStringLiteral(" 份合同"));
  g->setRedraw(true);
  // The current row may have the same number as before and yet hold another contract, so the
  // button text is set again outright.
  followCurrentRow();
  return true;
}

void FrmContractList::widenColumns(const std::vector<int>& widest) {
  // columns 0 to 7 widen to the new texts (+90 twips) and never narrow
  for (int c = 0; c <= kLastFitted; ++c) {
    // `widest` is in pixels and the grid's widths are in twips, so it is converted before the
    // margin is added and the two are compared.
    const int want = twips::fromPx(widest[size_t(c)]) + 90;
    if (want > MSFlexGrid1->ColWidth(c)) MSFlexGrid1->setColWidth(c, want);
  }
}

void FrmContractList::emptyGrid() {
  // Row 0 is the header, so one row means an empty list; the count is set along with it to keep
  // the two in step.
  MSFlexGrid1->setRows(1);
  Label2->setText(QStringLiteral("共有 0 份合同"));
}

// Returns -1 when the list is empty or the current row is the header. The row actions test this
// first and do nothing then.
int FrmContractList::currentDataRow() const {
  const int r = MSFlexGrid1->Row();
  if (MSFlexGrid1->Rows() <= 1 || r < 1 || r >= MSFlexGrid1->Rows()) return -1;
  return r;
}

// Without a data row the result is a null string, which callers cannot tell from an empty cell.
QString FrmContractList::cell(int col) const {
  const int r = currentDataRow();
  return r < 0 ? QString() : MSFlexGrid1->TextMatrix(r, col);
}

// Looks the row up anew on each call, since sorting moves contracts to other rows. The id is
// compared as text because the cells hold text.
int FrmContractList::rowOfContractId(qint64 id) const {
  const QString key = QString::number(id);
  for (int r = 1; r < MSFlexGrid1->Rows(); ++r)
    if (MSFlexGrid1->cellView(r, ContractListCol::id) == key) return r;
  return -1;
}

// Changes only what is displayed, not the database. False means that the contract is not listed or
// the column does not exist.
bool FrmContractList::setCellByContractId(qint64 id, int col, const QString& text) {
  const int r = rowOfContractId(id);
  if (r < 0 || col < 0 || col >= MSFlexGrid1->Cols()) return false;
  MSFlexGrid1->setTextMatrix(r, col, text);
  return true;
}

void FrmContractList::followCurrentRow() {
  // the button names, and opens, the side of the current row's contract
  if (currentDataRow() < 0) return;
  // Any category other than 付款合同 gets the receipt caption.
  Command3->setText(cell(ContractListCol::合同性质) == ContractCategory::付款合同 ? k付款处理 : k收款处理);
}

// Opens payment or receipt entry by the category of the current row. The values passed on are the
// texts in the grid, as of the last reload or event, and are not read again from the database.
void FrmContractList::收付款处理() {
  if (currentDataRow() < 0) return;
  followCurrentRow();
  const LoginContextT& login = LoginContext();
  if (planSideOf(cell(ContractListCol::合同性质)) == PlanSide::Payment) {
    Openers::PaymentEntryRequest req;
    req.contractNo = cell(ContractListCol::合同编号);
    req.name = cell(ContractListCol::合同名称);
    req.id = cell(ContractListCol::id);
    req.amount = cell(ContractListCol::合同金额);
    // a department missing from the tree still pays under its own code
    req.deptText = 显示部门(cell(ContractListCol::对应部门));
    if (req.deptText.isEmpty()) req.deptText = cell(ContractListCol::对应部门);
    req.subject = cell(ContractListCol::对应科目);
    // The payment request carries two departments: the contract's own one above and that of the
    // logged-in user here.
    req.loginDeptText = codeNameText(login.DeptCode, login.DeptName);
    req.loginDeptCode = login.DeptCode;
    req.counterparty = cell(ContractListCol::对方单位);
    req.bank = cell(ContractListCol::对方开户行);
    req.account = cell(ContractListCol::对方帐号);
    Openers::call(Openers::PaymentEntryOpen, req);
  } else {
    Openers::ReceiptEntryRequest req;
    req.contractNo = cell(ContractListCol::合同编号);
    req.name = cell(ContractListCol::合同名称);
    req.deptText = 显示部门(cell(ContractListCol::对应部门));
    Openers::call(Openers::ReceiptEntryOpen, req);
  }
}

void FrmContractList::履行计划() {
  if (currentDataRow() < 0) return;
  Openers::PerformancePlanRequest req;
  req.tag = QStringLiteral("浏览");
  req.contractNo = cell(ContractListCol::合同编号);
  req.name = cell(ContractListCol::合同名称);
  req.title = QStringLiteral("合同履行情况及检查记录");
  Openers::call(Openers::PerformancePlanOpen, req);
}

void FrmContractList::到期中止处理() {
  if (currentDataRow() < 0) return;
  Openers::call(Openers::TerminationOpen,
                Openers::TerminationRequest{cell(ContractListCol::合同编号), cell(ContractListCol::合同名称)});
}

void FrmContractList::合同筛选() {
  // The same button opens and closes the panel. It is centred at each opening, because
  // resizeEvent() leaves a hidden panel where it was.
  Frame1->setVisible(!Frame1->isVisible());
  if (Frame1->isVisible()) {
    centrePanel();
    Frame1->raise();
  }
}

void FrmContractList::centrePanel() {
  // In a window narrower than the panel the position turns negative: a width of 700 against 760
  // gives -30, so both sides are cut equally.
  Frame1->move((width() - Frame1->width()) / 2, (height() - Frame1->height()) / 2);
}

void FrmContractList::新增() {
  Openers::ContractRecordRequest req;
  req.tag = QStringLiteral("新增");
  // A new contract starts from the department chosen in the panel, which need not be that of the
  // current row.
  req.deptCode = selectedDeptCode();
  req.deptText = selectedDeptText();
  Openers::call(Openers::ContractRecordOpen, req);
}

void FrmContractList::修改查看() {
  if (currentDataRow() < 0) return;
  Openers::ContractRecordRequest req;
  req.tag = QStringLiteral("修改");
  req.deptCode = selectedDeptCode();
  req.deptText = selectedDeptText();
  // The number and the id both come from the current row, while the department is the one chosen
  // in the panel.
  req.contractNo = cell(ContractListCol::合同编号);
  req.id = cell(ContractListCol::id);
  req.lockNumber = true;
  Openers::call(Openers::ContractRecordOpen, req);
}

void FrmContractList::删除() {
  if (currentDataRow() < 0) return;
  const Prompt::Answer a = Prompt::show(QStringLiteral("您确定要删除该合同吗？"), Prompt::Icon::Information,
                                        QStringLiteral("删除合同"), Prompt::Buttons::YesNo);
  if (a == Prompt::Answer::Yes) {
    const QString refusal = QStringLiteral("已经提交、流转结束或流转通过的合同不能删除！");
    // A quick refusal from the cells on screen, which may be out of date; the DELETE tests the
    // same conditions again in the database.
    if (!cell(ContractListCol::流转结束日期).isEmpty() || !cell(ContractListCol::提交日期).isEmpty()) {
      Prompt::show(refusal);
      return;
    }
    db::DbError e;
    BookedMoney booked;
    bool foundAfterLoss = false;
    // The null number means that the contract is identified by its id alone. `booked` and
    // `foundAfterLoss` are filled only for the outcomes that use them.
    switch (deleteUnsubmittedContract(cell(ContractListCol::id).toLongLong(), &e, QString(), &booked, db::Conn(),
                                      &foundAfterLoss)) {
      case DeleteOutcome::Deleted:
        StoredAfterLoss::tell(foundAfterLoss);
        break;
      // Reached when the contract was submitted or its flow ended after the list was read, hence
      // the same text as for the check on screen.
      case DeleteOutcome::Refused:
        Prompt::show(refusal);
        break;
      case DeleteOutcome::Booked:
        Prompt::show(bookedMessage(cell(ContractListCol::合同编号), booked));
        break;
      case DeleteOutcome::Missing:
        Prompt::show(QStringLiteral("合同已不存在，没有删除！"));
        break;
      // The only outcome here that returns without a reload, so the list stays on screen after a
      // database error. A lost connection reported by the helper gets no second box.
      case DeleteOutcome::Failed:
        if (!db::showConnectionLoss(e))
          Prompt::show(e.number + QLatin1Char(' ') + e.description, Prompt::Icon::Information, executableTitle());
        return;
    }
  }
  // Deleted, Refused, Booked and Missing all reload, which removes a vanished row and brings
  // changed states up to date. Answering no to the question comes here as well.
  合同列表();
}

void FrmContractList::输出EXCEL() {
  // The hook can be unset, in which case the button does nothing. The grid itself is passed along,
  // so the export works on what is listed now.
  if (Openers::GridExportOpen)
    Openers::GridExportOpen(MSFlexGrid1, QStringLiteral("合同列表"), selectedDeptText() + QStringLiteral("合同信息"));
}

void FrmContractList::关闭() { WorkWindow::closeChild(this); }

// A click only chooses the department; the grid is filled by 确定 or a double click.
void FrmContractList::树节点单击(QTreeWidgetItem* node) {
  if (!node || tag_.isEmpty()) return;
  const LoginContextT& login = LoginContext();
  // Without the right to see other departments, a node outside the own subtree is refused. The
  // grid is emptied, while Text1 and its tag keep the former department, so the next reload uses
  // that one.
  if (tag_ == QStringLiteral("0") && !isInOwnSubtree(node, login.DeptCode)) {
    Prompt::show(QStringLiteral("不属于您的部门，无法显示相关合同信息"));
    emptyGrid();
    // the tree goes back to the department the panel shows
    TreeView1->setCurrentItem(findDeptNode(TreeView1, deptKey(selectedDeptCode())));
    return;
  }
  // Text and code are set together, since the text is what the user sees and the tag is what the
  // filter uses.
  Text1->setText(node->text(0));
  Controls::setTag(Text1, nodeCode(node));
}

// Needs no node: the first click of the double click has already gone through 树节点单击 and set the
// department.
void FrmContractList::树节点双击() { 合同列表(); }

void FrmContractList::网格单击() {
  // A click on the header is left to 表头按下, although a data row may be current at the time.
  if (currentDataRow() < 0 || MSFlexGrid1->MouseRow() == 0) return;
  followCurrentRow();
  if (cell(ContractListCol::合同状态) != ContractState::签约中) return;
  QString text = cell(ContractListCol::合同编号) + QLatin1Char(' ') + cell(ContractListCol::合同名称);
  // An empty end date means that the flow is still running. Once it has ended, the text "False" in
  // 流转通过 means not passed, and any other content is taken as passed.
  if (cell(ContractListCol::流转结束日期).isEmpty())
    text += QStringLiteral("会签之中，请等待会签结果");
  else if (cell(ContractListCol::流转通过) == QStringLiteral("False"))
    text += QStringLiteral("会签没有通过");
  else
    text += QStringLiteral("会签通过，你可以修改合同状态。");
  Prompt::show(text);
}

void FrmContractList::表头按下(Qt::MouseButton button) {
  if (button != Qt::LeftButton) return;
  FlexGrid* g = MSFlexGrid1;
  if (g->MouseRow() != 0) return;
  // the column under the press; the number column's header stands for the leftmost scrolling
  // column in view; hidden (zero-width) columns cannot be hit
  int found = g->MouseCol();
  if (found < 0) return;
  if (found < g->FixedCols()) {
    found = -1;
    // With one fixed column and the grid scrolled so that column 3 is leftmost, a press on the
    // number column sorts by column 3, or by the next one with a width above zero.
    for (int c = std::max(g->LeftCol(), g->FixedCols()); c < g->Cols(); ++c)
      if (g->ColWidth(c) > 0) {
        found = c;
        break;
      }
    if (found < 0) return;
  }
  // Must be read before the marks are removed below. A column marked ascending turns to
  // descending; any other state, descending included, gives ascending.
  const bool wasAscending = g->TextMatrix(0, found).startsWith(kSortUp);
  // Strips the marks from all headers, so that only the column sorted now carries one and a second
  // mark is never put in front of the first.
  for (int c = 0; c < g->Cols(); ++c) {
    const QString h = g->TextMatrix(0, c);
    if (h.startsWith(kSortUp) || h.startsWith(kSortDown)) g->setTextMatrix(0, c, h.mid(1));
  }
  // The column is made current first because setSort is given only a direction.
  g->setCol(found);
  g->setSort(wasAscending ? FlexSort::GenericDescending : FlexSort::GenericAscending);
  g->setTextMatrix(0, found, (wasAscending ? kSortDown : kSortUp) + g->TextMatrix(0, found));
  // The numbers in the first column moved with their rows; they are written again so that they run
  // from 1 downwards in the new order.
  for (int r = 1; r < g->Rows(); ++r) g->setTextMatrix(r, ContractListCol::序, QString::number(r));
  // After the sort the current row can hold another contract, possibly of the other side.
  followCurrentRow();
}

void FrmContractList::查询选择(int index) {
  const ListChoice choice = ListChoice(index);
  // The date fields are enabled for these two choices and disabled for the other six.
  Frame3->setEnabled(choice == ListChoice::已终止履行合同 || choice == ListChoice::全部);
  if (choice == ListChoice::应付到期合同 || choice == ListChoice::应收到期合同 || choice == ListChoice::到期合同) {
    // Label and field move to the height of the chosen button and keep their horizontal place, so
    // one pair serves all three due filters. The focus lets the user type the number of days at
    // once.
    QRadioButton* o = Option1[size_t(index)];
    Label3->move(Label3->x(), o->y() + twips::toPx(90));
    Text2->move(Text2->x(), o->y() + twips::toPx(30));
    Label3->setEnabled(true);
    Text2->setEnabled(true);
    Text2->setFocus();
  } else if (choice == ListChoice::全部履行中合同) {
    Label3->setEnabled(false);
    Text2->setEnabled(false);
  }
}

void FrmContractList::全公司显示切换(bool ticked) {
  // The rows listed belong to the former scope, so they go at once; the new scope is read at the
  // next reload. Adding and deleting are off while the company-wide view is ticked.
  emptyGrid();
  Command7->setEnabled(!ticked);
  Command9->setEnabled(!ticked);
}

void FrmContractList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The pointer is tested because buildControls() resizes the window before it creates the panel.
  if (Frame1 && Frame1->isVisible()) centrePanel();
}

void FrmContractList::updateClock() {
  // Date and time come from one reading, so they agree with each other at midnight as well.
  const QDateTime now = QDateTime::currentDateTime();
  Panel[4]->setText(QLocale().toString(now.date(), QLocale::ShortFormat));
  Panel[5]->setText(now.time().toString(QStringLiteral("H:mm:ss")));
}

DeptNodes listedDepartments() {
  // An open list lends the tree it already holds, which spares a second load.
  if (const frmPactora* list = Forms::find<frmPactora>()) return deptNodesOf(list->TreeView1);
  // opened without the list (from the reminder): the same tree as the list would show
  QTreeWidget own;
  部门树加载(&own);
  return deptNodesOf(&own);
}

// Fills the hooks through which other code opens or refreshes the list without knowing its class.
// It has to run before the first of them is used.
void registerContractListWindow() {
  Openers::ContractListOpen = [] {
    // the activation keeps its own hourglass, and no box comes up under it
    frmPactora* w = WorkWindow::get<frmPactora>(nullptr);
    WorkWindow::showChild(w, false, !w->initialised());
  };
  Openers::ContractListRefresh = [] {
    // Does nothing when no list is open. Otherwise it reads again with the filter as the panel has
    // it now, and closes the panel if it was showing.
    if (frmPactora* w = Forms::find<frmPactora>()) w->Command1_Click();
  };
}
