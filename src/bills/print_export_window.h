#pragma once
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <array>
#include <functional>
#include <map>

#include "bills/bill_export_rows.h"
#include "common/print_export_request.h"

class FlexGrid;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

// frm打印文件导出, caption "打印文件导出": bills printed by the tax bureau's program. Single mode:
// one invoice typed here; batch mode: Openers::BillExportRows in the grid MSFlexGrid1. The
// window exports the print file, then records the bill used (Picture6), voids misprints and
// hands the result back to its opener.
class FrmPrintExport : public QDialog {
  Q_OBJECT

 public:
  explicit FrmPrintExport(QWidget* parent = nullptr);

  // PrintExportOpen: takes the opener's values (the batch into BillExportRows), loads and, in
  // batch mode, builds the grid.
  void start(const Openers::PrintExportRequest& request);
  // Our own activation: in batch mode the grid is built anew from the records.
  void activated();

  bool batchMode() const { return !picture7Tag_.isEmpty(); }
  // While the engine makes the export file: the window paints but takes no input and stays open.
  bool exporting() const { return exporting_; }
  QString picture7Tag() const { return picture7Tag_; }

  // Settings file 票据模板文件.ini in the program folder.
  static QString settingsPath();
  void readSettings();
  bool writeSettings();

  // Checks and export (the export file is 导出文件路径).
  BillExport::SingleInvoice singleInvoice() const;
  std::vector<BillExport::GridLine> gridRows() const;
  bool 数据合法性检查();
  bool P数据合法性检查();
  bool 导出文件();

  // Completion panel
  void 票据簿列表();
  void 单张未用票据列表();
  void 未用票据列表();
  bool 票据冲突(qint64 id, int invoice) const;

  // The editors and their pictures
  void DataToPicture8(int n);
  void DataToPicture11(int n);
  void PrintTopicture10();
  void PrintTopicture12();
  void gridClick(int row, int col);
  // The picture shown in a grid cell (the block's first row), null when none.
  QPixmap cellPicture(int row, int col) const;

  QString 票据类型编号, 票据类型名称;
  QString 导出文件路径;
  int 分配起始行 = 1;

  // controls (objectNames as the member names, arrays as Name_i)
  std::array<QLabel*, 8> Label1{};
  QLineEdit* Text3 = nullptr;  // tax item
  QLineEdit* Text4 = nullptr;  // invoice kind
  std::array<QRadioButton*, 2> Option1{};
  QLineEdit *Text5 = nullptr, *Text6 = nullptr, *Text7 = nullptr, *Text8 = nullptr;
  QLineEdit *Text9 = nullptr, *Text10 = nullptr, *Text11 = nullptr;
  std::array<QLineEdit*, 15> Text12{};
  QLineEdit *Text13 = nullptr, *Text14 = nullptr;
  QToolButton *Picture3 = nullptr, *Picture4 = nullptr, *Picture5 = nullptr;
  QListWidget *List1 = nullptr, *List2 = nullptr, *List3 = nullptr, *List4 = nullptr, *List5 = nullptr,
              *List6 = nullptr;
  QWidget* singleArea = nullptr;
  QFrame* Picture7 = nullptr;
  FlexGrid* MSFlexGrid1 = nullptr;
  QFrame* Picture2 = nullptr;
  std::array<QLineEdit*, 2> Text1{};
  QPushButton *Command6 = nullptr, *Command3 = nullptr, *Command7 = nullptr, *Command2 = nullptr;
  QFrame* Picture6 = nullptr;
  QComboBox* Combo1 = nullptr;
  QLineEdit* Text16 = nullptr;
  QLineEdit* Text2 = nullptr;
  QPushButton *Command11 = nullptr, *Command12 = nullptr, *Command10 = nullptr;
  QPushButton *Command8 = nullptr, *Command4 = nullptr, *Command5 = nullptr, *Command1 = nullptr,
              *Command13 = nullptr, *Command9 = nullptr;
  QFrame* Picture8 = nullptr;   // payer editor
  QFrame* Picture11 = nullptr;  // bill editor
  std::array<QLabel*, 4> Label2{};
  std::array<QLabel*, 2> Label3{};
  std::array<QLineEdit*, 5> Text15{};
  std::array<QLineEdit*, 2> Text17{};
  std::array<QToolButton*, 7> Picture9{};
  QPixmap Picture10, Picture12;  // drawing surfaces of the two panels

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();
  void buildSingleArea();
  void buildBatch();
  void buildPanels();
  void hidePickLists();
  void togglePickList(QListWidget* list, QWidget* below, const QString& tag = QString());
  void placeBelow(QWidget* list, QWidget* box, int gapTwips);
  void exportClicked();
  void chooseBook();
  void chooseBill();
  void voidClicked();
  void completeClicked();
  void completeSingle();
  void assignNumbers();
  void batchComplete();
  void buildGrid();
  void setCellPicture(int row, int col, const QPixmap& picture);
  void payerSave();
  void billListToggle();
  void billListClicked();
  void billSave();
  bool handsBack() const;
  void handBack(const QString& text);

  QString tag_;
  QString picture7Tag_;
  bool exporting_ = false;
  std::function<void(const Openers::BillPrintHandback&)> handBack_;
  std::map<std::pair<int, int>, QPixmap> pictures_;
};
using Frm打印文件导出 = FrmPrintExport;

// Openers::PrintExportOpen: the window shown application-modal over its opener.
void openPrintExport(const Openers::PrintExportRequest& request);
