/*
 * Shows the contracts that end within a number of days, receipts on one tab and payments on the
 * other, each with a count list by type above a detail list. A new window loads its data once
 * before it is shown: the login gives the department scope and the post's setting, the setting
 * gives the cut-off, and the cut-off gives the four lists. Saving the setting runs the same load
 * again. The cut-off of the last load is kept for the export title. A click on a count line
 * colours the matching details, and a detail row opens its contract.
 */
#include "schedules/expiry_reminder_window.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/layout.h"
#include "common/openers.h"
#include "common/statistics_openers.h"
#include "common/stored_after_loss.h"
#include "common/twips.h"
#include "contracts/contract_record.h"
#include "platform/prompt.h"
#include "shell/login_context.h"
#include "shell/work_window.h"

namespace {

const QString kTitle = QStringLiteral("系统提示");

namespace Detail {
// These numbers index the grid columns, the header table below and the cells that fillDetails
// builds, so the three must keep one order. Count has to stay last: it sizes the table and ends
// the loops.
enum : int { 序 = 0, 职能部门名称, 合同编号, 合同名称, 对方单位, 合同类型, 起始日期, 终止日期, Count };
}

// The alignment serves both the header and the cells. The blanks are never shown: they only widen
// the space measured for the header text.
struct Column {
  const char* header;
  int align;
  int blanks;
};

const Column kDetailColumns[Detail::Count] = {
    {"序", FlexAlign::CenterCenter, 2},      {"职能部门名称", FlexAlign::LeftCenter, 5},
    {"合同编号", FlexAlign::LeftCenter, 14}, {"合同名称", FlexAlign::LeftCenter, 42},
    {"对方单位", FlexAlign::LeftCenter, 44}, {"合同类型", FlexAlign::LeftCenter, 32},
    {"起始日期", FlexAlign::RightCenter, 6}, {"终止日期", FlexAlign::RightCenter, 6},
};
// The type name must stay in column 1, where highlightByType reads it.
const Column kCountColumns[3] = {
    {"序", FlexAlign::CenterCenter, 2},
    {"合同类型名称", FlexAlign::LeftCenter, 179},
    {"合同数量", FlexAlign::RightCenter, 6},
};

const QColor kMatchFore(0, 0, 255);
const QColor kMatchBack(100, 255, 255);

QFont listFont() { return QFont(QStringLiteral("微软雅黑"), 9); }

FlexGrid* grid(QWidget* parent, const char* name) {
  auto* g = new FlexGrid(parent);
  g->setObjectName(QLatin1String(name));
  g->setFont(listFont());
  return g;
}

QFrame* frame(QWidget* parent, const char* name) {
  auto* f = new QFrame(parent);
  f->setObjectName(QLatin1String(name));
  f->setFrameShape(QFrame::Box);
  return f;
}

// A column's starting width is that of its header text followed by its blanks, measured in the
// grid's font and turned into twips; "序" with 2 blanks is as wide as that character and two
// spaces. The grid must therefore have its font already, which grid() sees to.
template <size_t N>
void setColumns(FlexGrid* g, const Column (&columns)[N]) {
  const QFontMetrics fm(g->font());
  std::vector<std::pair<QString, int>> header;
  for (const Column& c : columns) {
    const QString text = QString::fromUtf8(c.header);
    header.emplace_back(text, twips::fromPx(fm.horizontalAdvance(text + QString(c.blanks, QLatin1Char(' ')))));
  }
  g->setHeader(header);
  for (size_t c = 0; c < N; ++c) {
    g->setColAlignment(int(c), columns[c].align);
    g->setFixedAlignment(int(c), columns[c].align);
  }
}

// An invalid date gives an empty cell. Year, month and day in this order also make the sorter's
// text comparison follow the calendar.
QString isoDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

}  // namespace

