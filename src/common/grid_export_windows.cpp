/*
 * Exports a grid to an Excel workbook through two windows built on one shared frame of text boxes,
 * a column chooser and a check box for opening the result. The constructors call build() first,
 * because the lines after it adjust the controls it makes. Pressing the export button leads to the
 * window's own To_Execl, which gathers a request from the boxes and hands exportTo a callback that
 * does the writing. exportTo settles the path, runs the callback and opens the workbook if asked.
 * The reason for a failure travels back through the shared lastError_, and a successful export
 * closes the window.
 */
#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/grid_export.h"
#include "common/layout.h"
#include "common/openers.h"
#include "common/statistics_openers.h"
#include "common/twips.h"
#include "platform/file_dialogs.h"
#include "platform/program_folder.h"
#include "platform/prompt.h"
#include "platform/shell_open.h"
#include "platform/wait_cursor.h"

namespace {

const QString kMark = QStringLiteral("√");

// The column chooser: one column per source column, row 1 holds the marks.
FlexGrid* chooser(QWidget* parent) {
  // There are no fixed columns, so column c here stands for column c of the source grid. The
  // single column is a placeholder until the real count is set.
  auto* g = new FlexGrid(parent);
  g->setObjectName(QStringLiteral("Grid1"));
  g->setFixedCols(0);
  g->setCols(1);
  g->setRows(2);
  g->setMinimumHeight(twips::toPx(1100));
  return g;
}

// Click marks the current column, double click clears its mark.
void wireChooser(FlexGrid* g, QObject* owner) {
  // Both handlers go by the grid's current column and ignore the row, so the mark lands in row 1
  // wherever in the column the click fell. Marking twice changes nothing, and any non-empty text
  // in row 1 counts as a mark.
  QObject::connect(g, &FlexGrid::gridClicked, owner, [g] {
    g->setTextMatrix(1, g->Col(), kMark);
    g->setColAlignment(g->Col(), FlexAlign::CenterCenter);
  });
  QObject::connect(g, &FlexGrid::gridDoubleClicked, owner, [g] { g->setTextMatrix(1, g->Col(), QString()); });
}

// The workbook path as the export uses it: a name without extension, or ending in ".xls", ends in
// ".xlsx", the format the writer writes (an .xls name would hand the user a file no program
// opens as what its name says).
QString workbookPath(QLineEdit* box) {
  // For example, "D:\out\list.XLS" loses its last three characters and becomes "D:\out\list.xlsx",
  // and "list" becomes "list.xlsx". A name with some other extension, such as "list.csv", is
  // returned as typed. The box is rewritten too, so the user sees the name that is really used.
  QString path = box->text().trimmed();
  if (path.isEmpty()) return path;
  const QString suffix = QFileInfo(path).suffix();
  if (suffix.isEmpty()) {
    path += QStringLiteral(".xlsx");
  } else if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0) {
    path.chop(suffix.size());
    path += QStringLiteral("xlsx");
  } else {
    return path;
  }
  box->setText(path);
  return path;
}

const QString kFilter = QStringLiteral("Excel Flie *.xls;*.xlsx (*.xls *.xlsx);;All flie *.* (*)");

}  // namespace

// ---------------------------------------------------------------------------------------------
// What both windows share

QVBoxLayout* GridExportWindow::build(QLineEdit** boxes, const Captions& captions, std::function<void()> run) {
  // The caller's array must have room for one box per label, and entry 0 is always the path. The
  // window keeps that box in pathBox_, which exportTo and the browse button use.
  auto* top = new QVBoxLayout(this);
  auto* form = new QGridLayout;
  top->addLayout(form);
  const int n = int(captions.labels.size());
  // The boxes are created before the browse button because Qt's default tab order follows
  // creation: Tab runs through the boxes first.
  for (int i = 0; i < n; ++i) boxes[i] = Controls::named<QLineEdit>(this, QStringLiteral("Text1_%1").arg(i));
  pathBox_ = boxes[0];
  Command3 = Controls::button(this, QStringLiteral("Command3"), captions.browse);
  for (int i = 0; i < n; ++i) {
    form->addWidget(new QLabel(captions.labels[i], this), i, 0);
    if (i == 0) {
      form->addWidget(boxes[0], 0, 1);
      form->addWidget(Command3, 0, 2);
    } else {
      // The path row shares its width with the browse button; the other boxes span both columns so
      // that the right edges line up.
      form->addWidget(boxes[i], i, 1, 1, 2);
    }
  }
  Grid1 = chooser(this);
  top->addWidget(Grid1);
  Check1 = Controls::named<QCheckBox>(this, QStringLiteral("Check1"), captions.start);
  Check1->setChecked(true);
  top->addWidget(Check1);
  auto* buttons = new QHBoxLayout;
  Command1 = Controls::button(this, QStringLiteral("Command1"), captions.ok);
  Command2 = Controls::button(this, QStringLiteral("Command2"), captions.cancel);
  // Enter in a box exports, as the user expects of the path just typed
  Controls::makeDefault(Command1);
  buttons->addStretch();
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  top->addLayout(buttons);

  wireChooser(Grid1, this);
  connect(Command1, &QPushButton::clicked, this, std::move(run));
  connect(Command2, &QPushButton::clicked, this, &QWidget::close);
  connect(Command3, &QPushButton::clicked, this, [this] { 浏览(); });
  return top;
}

