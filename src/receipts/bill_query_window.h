#pragma once
#include <QDialog>
#include <QString>
#include <array>
#include <vector>

#include "receipts/bill_query_statements.h"

class FlexGrid;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QStatusBar;
class QTimer;

// Line grid columns of the bill query.
namespace BillLineCol {
enum : int { 项目 = 0, 摘要, 单位, 数量, 单价, 金额, 税率, 税额, 分隔, 对应科目, ID, Count };
}

// "票据查询": the bills the login department issued for one receipt contract (the window's tag),
// the header and lines of the bill picked, and the receipt confirmation of a pre-issued bill.
// Modal over the receipt window; it writes database rows only and hands nothing back.
class FrmBillQuery : public QDialog {
 public:
  explicit FrmBillQuery(QWidget* parent = nullptr);
  ~FrmBillQuery() override;

  // BillQueryOpen: the one instance, its tag the contract number, shown modally.
  static void open(const QString& contractNo);

  QString tag() const { return tag_; }
  void setTag(const QString& tag) { tag_ = tag; }

  // (Re)loads the list and the records and empties the bill panel; runs on each activation.
  void 已开票据列表();
  int activationCount() const { return activations_; }

  // The window's copy of the listed bills, indexed like List1.
  std::vector<BillQueryDb::IssuedBill> 已开票据记录;

  // --- handlers ---------------------------------------------------------------------------
  void List1_Click();
  void Command2_Click();  // 预开发票收款确认
  void Command4_Click();  // 退出

  // --- controls ---------------------------------------------------------------------------
  std::array<QLabel*, 14> Label1{};  // 0 票据明细, 1 票据编号, 13 预开票据收款 (others unused)
  QListWidget* List1 = nullptr;      // under "票据编号": the issued bills
  QFrame* Picture1 = nullptr;        // the bill panel
  std::array<QLabel*, 10> Label2{};  // header values
  FlexGrid* MSFlexGrid1 = nullptr;   // lines
  QFrame* Picture2 = nullptr;        // confirmation strip
  QComboBox* Combo2 = nullptr;       // 收款方式 (item data: id)
  QDateEdit* DTPicker1 = nullptr;    // 收款日期
  QComboBox* Combo3 = nullptr;       // 收款人
  QPushButton* Command2 = nullptr;   // "预开发票收款确认"
  QPushButton* Command4 = nullptr;   // "退出"
  QStatusBar* StatusBar1 = nullptr;  // holds the Panel labels
  std::array<QLabel*, 7> Panel{};    // status bar panels 1..6 (0 unused)

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void buildControls();
  void load();
  void activated();
  void clearLines();
  void setConfirmEnabled(bool on);
  void updateClock();

  QString tag_;
  bool loaded_ = false;
  int activations_ = 0;
  QTimer* clock_ = nullptr;
};
using frm票据查询 = FrmBillQuery;