// The order matters: the grids must exist before they get columns, and the sorter reads its column
// range from the finished receipt grid.
FrmExpiryReminder::FrmExpiryReminder(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Frm合同到期提醒"));
  setWindowTitle(QStringLiteral("合同到期提醒"));
  buildControls();
  setUpGrids();
  setUpSorting();

  using W = Frm合同到期提醒;
  Controls::onClicked(this,
                      {{Command3, &W::Command3_Click}, {Command1, &W::Command1_Click}, {Command2, &W::Command2_Click}});
  connect(MSFlexGrid1, &FlexGrid::gridClicked, this, [this] { MSFlexGrid1_Click(); });
  connect(MSFlexGrid4, &FlexGrid::gridClicked, this, [this] { MSFlexGrid4_Click(); });
  connect(MSFlexGrid2, &FlexGrid::mouseDown, this,
          [this](Qt::MouseButton, Qt::KeyboardModifiers, double x, double y) { MSFlexGrid2_MouseDown(x, y); });
  connect(MSFlexGrid2, &FlexGrid::gridDoubleClicked, this, [this] { MSFlexGrid2_DblClick(); });
  connect(MSFlexGrid3, &FlexGrid::gridClicked, this, [this] { MSFlexGrid3_Click(); });
}

FrmExpiryReminder::~FrmExpiryReminder() = default;

void Frm合同到期提醒::buildControls() {
  resize(980, 640);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 4);

  Picture2 = new QWidget(this);
  Picture2->setObjectName(QStringLiteral("Picture2"));
  auto* strip = new QHBoxLayout(Picture2);
  strip->setContentsMargins(0, 0, 0, 0);
  Label3 = new QLabel(QStringLiteral("距现在"), Picture2);
  Shape3 = frame(Picture2, "Shape3");
  auto* shape3 = new QHBoxLayout(Shape3);
  shape3->setContentsMargins(1, 1, 1, 1);
  Text1 = new QLineEdit(Shape3);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setAlignment(Qt::AlignCenter);
  Text1->setFixedWidth(60);
  // digits only, few enough to stay a whole number of days
  Text1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), Text1));
  shape3->addWidget(Text1);
  Label4 = new QLabel(QStringLiteral("天内到期"), Picture2);
  strip->addWidget(Label3);
  strip->addWidget(Shape3);
  strip->addWidget(Label4);
  auto* top = new QHBoxLayout;
  top->addStretch();
  top->addWidget(Picture2);
  main->addLayout(top);

  SSTab1 = new QTabWidget(this);
  SSTab1->setObjectName(QStringLiteral("SSTab1"));
  // Builds one tab page and hands its widgets back through the pointer references, so one body
  // fills the members of both tabs. The count list has a fixed height and the details take the
  // remaining space.
  auto tab = [this](QFrame*& countFrame, const char* countFrameName, FlexGrid*& counts, const char* countName,
                    QLabel*& label, const char* labelName, const QString& caption, QFrame*& detailFrame,
                    const char* detailFrameName, FlexGrid*& details, const char* detailName) {
    auto* page = new QWidget(SSTab1);
    auto* v = new QVBoxLayout(page);
    countFrame = frame(page, countFrameName);
    auto* cf = new QVBoxLayout(countFrame);
    cf->setContentsMargins(2, 2, 2, 2);
    counts = grid(countFrame, countName);
    cf->addWidget(counts);
    countFrame->setFixedHeight(150);
    v->addWidget(countFrame);
    label = new QLabel(caption, page);
    label->setObjectName(QLatin1String(labelName));
    v->addWidget(label);
    detailFrame = frame(page, detailFrameName);
    auto* df = new QVBoxLayout(detailFrame);
    df->setContentsMargins(2, 2, 2, 2);
    details = grid(detailFrame, detailName);
    df->addWidget(details);
    v->addWidget(detailFrame, 1);
    return page;
  };
  // The receipt page must stay first, since the export takes tab 0 for receipts. Its counts are in
  // MSFlexGrid1 and its details in MSFlexGrid2.
  SSTab1->addTab(tab(Shape1, "Shape1", MSFlexGrid1, "MSFlexGrid1", Label1, "Label1", QStringLiteral("收款合同明细"),
                     Shape2, "Shape2", MSFlexGrid2, "MSFlexGrid2"),
                 QStringLiteral("  收款合同提醒"));
  // The numbering is the other way round here: MSFlexGrid4 holds the counts and MSFlexGrid3 the
  // details.
  SSTab1->addTab(tab(Shape5, "Shape5", MSFlexGrid4, "MSFlexGrid4", Label2, "Label2", QStringLiteral("付款合同明细"),
                     Shape4, "Shape4", MSFlexGrid3, "MSFlexGrid3"),
                 QStringLiteral("  付款合同提醒"));
  main->addWidget(SSTab1, 1);

  Picture1 = new QWidget(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  auto* bar = new QHBoxLayout(Picture1);
  bar->setContentsMargins(0, 0, 0, 0);
  Check1 = Controls::named<QCheckBox>(Picture1, QStringLiteral("Check1"), QStringLiteral("自动提醒"));
  Command3 = Controls::button(Picture1, "Command3", QStringLiteral("设置"));
  Command1 = Controls::button(Picture1, "Command1", QStringLiteral("输出"));
  Command2 = Controls::button(Picture1, "Command2", QStringLiteral("关闭"));
  bar->addWidget(Check1);
  bar->addStretch();
  bar->addWidget(Command3);
  bar->addWidget(Command1);
  bar->addWidget(Command2);
  main->addWidget(Picture1);
}

