#pragma once
#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

#include "common/workbook.h"

class FlexGrid;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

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

// The grid export window frmToExcel. Openers call Config and show it modeless, or fill Grid1,
// Grid and the fields themselves and show it modally.
class frmToExcel : public QDialog {
  Q_OBJECT

 public:
  explicit frmToExcel(QWidget* parent = nullptr);

  // Fills the column chooser from the grid, marks every column that has a header; sets the
  // title and sheet-name fields.
  void Config(FlexGrid* MGrid, const QString& TableName, const QString& Title);
  // Writes the marked columns of Grid into the sheet ExName of the workbook in Text1(0).
  bool To_Execl(FlexGrid* grid, const QString& Caption, const QString& ExName);
  // The reason the last To_Execl failed.
  QString lastError() const { return lastError_; }

  // The subtitle (the window's tag).
  QString tag() const { return tag_; }
  void setTag(const QString& t) { tag_ = t; }

  QPointer<FlexGrid> Grid;
  FlexGrid* Grid1 = nullptr;                          // row 0 headers, row 1 marks "√"
  QLineEdit* Text1[3] = {nullptr, nullptr, nullptr};  // path, title, sheet name
  QCheckBox* Check1 = nullptr;                        // "输出时启动Microsoft Excel程序"
  QPushButton* Command1 = nullptr;                    // "确定"
  QPushButton* Command2 = nullptr;                    // "退出"
  QPushButton* Command3 = nullptr;                    // browse
  QLabel* StatusBar1 = nullptr;                       // status line

  void 确定();
  void 浏览();

 private:
  void markCurrent();
  void unmarkCurrent();
  QString tag_;
  QString lastError_;
};

// The second export window (frm输出到Excel文件).
class FrmGridToExcelFile : public QDialog {
  Q_OBJECT

 public:
  explicit FrmGridToExcelFile(QWidget* parent = nullptr);

  bool To_Execl(FlexGrid* grid, const QString& Caption, const QString& ExName);
  QString lastError() const { return lastError_; }
  QString tag() const { return tag_; }
  void setTag(const QString& t) { tag_ = t; }

  QPointer<FlexGrid> Grid;
  FlexGrid* Grid1 = nullptr;                                   // the columns to export
  QLineEdit* Text1[4] = {nullptr, nullptr, nullptr, nullptr};  // path, main title, sheet, title 2
  QCheckBox* Check1 = nullptr;                                 // "启动Excel"
  QPushButton* Command1 = nullptr;                             // "输出"
  QPushButton* Command2 = nullptr;                             // "取消"
  QPushButton* Command3 = nullptr;                             // browse
  QLabel* StatusBar1 = nullptr;                                // status line

  void 输出();
  void 浏览();

 private:
  QString tag_;
  QString lastError_;
};
using frm输出到Excel文件 = FrmGridToExcelFile;

// The opener of frmToExcel (Openers::GridExportOpen): Config, then shown modeless.
void registerGridExportWindow();
