#pragma once
#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "common/workbook.h"

class FlexGrid;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// A grid whose first data row is a second header row (group headers in row 0, their
// sub-headers in row 1) says so with this property set to 2 on the grid.
inline constexpr char kHeaderRowsProperty[] = "HeaderRows";
// The grid's header rows: 2 as the property says, else its fixed rows.
int headerRowCount(const FlexGrid* grid);

// "A1"-style address of the zero-based column C and the row J; empty from column 156 on.
QString RangeNom(int C, int J);

// The merges of a two-row header (sheet rows 4 and 5, zero-based rows 3 and 4): a run of equal
// group headers becomes one cell over its columns (the repeats emptied); a column whose two
// texts are equal becomes one cell two rows high (the second emptied). A column inside a run
// is never merged downwards as well. `top` and `bottom` are changed accordingly.
std::vector<xlsx::Range> headerMerges(QStringList& top, QStringList& bottom, int firstRow = 3);

// One export of a grid into a workbook sheet with the title block of frmToExcel.
struct GridExportRequest {
  QString path;
  QString sheetName;
  QString title;     // A1
  QString subtitle;  // A2
  QDate printDate;   // A3 "打印日期：yyyy年MM月dd日"
  const FlexGrid* grid = nullptr;
  std::vector<int> columns;  // the source columns to write, left to right
  int headerRows = 1;
};
// Writes it; false and the reason when the workbook was not saved (the file is then unchanged).
bool writeGridExport(const GridExportRequest& request, QString* error);

// The second export (frm输出到Excel文件): every column, the cells' italics and background
// colours, two title lines, fitted widths, no number formats and no header merges.
struct PlainGridExportRequest {
  QString path;
  QString sheetName;
  QString title;   // A1
  QString title2;  // A2
  const FlexGrid* grid = nullptr;
  int appendToColumn = -1;  // a column whose every text gets `appendText`
  QString appendText;
};
bool writePlainGridExport(const PlainGridExportRequest& request, QString* error);

// The character the maintenance-item setup appends to its second column: byte 255 of the
// desktops' code page 936 as Windows reads it.
inline const QString kCode255 = QString(QChar(0xF8F5));

// What the two export windows share: the grid to export, the column chooser Grid1 (a click marks
// a column "√", a double click clears it), the buttons and the status line, laid out alike; the
// window's own export runs through exportTo.
class GridExportWindow : public QDialog {
 public:
  // The reason the last export failed.
  QString lastError() const { return lastError_; }
  // frmToExcel: the subtitle; frm输出到Excel文件: "维修养护项目设置" appends a mark to column 1.
  QString tag() const { return tag_; }
  void setTag(const QString& t) { tag_ = t; }

  QPointer<FlexGrid> Grid;          // the grid exported
  FlexGrid* Grid1 = nullptr;        // the column chooser: row 0 the headers, row 1 the marks "√"
  QCheckBox* Check1 = nullptr;      // "输出时启动Microsoft Excel程序" / "启动Excel": open the workbook
  QPushButton* Command1 = nullptr;  // "确定" / "输出": the export
  QPushButton* Command2 = nullptr;  // "退出" / "取消"
  QPushButton* Command3 = nullptr;  // "..." / a folder icon: browse for the workbook
  QLabel* StatusBar1 = nullptr;     // the hint / the date and time

  // Chooses the workbook into Text1(0) with the file dialog.
  void 浏览();

 protected:
  struct Captions {
    QStringList labels;  // one per box, the first box the path
    QString browse, start, ok, cancel;
  };
  GridExportWindow(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}
  // Builds the boxes (named Text1_i) under their labels, the first with Command3 beside it, the
  // chooser, Check1 (ticked) and the two buttons; Command2 closes, Command3 browses, Command1
  // runs `run`. The status line is the window's, added with addStatusLine.
  QVBoxLayout* build(QLineEdit** boxes, const Captions& captions, std::function<void()> run);
  void addStatusLine(QVBoxLayout* top, QLabel* line);
  // The path of Text1(0) (a name without extension gets ".xlsx"), asked for when empty; `write`
  // under the hourglass, the workbook opened after when Check1 is ticked. False when nothing was
  // written (lastError says why when `write` failed).
  bool exportTo(const std::function<bool(const QString& path, QString* error)>& write);

  QString tag_;
  QString lastError_;

 private:
  QLineEdit* pathBox_ = nullptr;
};

// The grid export window frmToExcel. Openers call Config and show it modeless, or fill Grid1,
// Grid and the fields themselves and show it modally.
class FrmGridToExcel : public GridExportWindow {
  Q_OBJECT

 public:
  explicit FrmGridToExcel(QWidget* parent = nullptr);

  // Fills the column chooser from the grid, marks every column that has a header; sets the
  // title and sheet-name fields.
  void Config(FlexGrid* MGrid, const QString& TableName, const QString& Title);
  // Writes the marked columns of Grid into the sheet ExName of the workbook in Text1(0).
  bool To_Execl(FlexGrid* grid, const QString& Caption, const QString& ExName);

  // "Excel文件路径和名称", "文档标题", "工作表名称"
  QLineEdit* Text1[3] = {nullptr, nullptr, nullptr};

  void 确定();
};
using frmToExcel = FrmGridToExcel;  // the system's name of the window

// The second export window (frm输出到Excel文件).
class FrmGridToExcelFile : public GridExportWindow {
  Q_OBJECT

 public:
  explicit FrmGridToExcelFile(QWidget* parent = nullptr);

  bool To_Execl(FlexGrid* grid, const QString& Caption, const QString& ExName);

  // "Excel文件路径/文件名", "主标题", "Excel表名", "标题2"
  QLineEdit* Text1[4] = {nullptr, nullptr, nullptr, nullptr};

  void 输出();
};
using frm输出到Excel文件 = FrmGridToExcelFile;

// The opener of frmToExcel (Openers::GridExportOpen): Config, then shown modeless.
void registerGridExportWindow();
