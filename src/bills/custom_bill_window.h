#pragma once
#include <QDialog>
#include <QWidget>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "bills/custom_bill_layout.h"
#include "bills/custom_bill_statements.h"
#include "common/exchange_bill_openers.h"
#include "common/receipts_openers.h"

class PrintPage;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QWidget;

// The sheet Picture2: white paper to scale, its ruled lines drawn here, texts and boxes as children.
class CustomBillSheet : public QWidget {
 public:
  explicit CustomBillSheet(QWidget* parent);
  std::vector<BillLayoutLine> lines;
  double pxPerMm = 1;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The custom bill print window "自定义票据打印": a layout of the database shown to scale, filled
// by a data gatherer (the receipt's in mode "前台收款"), numbered from a bill book (managed layout)
// or from its own series (the department's layout), recorded, printed and handed back.
//
// A gatherer fills the window through the public part below: 初始化 loads the layout, billData
// takes the header values and the item rows, 填写项目行 and setSingleField fill the boxes.
class FrmCustomBillPrint : public QDialog {
 public:
  explicit FrmCustomBillPrint(QWidget* parent = nullptr);
  ~FrmCustomBillPrint() override;

  // The custom half of BillPrintOpen: fills the one instance from the request and shows it modally.
  static void open(const Openers::BillPrintRequest& request);
  // What the opener sets before the show: the mode, and for a managed type panel 6 with
  // Command4 shown and enabled and Command1 disabled.
  void prepare(const Openers::BillPrintRequest& request);
  // The same for a bill another module hands over: the mode, the tags of Picture1 (the source row
  // of a bill exchange) and Picture3 (the layout of a decoration bill), and panel 6 for a
  // bill-book layout.
  void prepare(const Openers::CustomBillSourceRequest& request);

  // The printer a print goes to until one is chosen with 选择打印机 (the name is empty then: the
  // default printer); nullptr when there is none. Tests print to PDF.
  static inline std::function<std::unique_ptr<PrintPage>(const QString& printerName)> printerFor;
  // The measure of the summary's width test and line pitch: mm in the sheet's own font.
  double sheetTextWidth(const QString& text) const;
  double sheetTextHeight(const QString& text) const;

  // --- the mode and the gatherers ------------------------------------------------------------
  QString tag() const { return tag_; }
  void setTag(const QString& mode) { tag_ = mode; }
  // The answer after a good print ("book,number"), "" when the window is left without one.
  std::function<void(const QString& answer)> handBack;
  // A gatherer of another mode, run on activation instead of 获取前台收款数据.
  std::function<void(FrmCustomBillPrint& window)> gather;

  // --- public procedures -------------------------------------------------------------------
  // Loads the layout named PJLB: false when none is found (or the query failed: error box);
  // then nothing of the window has changed.
  bool 初始化(const QString& PJLB);
  // The receipt window's values (taken from it when 票据打印 was pressed) into billData and boxes.
  void 获取前台收款数据();
  void 票据簿列表();
  void 未用票据列表();
  // Voids the bill chosen in Combo2; reconnects on a lost connection (three attempts, then the
  // program ends). false when nothing was voided.
  bool 票据作废();
  // Prints the filled layout once on `page` (ends the document); false when the job failed.
  bool 票据打印(PrintPage& page);

  // --- filling (gatherers) -------------------------------------------------------------------
  CustomBillData billData;
  // The receipt's values as handed over by 票据打印.
  Openers::BillPrintRequest request;
  // The bill another module handed over.
  Openers::CustomBillSourceRequest sourceRequest;
  // Fills the boxes of item row r from billData.Items[r]; false when no 项目 box shows row r: the
  // message is shown and the layout refused.
  bool 填写项目行(int r);
  // Sets the text of every single field with this key.
  void setSingleField(const QString& key, const QString& text, bool rightAligned = false);
  // The item row each box of one array shows (its stored row read whole; 0 for none), in the
  // layout's order.
  std::vector<int> itemRows(BillFieldGroup group) const;
  // Sets the text of every box of the array that shows item row `row`.
  void setItemField(BillFieldGroup group, int row, const QString& text);
  // The boxes of one array, element 1 first, in the layout's order.
  std::vector<QLineEdit*> boxes(BillFieldGroup group) const;
  // The loaded layout with every field's current box text.
  CustomBillLayout currentLayout() const;
  bool layoutLoaded() const { return loaded_; }
  bool layoutRefused() const { return refused_; }
  void refuseLayout();

  // --- handlers --------------------------------------------------------------------------------
  void activated();
  void Command1_Click();  // 打印 / 重新打印
  void Command2_Click();  // 退出
  void Command3_Click();  // 选择打印机
  void Command4_Click();  // 票据选择
  void Command5_Click();  // 确定
  void Command6_Click();  // 作废票据
  void Combo1_Click();
  void Combo2_Click();
  void Picture1_Resize();
  void scrolled();

  // --- controls ----------------------------------------------------------------------------
  // No control keeps a Tag; the layout's field boxes keep their key (single) or row (arrays).
  QWidget* Picture1 = nullptr;          // the preview pane, the sheet's viewport (mm)
  CustomBillSheet* Picture2 = nullptr;  // the bill sheet, to scale: lines, fixed texts, field boxes
  QScrollBar* HScroll1 = nullptr;       // scrolls the sheet across
  QScrollBar* VScroll1 = nullptr;       // scrolls the sheet up and down
  QFrame* Picture3 = nullptr;           // the bottom bar
  QPushButton* Command1 = nullptr;      // "打印", "重新打印" after a self-numbered bill came out bad
  QPushButton* Command2 = nullptr;      // "退出"
  QPushButton* Command3 = nullptr;      // "选择打印机"
  QPushButton* Command4 = nullptr;      // "票据选择": the bill selection panel (bill-book types)
  QPushButton* Command5 = nullptr;      // "确定": the bill chosen in Combo2
  QPushButton* Command6 = nullptr;      // "作废票据": voids the bill chosen in Combo2
  QLabel* Label2 = nullptr;             // "所选打印机：" / "选择打印机：" and the printer's name
  QFrame* Picture4 = nullptr;           // the bill selection panel, "请选择票据编号"
  QComboBox* Combo1 = nullptr;          // "票据簿编号": 入库单编号, a blank and the layout name
  QComboBox* Combo2 = nullptr;          // "票据编号": 票据编号 (item data: 票据.ID)
  QStatusBar* StatusBar1 = nullptr;     // the status bar holding Panel
  // Panels 1..8 (0 unused): "部门", empty, "岗位", empty, wide, the bill type text, date, time
  std::array<QLabel*, 9> Panel{};

  // The sheet's pixels per millimetre.
  double pxPerMm() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  void buildControls();
  void placeCanvas();
  CustomBillDb::BillRecord record() const;
  bool 首次打印写入();
  bool leave();
  void showSelectionPanel();

  QString tag_;
  QString printerName_;
  std::unique_ptr<PrintPage> chosenPrinter_;  // chosen with 选择打印机, kept with its settings
  CustomBillLayout layout_;
  std::vector<QLineEdit*> boxes_;  // parallel to layout_.fields
  std::vector<QWidget*> labels_;   // parallel to layout_.texts
  std::set<qint64> filledIds_;     // the bills of a book this window filled
  bool loaded_ = false;
  bool refused_ = false;
  bool closing_ = false;
  bool printedGood_ = false;
};
using frm自定义票据打印 = FrmCustomBillPrint;
