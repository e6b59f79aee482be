#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

#include "common/openers.h"
#include "common/receipts_openers.h"
#include "core/receipt_rules.h"
#include "common/unknown_saves.h"
#include "receipts/issued_booking.h"
#include "receipts/outstanding.h"
#include "receipts/receipt_draft.h"
#include "receipts/receipt_statements.h"

class FlexGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

// Column indexes of the plan grid MSFlexGrid1.
namespace PlanCol {
enum : int { 序 = 0, 选择 = 1, 收款日期 = 2, 计划金额 = 3, 已收金额 = 4, 余额 = 5, 本次收款 = 6, 空 = 7, Count = 8 };
}

// The receipt window "合同收款": one receipt against a receipt contract's receivable plan, with its
// charge items and VAT, its bill, and the receipt records. One instance (Forms::get), modal over
// the contract list. Its controls are its own and carry the system's names (objectName "Text3_0"
// for Text3(0)); the bill windows, the VAT finishing and the electronic invoice take the receipt as
// values (draft(), common/receipts_openers.h).
class FrmReceiptEntry : public QDialog {
 public:
  explicit FrmReceiptEntry(QWidget* parent = nullptr);
  ~FrmReceiptEntry() override;

  // ReceiptEntryOpen: fills the one instance and shows it modally.
  static void open(const Openers::ReceiptEntryRequest& request);
  // What the opener sets: the contract number (tag of Text3(0)), its name and its department.
  // Loads the window first when it has not loaded yet.
  void prepare(const Openers::ReceiptEntryRequest& request);

  // Our own activation: the first show, and each time a modal window this window opened has
  // closed, once the handler that opened it has done its part. Reloads offices, charge items,
  // payer and plan, and empties 合计收款. `keepEntry` (a print window closed without a bill):
  // the office, payer, ticks, amounts and invoice panel the clerk entered stand again on the
  // reloaded plan, unless a ticked instalment changed meanwhile (then said, and dropped).
  void activated(bool keepEntry = false);
  int activationCount() const { return activations_; }

  // --- public procedures ----------------------------------------------------------------
  void 收款计划刷新();
  void 收费项目设置刷新();
  // The item's rate as a fraction (0 on a miss); sets the codes of CurrentItemTax (cleared on a
  // miss) but not its rate, which the caller stores.
  Money 查找当前税率(const QString& DH);
  // Recomputes item row `row` from its amount with CurrentItemTax.
  void 增值税计算(int& row);
  // Books the ticked plan rows with an amount against this bill: one receipt record each. Opens
  // no transaction: it runs inside the caller's.
  bool 处理收款计划(const QString& RKD, const QString& PJBH, db::DbError* error = nullptr);
  // The ticked instalments taken out of the plan grid, the rest renumbered; nothing is written.
  void 自定义票据最终处理();
  void 票据本列表();
  void 未用票据列表();
  void 获取电子发票接口设置();
  void 获取扫码支付接口设置();
  // The end of a completed receipt: item grid emptied, editor and tree hidden, 合计收款 empty,
  // totals "0", panel hidden, plan reloaded.
  void 完成收款重置();

  // The documents of this contract that are out (a VAT import document, an electronic-invoice
  // request, an invoice issued but not booked), or what keeps them from being read: shown under
  // the plan with the buttons that resolve them.
  void 在途开票刷新();
  // Refuses (with a box naming the document and what resolves it) a bill for ticked instalments
  // that a document out holds, and every bill while the record cannot be read: true when
  // refused. `vatPrint`: the VAT window may write the same document again for the same
  // instalments.
  bool 在途开票拦截(bool vatPrint = false);

  // The ticked plan rows whose amount is not 0, as bookings.
  std::vector<ReceiptDb::PlanBooking> 勾选收款() const;
  bool isTicked(int planRow) const;
  // The item rows of MSFlexGrid2 (rows 1 to the last).
  std::vector<ReceiptRules::ItemRow> itemRows() const;
  ReceiptRules::ItemRow itemRow(int r) const;
  void setItemRow(int r, const ReceiptRules::ItemRow& row);
  // The bill kind of the selected Combo2 entry (its item data); 0 when none is selected.
  int billKind() const;
  // The login department's code the bills are issued under, and the office code chosen.
  QString officeCode() const;
  QString contractNo() const;
  // The receipt as the controls show it now.
  ReceiptDraft draft() const;
  // "收款确定" on or off: off while an electronic invoice request is out.
  bool confirmEnabled() const;
  void setConfirmEnabled(bool on);

  // The last answer of a print window split at "," (0 book, 1 number, 2 row id).
  QStringList HandbackParts;
  // The electronic-invoice gateway's address, read at load; empty when not set.
  QString EInvoiceUrl;

