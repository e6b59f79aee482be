#pragma once
#include <QDialog>
#include <QJsonObject>
#include <QString>
#include <array>
#include <optional>

#include "core/money.h"
#include "common/openers.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Hooks the expiry handling window into Openers::TerminationOpen.
void registerTerminationWindow();

// Ends one contract (reason, date, penalty, write-off of unpaid instalments) and creates its
// renewal. Modal; every opening starts from the window as created.
class FrmContractTermination : public QDialog {
 public:
  explicit FrmContractTermination(QWidget* parent = nullptr);

  // TerminationOpen: fills the window as the opener does, shows it modally and destroys it once
  // it has closed.
  static void open(const Openers::TerminationRequest& request);
  void prepare(const Openers::TerminationRequest& request);

  // The earliest date of both pickers; it also stands for "no date".
  static QDate earliestDate() { return QDate(1001, 1, 1); }

  // Handlers (public so that tests click the way a user does).
  void Form_Activate();
  void Command1_Click();  // 确定: terminate
  void Command2_Click();  // 退出
  void Command3_Click();  // 续签合同
  void Check2_Click();    // 合同续签: the renew button's state

  QGroupBox* Frame1 = nullptr;  // "合同信息"
  // number, name, effective date, end date, open balance, paid so far
  std::array<QLineEdit*, 6> Text1{};
  QGroupBox* Frame2 = nullptr;      // "合同处理"
  QComboBox* Combo1 = nullptr;      // 终止类型
  QDateEdit* DTPicker1 = nullptr;   // 中止日期
  QPlainTextEdit* Text2 = nullptr;  // 中止原因
  QComboBox* Combo2 = nullptr;      // 违约金处理
  QLineEdit* Text3 = nullptr;       // 违约金
  QDateEdit* DTPicker2 = nullptr;   // 违约金收/付日期
  QCheckBox* Check1 = nullptr;      // 余款勾销
  QCheckBox* Check2 = nullptr;      // 合同续签
  QPushButton* Command3 = nullptr;  // 续签合同
  QPushButton* Command1 = nullptr;  // 确定
  QPushButton* Command2 = nullptr;  // 退出

 protected:
  // a termination left unknown stays kept on the desk: the user is told so as the window goes
  void done(int result) override;

 private:
  void buildControls();

  bool found_ = false;
  qint64 contractId_ = 0;
  QString stateRead_;
  std::optional<Money> amount_;
  // a termination of this opening found stored after its answer was lost (what it wrote): the
  // same press again writes nothing, since the window shows the contract as stored
  std::optional<QJsonObject> foundStored_;
};
using frm合同到期处理 = FrmContractTermination;