void Frm合同到期提醒::setUpGrids() {
  setColumns(MSFlexGrid2, kDetailColumns);
  setColumns(MSFlexGrid3, kDetailColumns);
  setColumns(MSFlexGrid1, kCountColumns);
  setColumns(MSFlexGrid4, kCountColumns);
}

// Only the receipt details can be sorted. With eight columns the loop adds 1 to 6, which leaves
// out 序 and 终止日期.
void Frm合同到期提醒::setUpSorting() {
  sorter_ = std::make_unique<cColFlexGridSortColumn>();
  sorter_->Clear();
  sorter_->setGrid(MSFlexGrid2);
  // every column but the running number and the last one, ascending by text first
  for (int c = 1; c <= MSFlexGrid2->Cols() - 2; ++c)
    sorter_->Add(c, true, FlexSort::StringAscending, FlexSort::StringDescending, QVariant());
}

// The lists are loaded only for a new window, before it is shown. One that was already open keeps
// its rows and its cut-off.
Frm合同到期提醒* Frm合同到期提醒::open() {
  bool fresh = false;
  Frm合同到期提醒* w = WorkWindow::get<Frm合同到期提醒>(&fresh);
  if (fresh) w->到期合同加载();
  return WorkWindow::showChild(w, true, fresh);
}

// Other windows reach this one through the opener, which is not set until this has run.
void registerExpiryReminderWindow() {
  Openers::ExpiryReminderOpen = [] { Frm合同到期提醒::open(); };
}

void Frm合同到期提醒::activated() { WorkWindow::maximise(this, false); }

void Frm合同到期提醒::reportError(const QString& number, const QString& description) {
  Prompt::show(QStringLiteral("错误号：") + number + QStringLiteral("错误描述：") + description,
               Prompt::Icon::Information, kTitle);
}

// Steps run one after another and the first failure is reported and ends the load. Lists filled
// before it keep their new rows and those after it keep what they held, so a failed reload can
// leave old and new rows side by side.
void Frm合同到期提醒::到期合同加载() {
  const LoginContextT& login = LoginContext();
  db::DbError e;
  const std::optional<DeptScope> scope = 部门范围(login, &e);
  if (!scope) return reportError(e.number, e.description);

  const std::optional<ReminderSetting> setting = readReminderSetting(login.DeptCode, login.PostCode, &e);
  if (!setting) return reportError(e.number, e.description);
  Check1->setChecked(setting->enabled);
  Text1->setText(QString::number(setting->daysAhead));

  // The cut-off is worked out from the text just put into the box, so the lists match the days
  // shown: a post without a row shows 60 and gets the contracts ending up to 60 days from today,
  // overdue ones included.
  cutoff_ = reminderCutoff(QDate::currentDate(), Text1->text());

  const std::optional<std::vector<DueContract>> receipts =
      dueContracts(*scope, ContractCategory::收款合同, cutoff_, &e);
  if (!receipts) return reportError(e.number, e.description);
  fillDetails(MSFlexGrid2, *receipts);
  mergeDepartments();

  const std::optional<std::vector<DueCount>> receiptCounts = dueCounts(*scope, ContractCategory::收款合同, cutoff_, &e);
  if (!receiptCounts) return reportError(e.number, e.description);
  fillCounts(MSFlexGrid1, *receiptCounts);

  const std::optional<std::vector<DueContract>> payments =
      dueContracts(*scope, ContractCategory::付款合同, cutoff_, &e);
  if (!payments) return reportError(e.number, e.description);
  fillDetails(MSFlexGrid3, *payments);

  const std::optional<std::vector<DueCount>> paymentCounts = dueCounts(*scope, ContractCategory::付款合同, cutoff_, &e);
  if (!paymentCounts) return reportError(e.number, e.description);
  fillCounts(MSFlexGrid4, *paymentCounts);
}

