#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QMdiSubWindow>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "common/openers.h"
#include "contracts/contract_record.h"

class FlexGrid;
class Money;
class QCalendarWidget;
class QCheckBox;
class QCloseEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class RenewalPanel;
namespace StateActions {
struct Result;
}
namespace ContractNumbering {
struct NewRow;
}
namespace RecordChecks {
struct Entry;
}
namespace db {
struct DbError;
}

// Column indexes of the supplier chooser's grid MSFlexGrid2; the qualified flag last, hidden.
namespace SupplierCol {
enum : int { 序 = 0, 供方编号 = 1, 供方单位名称 = 2, 合格供方 = 3 };
}

// Column indexes of the attachment grid MSFlexGrid3 (row data: the attachment's id).
namespace AttachmentCol {
enum : int { 序 = 0, 附件文件名称 = 1, 浏览 = 2 };
}

// Hooks the record editor into Openers::ContractRecordOpen.
void registerRecordEditorWindow();

// The record editor: one contract created, edited or viewed, and every action on it started.
// One instance (Forms::get); a child of the main window's client area. Its mode is tag():
// "新增", "修改" or "查看".
class FrmContractInfo : public QWidget {
  Q_OBJECT

 public:
  explicit FrmContractInfo(QWidget* parent = nullptr);
  ~FrmContractInfo() override;

  // ContractRecordOpen: sets mode, department and contract on the one instance, shows it in
  // front and lets it load. Opening "新增", or another contract, starts from a clean window;
  // unsaved changes are only dropped when the user agrees.
  static FrmContractInfo* open(const Openers::ContractRecordRequest& request);

  QString tag() const { return tag_; }
  void setTag(const QString& tag) { tag_ = tag; }

  // The window became active (in the client area, or after a modal window that it opened has
  // closed): new mode prepares the entry, any other mode reloads the stored contract unless
  // the window holds unsaved changes.
  void activated();
  // Typed or picked changes that "确定" has not stored yet.
  bool hasUnsavedChanges() const;

  // --- public procedures -----------------------------------------------------------------
  // Fills the type list and the supplement type list with the types offered to the login post.
  void 合同类型列表();
  // The number prefix (字) of the type of that name; "" when none. Reports nothing.
  QString 获取字(const QString& name) const;
  // Loads the contract named in the number box, with the enabling for its state.
  void 读取合同信息();
  // Fills the attachment grid with the files of contract `id`.
  void 附件列表(qint64 id);
  // The name of a file without its folder: the text after the last "\" or "/".
  static QString 文件名(const QString& path);
  void 清空附件();
  // Empties the boxes and switches off the contract's actions.
  void 清空界面();
  // Writes the counterparty panel's four fields into the saved contract at once.
  bool 保存对方资料();
  // Fills the supplier chooser: order 0 by code, otherwise by name.
  void 合格供方列表(int order);
  // The register's older columns (客户编号, 客户名称); nothing calls it.
  void 旧供方列表(int order);

  // --- handlers (public so that tests click the way a user does) ---------------------------
  void Command2_Click();   // 确定: save
  void Command3_Click();   // 删除
  void Command6_Click();   // 退出
  void Command5_Click();   // type drop-down
  void List1_Click();      // type choice
  void Check1_Click();     // 采用自动编号
  void Command1_Click();   // 选择合格供方: open the chooser
  void Command4_Click();   // 输入对方资料: open the counterparty panel
  void Command21_Click();  // chooser 确定
  void Command22_Click();  // chooser 关闭
  void Command23_Click();  // counterparty panel 确定
  void Command24_Click();  // counterparty panel 关闭
  void Command25_Click();  // approval panel 关闭
  void Option1_Click(int index);
  void Text2_Change();
  void MSFlexGrid2_Click();
  void MonthView1_DateClick(const QDate& date);
  void calendarButton_Click(int boxIndex);  // Command13, 14, 15, 26, 12

  // The state frame and 作废 (lifecycle_buttons.cpp).
  void Command10_Click();  // 作废
  void Command18_Click();  // 合同签订 / 合同生效
  void Command19_Click();  // 合同中止
  void Command20_Click();  // 续签: the panel in renewal mode
  void Command31_Click();  // 补充: the panel in supplement mode
  void Command27_Click();  // the panel's 确定
  // The panel's confirmations: check, number and insert the new contract, and switch the
  // window to it (mode "修改"). true when a contract was inserted.
  bool 续签合同确定();
  bool 补充合同确定();

