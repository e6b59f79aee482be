#pragma once
#include <QDialog>
#include <QPointer>
#include <array>

#include "common/contracts_openers.h"
#include "contracts/contract_record.h"

class FlexGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// One contract shown on three tabs (record, schedule with its payments or receipts, milestones).
// It reads and never writes: what the user changes in its fields is lost at the next load.
// Every activation reloads the lists and the contract named in Text1.
class FrmContractBrowse : public QDialog {
  Q_OBJECT

 public:
  explicit FrmContractBrowse(QWidget* parent = nullptr);

  // ContractBrowseOpen: fills Text1 and the tag of Text10, shows the window and loads it.
  static FrmContractBrowse* open(const Openers::ContractBrowseRequest& request);

  // Our own activation: the lists and the contract anew.
  void activated();
  void 合同类型列表();
  void 合同显示();
  // Choosing a term unit: the end date from the effective date and the term.
  void 期限单位选择();

  QTabWidget* SSTab1 = nullptr;      // tabs "基本信息", "付款计划及支付情况", "节点控制计划"
  QPushButton* Command1 = nullptr;   // "关闭"
  QLineEdit* Text1 = nullptr;        // contract number (the opener's)
  QLineEdit* Text2 = nullptr;        // name
  QComboBox* Combo1 = nullptr;       // contract types
  QDateEdit* DTPicker1 = nullptr;    // signing date
  QDateEdit* DTPicker2 = nullptr;    // effective date
  QLineEdit* Text3 = nullptr;        // term length
  QComboBox* Combo2 = nullptr;       // term unit 年/月/日
  QDateEdit* DTPicker3 = nullptr;    // end date
  QDateEdit* DTPicker4 = nullptr;    // termination date
  QComboBox* Combo3 = nullptr;       // state
  QCheckBox* Check1 = nullptr;       // "合格供方"
  QComboBox* Combo4 = nullptr;       // the department's suppliers
  QLineEdit* Text4 = nullptr;        // counterparty
  QLineEdit* Text5 = nullptr;        // counterparty bank
  QLineEdit* Text6 = nullptr;        // counterparty account
  QLineEdit* Text7 = nullptr;        // department (locked; the opener's)
  QLineEdit* Text8 = nullptr;        // own signatory
  QLineEdit* Text9 = nullptr;        // counterparty signatory
  QLineEdit* Text10 = nullptr;       // amount; its tag the supplier department
  QPlainTextEdit* Text11 = nullptr;  // main clauses
  QLineEdit* Text12 = nullptr;       // renewal number (the opener's)
  FlexGrid* MSFlexGrid1 = nullptr;   // schedule
  QLabel* Label1 = nullptr;          // totals
  FlexGrid* MSFlexGrid2 = nullptr;   // milestones

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* e) override;

 private:
  void loadPlan(PlanSide side);
  void loadMilestones();
  // A number that matches no contract: every field and both grids empty.
  void clearShown();
  int textWidthTw(const QString& text) const;
  int textHeightTw(const QString& text) const;
  void setFormat(FlexGrid* grid, const QStringList& headers);
  bool leftForProgramWindow_ = false;
};
using frm合同信息浏览 = FrmContractBrowse;

void registerContractBrowseWindow();