// The cells must stand in the order of Detail. The running number is given here in query order, as
// part of the row's text.
void Frm合同到期提醒::fillDetails(FlexGrid* g, const std::vector<DueContract>& rows) {
  std::vector<QStringList> cells;
  cells.reserve(rows.size());
  int n = 0;
  for (const DueContract& c : rows)
    cells.push_back({QString::number(++n), codeNameText(c.deptCode, c.deptName), c.number, c.name, c.counterparty,
                     c.typeName, isoDate(c.start), isoDate(c.end)});
  g->setDataRows(std::move(cells));
  // Grid row 0 is the header, so rows[0] belongs to grid row 1. openContract later takes the
  // contract's id from this row data.
  for (size_t i = 0; i < rows.size(); ++i) g->setRowData(int(i) + 1, rows[i].id);
  // the header's widths are the least: a department's code and name is often wider
  std::vector<int> cols;
  for (int c = Detail::职能部门名称; c < Detail::Count; ++c) cols.push_back(c);
  const std::vector<int> widest = widestTextsPx(g, g->font(), cols);
  for (size_t i = 0; i < cols.size(); ++i) {
    // The extra 90 twips are room beside the text. A column is only ever widened here, never
    // narrowed.
    const int want = twips::fromPx(widest[i]) + 90;
    if (want > g->ColWidth(cols[i])) g->setColWidth(cols[i], want);
  }
  // an empty list left the header current: the first row is current again
  if (g->Rows() > 1) g->setRow(1);
}

void Frm合同到期提醒::fillCounts(FlexGrid* g, const std::vector<DueCount>& rows) {
  std::vector<QStringList> cells;
  cells.reserve(rows.size());
  int n = 0;
  for (const DueCount& c : rows) cells.push_back({QString::number(++n), c.typeName, QString::number(c.count)});
  g->setDataRows(std::move(cells));
  if (g->Rows() > 1) g->setRow(1);
}

// Joins neighbouring rows with the same department text into one tall cell. It must run again
// whenever the rows change or move, as spans go by position and not by content; the old ones are
// cleared first. After a sort by another column a department may be split into several runs, and
// each run is merged for itself.
void Frm合同到期提醒::mergeDepartments() {
  FlexGrid* g = MSFlexGrid2;
  g->clearSpans();
  const int col = Detail::职能部门名称;
  for (int r = 1; r < g->Rows();) {
    int end = r + 1;
    while (end < g->Rows() && g->cellText(end, col) == g->cellText(r, col)) ++end;
    // cellText counts the header row while setSpan counts data rows only. With one fixed row and
    // the same department in rows 1 to 3, end is 4 and the span starts at 0 and covers 3 rows. A
    // single row needs no span.
    if (end - r > 1) g->setSpan(r - g->FixedRows(), col, end - r, 1);
    r = end;
  }
}

// Colours the details whose type equals that of the current count line. The others are set back to
// black on white, which also removes the colours of an earlier click. Without count lines no
// colour is touched. Details without a type name have no count line of their own.
void Frm合同到期提醒::highlightByType(FlexGrid* counts, FlexGrid* details) {
  if (details->Rows() <= 1) return;  // nothing to colour, nothing to select
  if (counts->Rows() > 1) {
    const QString type = counts->TextMatrix(counts->Row(), 1);
    for (int r = 1; r < details->Rows(); ++r) {
      const bool match = details->cellText(r, Detail::合同类型) == type;
      // 序 and 职能部门名称 are left uncoloured; the latter may be merged over rows of several types.
      for (int c = Detail::合同编号; c <= Detail::终止日期; ++c) {
        details->setCellForeColor(r, c, match ? kMatchFore : QColor(Qt::black));
        details->setCellBackColor(r, c, match ? kMatchBack : QColor(Qt::white));
      }
    }
  }
  details->setRow(1);
  details->setCol(1);
  // selectRow counts from the first data row, Row() from the header.
  if (counts->Rows() > 1) counts->selectRow(counts->Row() - counts->FixedRows());
}

