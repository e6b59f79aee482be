#pragma once
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "bills/bill_export_rows.h"
#include "bills/print_export_store.h"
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

// Column indexes of the batch grid MSFlexGrid1: five rows per invoice, 序 its number; the
// payer and the bill are pictures drawn over the first row of each block.
namespace BatchCol {
enum : int { 序 = 0, 开票信息 = 1, 项目 = 2, 金额 = 3, 备注 = 4, 票据信息 = 5 };
}

// frm打印文件导出, caption "打印文件导出": bills printed by the tax bureau's program. Single mode:
// one invoice typed here; batch mode: BillExportRows in the grid MSFlexGrid1. The
// window exports the print file, then records the bill used (Picture6), voids misprints and
// hands the result back to its opener.
class FrmPrintExport : public QDialog {
  Q_OBJECT

 public:
  explicit FrmPrintExport(QWidget* parent = nullptr);

  // The batch: invoice n is BillExportRows[n - 1]. The window edits it in place, so that the
  // payer and bill editors change what the completion writes.
  std::vector<Openers::BillExportRow> BillExportRows;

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
  // 0 模板文件路径及文件名, 1 导出文件保存文件夹, 2 输入打印完成的票据编号, 3 the invoice date
  // (beside "开票日期"), 4 票据打印完成处理, 5 票据簿, 6 票据, 7 票据张数：
  std::array<QLabel*, 8> Label1{};
  QLineEdit* Text3 = nullptr;              // "开票项目": tax item, picked from List2
  QLineEdit* Text4 = nullptr;              // "发票种类": invoice kind, picked from List1
  std::array<QRadioButton*, 2> Option1{};  // "单位", "个人": the payer's kind
  QLineEdit *Text5 = nullptr,              // "付款方手机号码"
      *Text6 = nullptr,                    // "付款方名称"
          *Text7 = nullptr,                // "付款方证件号码": the kind, picked from List3
              *Text8 = nullptr;            // the payer's ID number beside it
  QLineEdit *Text9 = nullptr,              // "收款方名称"
      *Text10 = nullptr,                   // "收款方证件号码"
          *Text11 = nullptr;               // "主管税务机关"
  // "发票明细", five lines: 0-4 "开票项目说明", 5-9 "金额", 10-14 "备注"
  std::array<QLineEdit*, 15> Text12{};
  QLineEdit *Text13 = nullptr,              // "附注"
      *Text14 = nullptr;                    // "合计金额(元)"
  QToolButton *Picture3 = nullptr,          // drops List1 under Text4
      *Picture4 = nullptr,                  // drops List2 under Text3
          *Picture5 = nullptr;              // drops List3 under Text7
  QListWidget *List1 = nullptr,             // the invoice kinds
      *List2 = nullptr,                     // the tax items
          *List3 = nullptr,                 // the ID kinds (Tag: "pcl" when it fills Text15(3), else it fills Text7)
              *List4 = nullptr,             // the bills of the book in Combo1
                  *List5 = nullptr,         // the payer kinds, for Text15(0)
                      *List6 = nullptr;     // the bills of a book, for Text17(0)
  QWidget* singleArea = nullptr;            // the single invoice's fields
  QFrame* Picture7 = nullptr;               // the batch, over singleArea
  FlexGrid* MSFlexGrid1 = nullptr;          // the batch's invoices, columns BatchCol
  QFrame* Picture2 = nullptr;               // the settings panel
  std::array<QLineEdit*, 2> Text1{};        // "模板文件路径及文件名", "导出文件保存文件夹"
  QPushButton *Command6 = nullptr,          // "浏览" (the template)
      *Command3 = nullptr,                  // "浏览" (the export folder)
          *Command7 = nullptr,              // "保存"
              *Command2 = nullptr;          // "取消"
  QFrame* Picture6 = nullptr;               // "票据打印完成处理": the completion panel
  QComboBox* Combo1 = nullptr;              // "票据簿"
  QLineEdit* Text16 = nullptr;              // "票据": the bill chosen from List4
  QLineEdit* Text2 = nullptr;               // "输入打印完成的票据编号"
  QPushButton *Command11 = nullptr,         // "▼": drops List4
      *Command12 = nullptr,                 // "票据作废"
          *Command10 = nullptr;             // "确定"
  QPushButton *Command8 = nullptr,          // "设置"
      *Command4 = nullptr,                  // "生成导出文件"
          *Command5 = nullptr,              // "浏览导出文件"
              *Command1 = nullptr,          // "处理结束"
                  *Command13 = nullptr,     // "批打印票据完成"
                      *Command9 = nullptr;  // "取消打印"
  QFrame* Picture8 = nullptr;               // payer editor (Tag: the number of the batch invoice it edits)
  QFrame* Picture11 = nullptr;              // bill editor (Tag: the number of the batch invoice it edits)
  std::array<QLabel*, 4> Label2{};          // the payer editor's "付款方式", "手机", "付款方", "证件"
  std::array<QLabel*, 2> Label3{};          // the bill editor's "实际票据编号：", "票据编号："
  // the payer editor: 0 付款方类型 (from List5), 1 手机号码, 2 名称, 3 证件类型 (from List3), 4 证件号码
  std::array<QLineEdit*, 5> Text15{};
  // the bill editor: 0 票据编号 (from List6; Tag: the bill's id), 1 实际票据编号
  std::array<QLineEdit*, 2> Text17{};
  // 0 "保存", 1 "关闭", 2 drops List5, 3 drops List3 (payer editor); 4 drops List6, 5 "保存",
  // 6 "关闭" (bill editor)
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
  // The bills the batch completion marked issued: the window's own. A press after a failed file
  // delete finds them; a new assignment or a typed actual number changes them in the next
  // completion's transaction.
  PrintExportStore::Marked marked_;
  bool asMarked() const;
};
using Frm打印文件导出 = FrmPrintExport;

// Openers::PrintExportOpen: the window shown application-modal over its opener.
void openPrintExport(const Openers::PrintExportRequest& request);