void GridExportWindow::addStatusLine(QVBoxLayout* top, QLabel* line) {
  StatusBar1 = line;
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFrameShape(QFrame::StyledPanel);
  top->addWidget(StatusBar1);
}

bool GridExportWindow::exportTo(const std::function<bool(const QString& path, QString* error)>& write) {
  // Cleared first, so a message left from an earlier attempt cannot be shown for this one. A blank
  // path returns false with lastError_ still empty, after its own prompt; callers must not report
  // that case again.
  lastError_.clear();
  const QString path = workbookPath(pathBox_);
  if (path.isEmpty()) {
    Prompt::show(QStringLiteral("请确定输出的文件名"));
    return false;
  }
  bool ok;
  {
    // The inner block ends the wait cursor before the workbook is opened.
    WaitCursor wait;
    ok = write(path, &lastError_);
  }
  if (ok && Check1->isChecked()) Shell::openFileOrSay(path);
  return ok;
}

void GridExportWindow::浏览() {
  // A cancelled dialog gives an empty name, and the path already in the box then stays.
  const QString name = FileDialogs::getOpenFileName(this, QString(), ProgramFolder::path(), kFilter);
  if (!name.isEmpty()) pathBox_->setText(QDir::toNativeSeparators(name));
}

// ---------------------------------------------------------------------------------------------
// frmToExcel

FrmGridToExcel::FrmGridToExcel(QWidget* parent) : GridExportWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("frmToExcel"));
  setWindowTitle(QString());
  QVBoxLayout* top =
      build(Text1,
            {{QStringLiteral("Excel文件路径和名称"), QStringLiteral("文档标题"), QStringLiteral("工作表名称")},
             QStringLiteral("..."),
             QStringLiteral("输出时启动Microsoft Excel程序"),
             QStringLiteral("确定"),
             QStringLiteral("退出")},
            [this] { 确定(); });
  Command3->setFixedWidth(twips::toPx(400));
  addStatusLine(top, new QLabel(QStringLiteral("提示: 打“√”表示要输出的列，双击可取消选择。"), this));
  // The size is fixed before centring because CenterInMdi works from the window's current frame
  // size.
  setFixedSize(twips::toPx(7200), twips::toPx(4800));
  CenterInMdi(this);
}

void FrmGridToExcel::Config(FlexGrid* MGrid, const QString& TableName, const QString& Title) {
  // Only the pointer is kept: the grid belongs to the caller and must still exist when the export
  // button is pressed. With a null grid the chooser keeps its present columns and only the two
  // texts change.
  Grid = MGrid;
  if (MGrid) {
    const int cols = MGrid->Cols();
    Grid1->setCols(cols);
    Grid1->setRows(2);
    for (int c = 0; c < cols; ++c) {
      Grid1->setTextMatrix(0, c, MGrid->TextMatrix(0, c));
      Grid1->setFixedAlignment(c, MGrid->FixedAlignment(c));
      // Every column starts out marked, so the user takes columns away instead of picking them.
      Grid1->setTextMatrix(1, c, kMark);
    }
    if (headerRowCount(MGrid) == 2)
      for (int c = 0; c < cols; ++c) {
        // Two header rows are folded into one heading: "金额" above "本月" becomes "金额(本月)". Where
        // both rows hold the same text apart from outer spaces, as with a heading spanning both,
        // the upper text stands alone.
        const QString group = MGrid->TextMatrix(0, c), sub = MGrid->TextMatrix(1, c);
        if (group.trimmed() != sub.trimmed())
          Grid1->setTextMatrix(0, c, group + QLatin1Char('(') + sub + QLatin1Char(')'));
      }
    AutoFitColumns(Grid1, this);
    // columns without a header (keys) are neither shown nor exported
    for (int c = 0; c < cols; ++c)
      if (Grid1->TextMatrix(0, c).isEmpty()) {
        // This has to follow the fitting, which adds 120 to the text width even when the text is
        // empty and would make the column visible again. Clearing the mark is what keeps it out of
        // the export.
        Grid1->setColWidth(c, 0);
        Grid1->setTextMatrix(1, c, QString());
      }
  }
  Text1[1]->setText(Title);
  Text1[2]->setText(TableName);
}