  // The tick of the plan grid's column 1.
  inline static const QString kTicked = QStringLiteral("√");

  // --- handlers (public so that tests drive them as a user would) ---------------------------
  void MSFlexGrid1_Click();
  void MSFlexGrid1_Scroll();
  void Text2_Enter();
  void Command2_Click();   // 分摊
  void Command5_Click();   // 收款处理
  void Command3_Click();   // 已开票据查询
  void Command22_Click();  // 开票项目设置
  void Command4_Click();   // 关闭
  void Combo3_Click();
  void Image4_Click();
  void Command8_Click();  // "…": the charge-item tree
  void TreeView3_NodeClick(QTreeWidgetItem* node);
  void MSFlexGrid2_Click();
  void Text4_Enter();
  void Combo2_Click();
  void Check6_Click();
  void Combo5_Click();
  void Text10_Enter();
  void Command1_Click();   // 收款确定
  void Command16_Click();  // 票据打印
  void Option2_Click(int index);
  void Combo1_Click();
  void Command26_Click();         // 扫码收款
  void Command19_Click();         // 取消
  void CommandPending_Click();    // 登记已开发票
  void CommandNotIssued_Click();  // 确认未开具
  void CommandKept_Click();       // 处理本机记录

 protected:
  // Every way out: a receipt whose save is still unknown is told first.
  void done(int result) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A receipt whose booking's outcome stayed unknown: looked for again before anything is
  // booked or printed; true when the press may go on. Found and the same as `press` (what the
  // press would write, ReceiptSaves::wrote), the window goes on as after the booking.
  bool 收款待定核对(const QJsonObject& press);
  // The electronic invoice of the receipt shown: true when it was issued and filed, its code and
  // number then in HandbackParts.
  bool issueEInvoice();
  std::unique_ptr<EInvoice::Session> eInvoice_;  // the electronic invoice's road while the window is open
  // The desk's unknown receipts of this contract.
  UnknownSaves::Pending receiptSaves() const;

  // --- controls ---------------------------------------------------------------------------
  // "合同名称" (Tag: the contract's 合同编号), "对应部门" ("code name"), "合计收款" (typed, or Σ 本次收款)
  std::array<QLineEdit*, 3> Text3{};
  QComboBox* Combo3 = nullptr;              // "对应管理处": the department's offices as "code name"
  FlexGrid* MSFlexGrid1 = nullptr;          // the plan grid, columns PlanCol (row data: 合同收款计划表.ID)
  QLineEdit* Text2 = nullptr;               // the editor of a 本次收款 cell, over the plan grid
  QPushButton* Command2 = nullptr;          // "分摊"
  QPushButton* Command5 = nullptr;          // "收款处理": opens the invoice panel
  QPushButton* Command3 = nullptr;          // "已开票据查询"
  QPushButton* Command4 = nullptr;          // "关闭"
  QLabel* LabelPending = nullptr;           // the documents of the contract that are out (a PendingLabel)
  QPushButton* CommandPending = nullptr;    // "登记已开发票": books an issued invoice onto its instalments
  QPushButton* CommandNotIssued = nullptr;  // "确认未开具": a document out declared not issued
  QPushButton* CommandKept = nullptr;       // "处理本机记录": the desk's entries not moved here
  QStatusBar* StatusBar1 = nullptr;         // holds the Panel labels
  // status bar panels 1..5 (0 unused): 2 the login department, 4 the post, 5 the bill kind's hint
  std::array<QLabel*, 6> Panel{};

