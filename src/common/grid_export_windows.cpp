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
  QObject::connect(g, &FlexGrid::gridClicked, owner, [g] {
    g->setTextMatrix(1, g->Col(), kMark);
    g->setColAlignment(g->Col(), FlexAlign::CenterCenter);
  });
  QObject::connect(g, &FlexGrid::gridDoubleClicked, owner, [g] { g->setTextMatrix(1, g->Col(), QString()); });
}

// The workbook path as the export uses it: a name without extension gets ".xlsx".
QString workbookPath(QLineEdit* box) {
  QString path = box->text().trimmed();
  if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) {
    path += QStringLiteral(".xlsx");
    box->setText(path);
  }
  return path;
}

const QString kFilter = QStringLiteral("Excel Flie *.xls;*.xlsx (*.xls *.xlsx);;All flie *.* (*)");

}  // namespace

// ---------------------------------------------------------------------------------------------
// frmToExcel

frmToExcel::frmToExcel(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("frmToExcel"));
  setWindowTitle(QString());
  auto* top = new QVBoxLayout(this);
  auto* form = new QGridLayout;
  top->addLayout(form);
  Text1[0] = Controls::named<QLineEdit>(this, QStringLiteral("Text1_0"));
  Text1[1] = Controls::named<QLineEdit>(this, QStringLiteral("Text1_1"));
  Text1[2] = Controls::named<QLineEdit>(this, QStringLiteral("Text1_2"));
  Command3 = Controls::button(this, QStringLiteral("Command3"), QStringLiteral("..."));
  Command3->setFixedWidth(twips::toPx(400));
  form->addWidget(new QLabel(QStringLiteral("Excel文件路径和名称"), this), 0, 0);
  form->addWidget(Text1[0], 0, 1);
  form->addWidget(Command3, 0, 2);
  form->addWidget(new QLabel(QStringLiteral("文档标题"), this), 1, 0);
  form->addWidget(Text1[1], 1, 1, 1, 2);
  form->addWidget(new QLabel(QStringLiteral("工作表名称"), this), 2, 0);
  form->addWidget(Text1[2], 2, 1, 1, 2);
  Grid1 = chooser(this);
  top->addWidget(Grid1);
  Check1 = new QCheckBox(QStringLiteral("输出时启动Microsoft Excel程序"), this);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setChecked(true);
  top->addWidget(Check1);
  auto* buttons = new QHBoxLayout;
  Command1 = Controls::button(this, QStringLiteral("Command1"), QStringLiteral("确定"));
  Command2 = Controls::button(this, QStringLiteral("Command2"), QStringLiteral("退出"));
  buttons->addStretch();
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  top->addLayout(buttons);
  StatusBar1 = new QLabel(QStringLiteral("提示: 打“√”表示要输出的列，双击可取消选择。"), this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFrameShape(QFrame::StyledPanel);
  top->addWidget(StatusBar1);
  setFixedSize(twips::toPx(7200), twips::toPx(4800));
  CenterInMdi(this);

  wireChooser(Grid1, this);
  connect(Command1, &QPushButton::clicked, this, [this] { 确定(); });
  connect(Command2, &QPushButton::clicked, this, &QWidget::close);
  connect(Command3, &QPushButton::clicked, this, [this] { 浏览(); });
}

void frmToExcel::Config(FlexGrid* MGrid, const QString& TableName, const QString& Title) {
  Grid = MGrid;
  if (MGrid) {
    const int cols = MGrid->Cols();
    Grid1->setCols(cols);
    Grid1->setRows(2);
    for (int c = 0; c < cols; ++c) {
      Grid1->setTextMatrix(0, c, MGrid->TextMatrix(0, c));
      Grid1->setFixedAlignment(c, MGrid->FixedAlignment(c));
      Grid1->setTextMatrix(1, c, kMark);
    }
    if (headerRowCount(MGrid) == 2)
      for (int c = 0; c < cols; ++c) {
        const QString group = MGrid->TextMatrix(0, c), sub = MGrid->TextMatrix(1, c);
        if (group.trimmed() != sub.trimmed())
          Grid1->setTextMatrix(0, c, group + QLatin1Char('(') + sub + QLatin1Char(')'));
      }
    AutoFitColumns(Grid1, this);
    // columns without a header (keys) are neither shown nor exported
    for (int c = 0; c < cols; ++c)
      if (Grid1->TextMatrix(0, c).isEmpty()) {
        Grid1->setColWidth(c, 0);
        Grid1->setTextMatrix(1, c, QString());
      }
  }
  Text1[1]->setText(Title);
  Text1[2]->setText(TableName);
}