  // The buttons that open the other subsystems' windows or work on the attachments and templates.
  void Command9_Click();     // 提交 / 流转情况 (approval workflow)
  void Command7_Click();     // 收付款计划
  void Command16_Click();    // 设置履行计划
  void Command11_Click();    // 添加资料
  void Command8_Click();     // 删除资料
  void MSFlexGrid3_Click();  // attachment grid: open a file
  void Command17_Click();    // 主要条款保存为模板
  void Command29_Click();    // 使用模板

  // --- controls ---------------------------------------------------------------------------
  // Text1(0..14): name, number (tag: id), counterparty (tag: supplier code), type, amount,
  // start, end, [7 clauses], signatories, signing, effective, termination date, reason,
  // renewal number. The clauses box has several lines: Text1[7] is null, use Text1_7.
  std::array<QLineEdit*, 15> Text1{};
  QPlainTextEdit* Text1_7 = nullptr;  // "主要条款"
  QLineEdit* Text2 = nullptr;         // chooser search box (tag: code of its row)
  QLineEdit* Text3 = nullptr;         // department "code name" (tag: code)
  std::array<QLineEdit*, 4> Text4{};  // counterparty panel: name, bank, account, tax number
  // Captions (of Text1 by index, "合同状态：" at 15); 16 the qualified-supplier marker
  // "对方单位是合格供方" (Tag: "1" while shown), 17 the day count "共 n 天", 18 the state.
  std::array<QLabel*, 19> Label1{};
  QListWidget* List1 = nullptr;            // contract types
  QListWidget* List2 = nullptr;            // supplement types (renewal and supplement panel)
  QCheckBox* Check1 = nullptr;             // 采用自动编号
  QCheckBox* Check2 = nullptr;             // 签定即生效
  QCalendarWidget* MonthView1 = nullptr;   // the calendar of a date box (Tag: that box's Text1 index)
  std::array<QRadioButton*, 2> Option1{};  // 按编号排序, 按名称排序
  FlexGrid* MSFlexGrid1 = nullptr;         // approval steps
  FlexGrid* MSFlexGrid2 = nullptr;         // suppliers, columns SupplierCol
  FlexGrid* MSFlexGrid3 = nullptr;         // attachments, columns AttachmentCol

  QPushButton* Command1 = nullptr;   // 选择合格供方
  QPushButton* Command2 = nullptr;   // 确定
  QPushButton* Command3 = nullptr;   // 删除
  QPushButton* Command4 = nullptr;   // 输入对方资料
  QPushButton* Command5 = nullptr;   // type drop-down
  QPushButton* Command6 = nullptr;   // 退出
  QPushButton* Command7 = nullptr;   // plan
  QPushButton* Command8 = nullptr;   // 删除资料
  QPushButton* Command9 = nullptr;   // 提交 / 流转情况 (Tag: the administrative approval number)
  QPushButton* Command10 = nullptr;  // 作废
  QPushButton* Command11 = nullptr;  // 添加资料
  QPushButton* Command12 = nullptr;  // termination date calendar
  QPushButton* Command13 = nullptr;  // start date calendar
  QPushButton* Command14 = nullptr;  // end date calendar
  QPushButton* Command15 = nullptr;  // signing date calendar
  QPushButton* Command16 = nullptr;  // 设置履行计划
  QPushButton* Command17 = nullptr;  // 主要条款保存为模板
  QPushButton* Command18 = nullptr;  // 合同签订 / 合同生效
  QPushButton* Command19 = nullptr;  // 合同中止
  QPushButton* Command20 = nullptr;  // 续签
  QPushButton* Command21 = nullptr;  // chooser 确定
  QPushButton* Command22 = nullptr;  // chooser 关闭
  QPushButton* Command23 = nullptr;  // counterparty panel 确定
  QPushButton* Command24 = nullptr;  // counterparty panel 关闭
  QPushButton* Command25 = nullptr;  // approval panel 关闭
  QPushButton* Command26 = nullptr;  // effective date calendar
  QPushButton* Command29 = nullptr;  // 使用模板
  QPushButton* Command31 = nullptr;  // 补充