void Frm合同到期提醒::MSFlexGrid1_Click() { highlightByType(MSFlexGrid1, MSFlexGrid2); }
void Frm合同到期提醒::MSFlexGrid4_Click() { highlightByType(MSFlexGrid4, MSFlexGrid3); }

// Sort() takes no position, so the sorter has to be told here where the mouse went down before the
// double click asks it to sort.
void Frm合同到期提醒::MSFlexGrid2_MouseDown(double x, double y) { sorter_->MouseDown(x, y); }

void Frm合同到期提醒::MSFlexGrid2_DblClick() {
  sorter_->Sort();
  // The sort may have moved the rows, so the department spans are worked out afresh before
  // anything is opened.
  mergeDepartments();
  openContract(MSFlexGrid2);
}

// Payments open on a single click, receipts on a double click, as their grid also sorts.
void Frm合同到期提醒::MSFlexGrid3_Click() { openContract(MSFlexGrid3); }

// Opens the current row's contract for viewing. The header row and a row with an empty department
// cell do nothing. The department code is taken back out of the cell text that codeNameText put
// together in fillDetails, so the two formats must stay in step; the id comes from the row data.
void Frm合同到期提醒::openContract(FlexGrid* g) {
  if (g->Rows() <= 1 || g->Row() < 1) return;
  const int r = g->Row();
  const QString dept = g->TextMatrix(r, Detail::职能部门名称).trimmed();
  if (dept.isEmpty()) return;
  Openers::ContractRecordRequest req;
  req.tag = QStringLiteral("查看");
  req.deptCode = codeOf(dept).trimmed();
  req.deptText = dept;
  req.contractNo = g->TextMatrix(r, Detail::合同编号).trimmed();
  req.id = QString::number(g->RowData(r).toLongLong());
  req.lockNumber = true;
  Openers::call(Openers::ContractRecordOpen, req);
}

// Saves the days and the switch for the user's own department and post. The validator lets the
// user type at most nine digits, which fit an int, so for typed text the prompt appears only when
// the box is empty.
void Frm合同到期提醒::Command3_Click() {
  const LoginContextT& login = LoginContext();
  const std::optional<int> days = daysAheadOfText(Text1->text());
  if (!days) {
    Prompt::show(QStringLiteral("请输入提前天数"), Prompt::Icon::Information, kTitle);
    Text1->setFocus();
    return;
  }
  db::DbError e;
  bool foundAfterLoss = false;
  if (!saveReminderSetting(login.DeptCode, login.PostCode, *days, Check1->isChecked(), &e, &foundAfterLoss))
    return reportError(e.number, e.description);
  StoredAfterLoss::tell(foundAfterLoss);
  // Reads the saved setting back and fills the four lists for the new cut-off. Until then, edited
  // days have no effect on what is shown.
  到期合同加载();
}

// Exports the details of the tab in front. The title carries the cut-off of the last load and not
// the number now in the box, so it fits the rows even after an edit that was not saved.
void Frm合同到期提醒::Command1_Click() {
  const bool receipts = SSTab1->currentIndex() == 0;
  // modal: the reminder waits until the export window is closed
  Openers::call(Openers::GridExportShow,
                Openers::GridExportRequest{
                    receipts ? MSFlexGrid2 : MSFlexGrid3, displayDate(QVariant(cutoff_)) + QStringLiteral("到期合同"),
                    receipts ? QStringLiteral("收款到期合同") : QStringLiteral("付款到期合同"), QString()});
}

void Frm合同到期提醒::Command2_Click() { close(); }

// Sets each column to its widest text, header included, plus extraTwips and a fixed 250. Unlike
// fillDetails this can also narrow a column. The text is measured in the window's font if a window
// is given, otherwise in the grid's; the unnamed flag has no effect.
void Frm合同到期提醒::AdjustColWidth(QWidget* window, FlexGrid* g, bool, int extraTwips) {
  const QFontMetrics fm(window ? window->font() : g->font());
  for (int c = 0; c < g->Cols(); ++c) {
    // Width 0 is kept, so a column hidden that way stays hidden.
    if (g->ColWidth(c) == 0) continue;
    int widest = 0;
    for (int r = 0; r < g->Rows(); ++r) widest = std::max(widest, fm.horizontalAdvance(g->cellText(r, c)));
    g->setColWidth(c, twips::fromPx(widest) + extraTwips + 250);
  }
}