bool FrmGridToExcel::To_Execl(FlexGrid* grid, const QString& Caption, const QString& ExName) {
  GridExportRequest q;
  q.sheetName = ExName;
  q.title = Caption;
  q.subtitle = tag_;
  q.printDate = QDate::currentDate();
  q.grid = grid;
  q.headerRows = headerRowCount(grid);
  // Source column numbers are collected in ascending order. The test against the chooser's own
  // column count guards against a grid that has more columns than Config saw.
  if (grid)
    for (int i = 0; i < grid->Cols(); ++i)
      if (i < Grid1->Cols() && !Grid1->TextMatrix(1, i).isEmpty()) q.columns.push_back(i);
  return exportTo([&q](const QString& path, QString* error) {
    // The path is filled in here because exportTo may have changed the extension. Capturing q by
    // reference is fine, since the callback runs before exportTo returns.
    q.path = path;
    return writeGridExport(q, error);
  });
}

void FrmGridToExcel::确定() {
  // The title and sheet name are checked before the path, so with everything blank the user is
  // asked for the titles first.
  if (Text1[2]->text().isEmpty() || Text1[1]->text().isEmpty()) {
    Prompt::show(QStringLiteral("请输入标题内容"));
    return;
  }
  if (Text1[0]->text().trimmed().isEmpty()) {  // To_Execl says so itself: one box for one failure
    To_Execl(Grid, Text1[1]->text(), Text1[2]->text());
    return;
  }
  if (To_Execl(Grid, Text1[1]->text(), Text1[2]->text())) {
    close();
    return;
  }
  // The window stays open after a failure, with its entries kept for another try.
  Prompt::show(QStringLiteral("输出到Execl失败: ") + lastError_, Prompt::Icon::Information);
}

void registerGridExportWindow() {
  Openers::GridExportOpen = [](FlexGrid* grid, const QString& sheetName, const QString& title) {
    frmToExcel* w = Forms::get<frmToExcel>(grid ? grid->window() : nullptr);
    w->Config(grid, sheetName, title);
    w->show();
    w->raise();
  };
  // The statistics windows hand over a subtitle (the workbook's second heading line) and wait.
  Openers::GridExportShow = [](const Openers::GridExportRequest& request) {
    frmToExcel* w = Forms::get<frmToExcel>(request.grid ? request.grid->window() : nullptr);
    w->Config(request.grid, request.sheetName, request.title);
    // Config leaves the tag alone, so the subtitle is set separately, and before exec(), which
    // returns only when the window is done.
    w->setTag(request.subtitle);
    w->exec();
  };
}

// ---------------------------------------------------------------------------------------------
// frm输出到Excel文件

FrmGridToExcelFile::FrmGridToExcelFile(QWidget* parent) : GridExportWindow(parent, Qt::WindowFlags()) {
  setObjectName(QStringLiteral("frm输出到Excel文件"));
  setWindowTitle(QStringLiteral("输出到Excel文件"));
  QVBoxLayout* top = build(Text1,
                           {{QStringLiteral("Excel文件路径/文件名"), QStringLiteral("主标题"),
                             QStringLiteral("Excel表名"), QStringLiteral("标题2")},
                            QString(),
                            QStringLiteral("启动Excel"),
                            QStringLiteral("输出"),
                            QStringLiteral("取消")},
                           [this] { 输出(); });
  Command3->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  // The status line is filled once, so it shows when the window was built and does not run on like
  // a clock.
  const QDateTime now = QDateTime::currentDateTime();
  addStatusLine(top, new QLabel(QLocale().toString(now.date(), QLocale::ShortFormat) + QStringLiteral("    ") +
                                    now.time().toString(QStringLiteral("HH:mm")),
                                this));
  StatusBar1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

bool FrmGridToExcelFile::To_Execl(FlexGrid* grid, const QString& Caption, const QString& ExName) {
  PlainGridExportRequest q;
  q.sheetName = ExName;
  q.title = Caption;
  q.title2 = Text1[3]->text();
  q.grid = grid;
  // The tag decides this: only a window tagged with this text asks the writer to append kCode255
  // to a column.
  if (tag_ == QStringLiteral("维修养护项目设置")) {
    q.appendToColumn = 1;
    q.appendText = kCode255;
  }
  return exportTo([&q](const QString& path, QString* error) {
    q.path = path;
    return writePlainGridExport(q, error);
  });
}

void FrmGridToExcelFile::输出() {
  // exportTo has already told the user about a blank path, so the general failure message is kept
  // for the other cases.
  const bool noPath = Text1[0]->text().trimmed().isEmpty();
  if (To_Execl(Grid, Text1[1]->text(), Text1[2]->text())) {
    close();
    return;
  }
  if (!noPath) Prompt::show(QStringLiteral("输出到Execl失败"));
}