  QWidget* Picture1 = nullptr;       // main panel
  QWidget* Picture2 = nullptr;       // record panel
  QWidget* Picture3 = nullptr;       // bottom bar
  QGroupBox* Picture4 = nullptr;     // counterparty panel
  QGroupBox* Picture5 = nullptr;     // supplier chooser "合格供方"
  RenewalPanel* Picture6 = nullptr;  // renewal and supplement panel
  QGroupBox* Picture10 = nullptr;    // approval panel
  QGroupBox* Frame1 = nullptr;       // 合同状态信息
  QGroupBox* Frame2 = nullptr;       // 合同资料或附件
  QLabel* StatusBar1 = nullptr;      // status line

  // Bank data of the supplier chosen in the chooser.
  QString 合格供方开户行, 合格供方帐号, 合格供方税号;
  // 合同类别 of each item of List1, at the item's index.
  QStringList 合同类别列表;

  // Tag of a control (the dynamic property "Tag").
  static QString tagOf(const QWidget* w);
  static void setTagOf(QWidget* w, const QString& tag);

  // The clauses box or a line box by index, as text.
  QString boxText(int index) const;
  void setBoxText(int index, const QString& text);
  // A date box's text as a date (short date form, or ISO); invalid when it holds none.
  static QDate dateOfText(const QString& text);
  // The contract type category of the type shown (the selected item's, or the stored type's).
  QString currentTypeCategory() const { return typeCategory_; }
  // The contract's id (the number box's tag); nullopt when it holds none.
  std::optional<qint64> idOfContract() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void connectControls();
  // The state of a window as created (also the start of a new contract).
  void resetToCreatedState();
  // Buttons, captions and calendar buttons as created; the start of every load.
  void applyCreatedEnabling();
  bool applyRequest(const Openers::ContractRecordRequest& request);
  QMdiSubWindow* subWindow() const;
  void markDirty();
  void fieldFocused(int index);
  void complete(const QString& text);
  int supplierRowOf(const QString& name, const QString& code) const;
  void selectSupplierRow(int row);
  void showCalendarFor(int boxIndex, QPushButton* button, bool above, bool toFront);
  void recomputeDays();
  void setQualifiedMarker(bool on);
  bool qualifiedMarked() const;
  void selectStoredType(const QString& code);
  // 读取合同信息's parts
  void showStoredFields(const ContractRecord& c);
  void showQualifiedSupplier(const ContractRecord& c);
  void enableForState(const ContractRecord& c);
  void afterSave();
  // lifecycle_buttons.cpp
  void 合同签订();
  void 合同生效();
  // Done: true. Changed or failed: told, false.
  bool stateActionDone(const StateActions::Result& result);
  // Command2_Click's parts
  RecordChecks::Entry typedEntry() const;
  ContractNumbering::NewRow rowToWrite(const RecordChecks::Entry& entry, const std::optional<Money>& amount) const;
  bool storeNewContract(bool renewal);
  // The roads that store a new contract.
 public:
  enum class NewContractRoad { NewContract, Renewal, Supplement };

 private:
  // A new contract whose commit's outcome is unknown: looked for under `number` by what it wrote,
  // its id when found (the user told it is stored). Otherwise it is kept as pending and the user
  // told that its outcome is unknown.
  std::optional<qint64> storedDespiteLoss(const db::DbError& error, const QString& number,
                                          const ContractNumbering::NewRow& row, NewContractRoad road);
  // Before a new contract `row` is stored on `road`: true when the window may write. The desk's
  // unknown saves of that road are settled; one found stored that is this press's row is taken
  // up as if it had just been saved (false); one still unknown holds the press (false).
  bool pendingContractSettled(NewContractRoad road, const ContractNumbering::NewRow& row);
  // A new contract stored on `road` under `number` with `id`: the window goes on with it.
  void takeUpNewContract(NewContractRoad road, const QString& number, qint64 id);
  // The window leaves the contract it was on: a save of its roads still unknown is told.
  void leavePendingContract();
  void placeRenewalPanel();

  QString tag_;
  // 合同状态 as loaded (and as the window's own actions changed it); nullopt for Null
  std::optional<QString> shownState_;
  // The stored row as last loaded or saved: a save is refused once the row no longer holds it.
  ContractRecord loaded_;
  QString typeCategory_;
  bool dirty_ = false;
  bool keptUnknown_ = false;  // this editor's save left unknown, not yet told on leaving
  bool loading_ = false;
  bool completing_ = false;
  bool arranging_ = false;
  QFrame* typeFrame_ = nullptr;   // the type box with its drop-down button
  QFrame* startFrame_ = nullptr;  // the start date box with its calendar button
  QFrame* endFrame_ = nullptr;
};
using Frm合同信息 = FrmContractInfo;