bool frmToExcel::To_Execl(FlexGrid* grid, const QString& Caption, const QString& ExName) {
  lastError_.clear();
  const QString path = workbookPath(Text1[0]);
  if (path.isEmpty()) {
    Prompt::show(QStringLiteral("请确定输出的文件名"));
    return false;
  }
  GridExportRequest q;
  q.path = path;
  q.sheetName = ExName;
  q.title = Caption;
  q.subtitle = tag_;
  q.printDate = QDate::currentDate();
  q.grid = grid;
  q.headerRows = headerRowCount(grid);
  if (grid)
    for (int i = 0; i < grid->Cols(); ++i)
      if (i < Grid1->Cols() && !Grid1->TextMatrix(1, i).isEmpty()) q.columns.push_back(i);
  bool ok;
  {
    WaitCursor wait;
    ok = writeGridExport(q, &lastError_);
  }
  if (ok && Check1->isChecked()) Shell::openFile(path);
  return ok;
}

void frmToExcel::确定() {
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
  Prompt::show(QStringLiteral("输出到Execl失败: ") + lastError_, Prompt::Icon::Information);
}

void frmToExcel::浏览() {
  const QString name = FileDialogs::getOpenFileName(this, QString(), ProgramFolder::path(), kFilter);
  if (!name.isEmpty()) Text1[0]->setText(QDir::toNativeSeparators(name));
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
    w->setTag(request.subtitle);
    w->exec();
  };
}

// ---------------------------------------------------------------------------------------------
// frm输出到Excel文件

FrmGridToExcelFile::FrmGridToExcelFile(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm输出到Excel文件"));
  setWindowTitle(QStringLiteral("输出到Excel文件"));
  auto* top = new QVBoxLayout(this);
  auto* form = new QGridLayout;
  top->addLayout(form);
  for (int i = 0; i < 4; ++i) Text1[i] = Controls::named<QLineEdit>(this, QStringLiteral("Text1_%1").arg(i));
  Command3 = Controls::button(this, QStringLiteral("Command3"), QString());
  Command3->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  form->addWidget(new QLabel(QStringLiteral("Excel文件路径/文件名"), this), 0, 0);
  form->addWidget(Text1[0], 0, 1);
  form->addWidget(Command3, 0, 2);
  form->addWidget(new QLabel(QStringLiteral("主标题"), this), 1, 0);
  form->addWidget(Text1[1], 1, 1, 1, 2);
  form->addWidget(new QLabel(QStringLiteral("Excel表名"), this), 2, 0);
  form->addWidget(Text1[2], 2, 1, 1, 2);
  form->addWidget(new QLabel(QStringLiteral("标题2"), this), 3, 0);
  form->addWidget(Text1[3], 3, 1, 1, 2);
  Grid1 = chooser(this);
  top->addWidget(Grid1);
  Check1 = new QCheckBox(QStringLiteral("启动Excel"), this);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setChecked(true);
  top->addWidget(Check1);
  auto* buttons = new QHBoxLayout;
  Command1 = Controls::button(this, QStringLiteral("Command1"), QStringLiteral("输出"));
  Command2 = Controls::button(this, QStringLiteral("Command2"), QStringLiteral("取消"));
  buttons->addStretch();
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  top->addLayout(buttons);
  const QDateTime now = QDateTime::currentDateTime();
  StatusBar1 = new QLabel(QLocale().toString(now.date(), QLocale::ShortFormat) + QStringLiteral("    ") +
                              now.time().toString(QStringLiteral("HH:mm")),
                          this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFrameShape(QFrame::StyledPanel);
  StatusBar1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  top->addWidget(StatusBar1);

  wireChooser(Grid1, this);
  connect(Command1, &QPushButton::clicked, this, [this] { 输出(); });
  connect(Command2, &QPushButton::clicked, this, &QWidget::close);
  connect(Command3, &QPushButton::clicked, this, [this] { 浏览(); });
}

bool FrmGridToExcelFile::To_Execl(FlexGrid* grid, const QString& Caption, const QString& ExName) {
  lastError_.clear();
  const QString path = workbookPath(Text1[0]);
  if (path.isEmpty()) {
    Prompt::show(QStringLiteral("请确定输出的文件名"));
    return false;
  }
  PlainGridExportRequest q;
  q.path = path;
  q.sheetName = ExName;
  q.title = Caption;
  q.title2 = Text1[3]->text();
  q.grid = grid;
  if (tag_ == QStringLiteral("维修养护项目设置")) {
    q.appendToColumn = 1;
    q.appendText = kCode255;
  }
  bool ok;
  {
    WaitCursor wait;
    ok = writePlainGridExport(q, &lastError_);
  }
  if (ok && Check1->isChecked()) Shell::openFile(path);
  return ok;
}

void FrmGridToExcelFile::输出() {
  const bool noPath = Text1[0]->text().trimmed().isEmpty();
  if (To_Execl(Grid, Text1[1]->text(), Text1[2]->text())) {
    close();
    return;
  }
  if (!noPath) Prompt::show(QStringLiteral("输出到Execl失败"));
}

void FrmGridToExcelFile::浏览() {
  const QString name = FileDialogs::getOpenFileName(this, QString(), ProgramFolder::path(), kFilter);
  if (!name.isEmpty()) Text1[0]->setText(QDir::toNativeSeparators(name));
}