  QFrame* Picture4 = nullptr;       // the invoice panel "票据详细信息", over the plan grid
  QPushButton* Image4 = nullptr;    // "×": hides the invoice panel
  FlexGrid* MSFlexGrid2 = nullptr;  // the item grid, columns ItemCol (row data: 1 once its item was picked)
  QLineEdit* Text4 = nullptr;       // the editor of an item grid cell
  QPushButton* Command8 = nullptr;  // "…": shows the charge-item tree
  // the charge items by category (node data: "L" and the category, or "X" and the item's code)
  QTreeWidget* TreeView3 = nullptr;
  std::array<QLineEdit*, 5> Text5{};  // "付款人", "税号", "地址", "账号" (bank and account), "备注"
  QComboBox* Combo2 = nullptr;        // "票据类型": bill types and layouts as "code name" (item data: bill kind)
  QComboBox* Combo5 = nullptr;        // "票据簿": the book number, a blank and the type's name
  QComboBox* Combo8 = nullptr;        // "票据": the book's unused numbers (item data: 票据.ID)
  QLineEdit* Text10 = nullptr;        // "定位票据": a bill number to find book and number by
  QCheckBox* Check6 = nullptr;        // "无需打印票据"
  QCheckBox* Check2 = nullptr;        // " 预开票据"
  QDateEdit* DTPicker2 = nullptr;     // "开票日期"
  QComboBox* Combo6 = nullptr;        // "开票人": the login department's staff
  QComboBox* Combo7 = nullptr;        // "收款人": the login department's staff
  QDateEdit* DTPicker1 = nullptr;     // "收款日期"
  QComboBox* Combo1 = nullptr;        // "收款方式" (item data: the method's ID)
  // 1 "合计", 2 "合计收入", 3 "合计税额", 4 "移动电话号码", 5 "邮箱地址" (0 unused)
  std::array<QLineEdit*, 6> Text1{};
  std::array<QRadioButton*, 2> Option2{};  // "电子发票", "纸质发票"
  QPushButton* Command1 = nullptr;         // "收款确定"
  QPushButton* Command16 = nullptr;        // "票据打印" (Tag: the print window's answer, "book,number[,id]")
  QPushButton* Command22 = nullptr;        // "开票项目设置"
  QPushButton* Command26 = nullptr;        // "扫码收款": shows the scan-code panel

  QFrame* Picture7 = nullptr;          // the scan-code panel, over the whole window
  std::array<QLineEdit*, 2> Text12{};  // "条码" (typed by the scanner), "金额" (the bill total)
  QPushButton* Command19 = nullptr;    // "取消": hides the scan-code panel

  QString ScanPayUrl;  // the scan-code gateway's address, read at load; empty when not set
  // The window's rate table and the last lookup.
  std::vector<ReceiptRules::ChargeItemRate> rateTable;
  ReceiptRules::CurrentItemTax CurrentItemTax;

  void buildControls();
  void buildInvoicePanel();
  void buildScanPanel();
  void connectControls();
  void load();
  void 列表初始化();
  void 管理处列表();
  void prepareItemGrid();
  void resetItemGrid(bool withEmptyRow);
  void 合计收款();
  // What the clerk entered that the activation's reload drops.
  struct EntryShown {
    QString office, total;
    std::array<QString, 5> payer;
    bool panel = false;
    struct Ticked {
      qint64 planId = 0;
      QStringList shown;  // 收款日期, 计划金额, 已收金额, 余额 as the grid showed them
      QString amount;     // 本次收款
    };
    std::vector<Ticked> ticked;
  };
  EntryShown entryShown() const;
  QStringList planCells(int row) const;
  // True when every ticked instalment stands as it was and the entry is shown again.
  bool restoreTicks(const EntryShown& kept);
  void openPlanEditor(int row);
  void placeOverCell(QWidget* editor, FlexGrid* grid, int r, int c);
  void placeCommand8();
  void recomputeTotals();
  // False, with the value limits' message naming `field`, for a typed amount the one reading of
  // amounts refuses; an empty box passes.
  static bool storableAmount(const QString& text, const QString& field);

  // receipt roads
  // Refuses (with a box saying why) a document for a receipt that books on no instalment: true
  // when refused. `recordOnly`: the road that records the receipt without printing a document.
  bool 无收款计划拦截(bool recordOnly);
  bool checkAmounts();
  bool checkItemCells();
  void 无打印收款();
  bool bookPrintedBill(const Openers::BillPrintHandback& answer, int kind);
  bool bookVatIssued(const Outstanding::Doc& doc);
  // 登记已开发票 for an issued invoice of this contract, on the plan as it is now: true when
  // booked, or its record ended because it cannot be booked.
  bool 登记已开发票(Outstanding::Doc doc);
  bool bookIssued(const Outstanding::Doc& doc);
  // Ends the record of an issued invoice that is not booked here, `why` its reason; asks which
  // bill it is when its number stands blank in several books.
  bool endOutside(Outstanding::Doc doc, const QString& why);
  // The blank bill an issued VAT invoice without a located bill stands on: the only one, or the
  // one the user names among several; none after a box.
  std::optional<BlankBill> chooseBill(const Outstanding::Doc& doc);
  Openers::BillPrintRequest printRequest(const ReceiptDraft& d) const;

  // The issued invoice that no longer fits its instalments: the next 登记已开发票 books it on the
  // instalments ticked meanwhile.
  std::optional<Outstanding::Doc> rebooking_;
  bool loaded_ = false;
  int activations_ = 0;
  int planEditRow_ = -1;
};
using frm合同收款 = FrmReceiptEntry;

// Hooks the receipt window into Openers::ReceiptEntryOpen.
void registerReceiptEntryWindow();
