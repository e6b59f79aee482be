#pragma once
#include <QDialog>
#include <QImage>
#include <QString>
#include <array>
#include <vector>

#include "core/money.h"
#include "common/openers.h"
#include "common/payments_openers.h"
#include "payments/form_generation.h"
#include "core/payment_rules.h"
#include "common/unknown_saves.h"
#include "payments/payment_statements.h"

class FlexGrid;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Column indexes of the plan grid MSFlexGrid1.
namespace PayCol {
enum : int {
  序 = 0,
  选 = 1,
  计划付款日期 = 2,
  计划付款金额 = 3,
  已付金额 = 4,
  余额 = 5,
  本次付款金额 = 6,
  科目代号 = 7,
  ID = 8,
  Count = 9
};
}
// Column indexes of the attachment list MSFlexGrid4.
namespace FileCol {
enum : int { 序 = 0, 类型 = 1, 路径及文件名 = 2, 图标 = 3, Count = 4 };
}

// The payment window "合同付款处理": pays ticked instalments of one payment contract through a
// reimbursement form. One instance (Forms::get), modal over the contract list. Controls carry the
// system's names (objectName "Text3_0" for Text3(0)).
class FrmPaymentEntry : public QDialog {
 public:
  explicit FrmPaymentEntry(QWidget* parent = nullptr);
  ~FrmPaymentEntry() override;

  // PaymentEntryOpen: fills the one instance and shows it modally.
  static void open(const Openers::PaymentEntryRequest& request);
  // What the opener fills (the window is loaded already).
  void prepare(const Openers::PaymentEntryRequest& request);

  // The first activation: runs once per loading, on the first show.
  void activated();
  int activationCount() const { return activations_; }

  // --- public procedures ----------------------------------------------------------------
  void 刷新();
  Money 合计() const;
  void 凭证打印();
  bool 支付前检查();
  // The uncalled budget operations of the window.
  bool 填写预算情况数据(int row);
  double 预算金额(const QString& PlanNo, const QString& AdjustmentMonth, const QString& SubjectNo);
  double 已用预算金额(const QString& PlanNo, const QString& AdjustmentMonth, const QString& SubjectNo);
  // 附件金额核对: whether the line's attachment records add up to the amount (nothing calls it).
  bool 附件金额核对(qint64 报销单明细ID, const Money& 金额);
  // Pictures and documents.
  void 原图处理();
  void 文件附件处理();

  bool isTicked(int r) const;
  // The tick of the plan grid's column 1.
  inline static const QString kTicked = QStringLiteral("√");

  // The picture folder: per user, readable by its owner only.
  static QString pictureFolder();
  // Largest attachment file in bytes (setting Payments/MaxAttachmentMB, default 50 MB).
  static qint64 maxAttachmentBytes();

  // --- handlers ---------------------------------------------------------------------------
  void MSFlexGrid1_Click();
  void MSFlexGrid1_Scroll();
  void Text2_Enter();
  void Text1_Enter();
  void Command1_Click();   // 确定
  void Command2_Click();   // 关闭
  void Command3_Click();   // 支付情况察看
  void Command4_Click();   // 分摊
  void Command5_Click();   // "…" budget subject
  void Command8_Click();   // 添加资料
  void Command12_Click();  // 关闭 (attachments)
  void Command11_Click();  // 删除资料
  void MSFlexGrid4_Click();
  void MSFlexGrid4_DblClick();

  // --- controls ---------------------------------------------------------------------------
  QGroupBox* Frame1 = nullptr;  // "合同信息"
  QGroupBox* Frame2 = nullptr;  // "付款计划表"
  QGroupBox* Frame3 = nullptr;  // "本次付款信息"
  QGroupBox* Frame4 = nullptr;  // "对应科目预算金额"
  // 合同编号 (Tag: the contract's id), 合同名称, 总额, 已付, 余额, 对应部门
  std::array<QLineEdit*, 6> Text3{};
  FlexGrid* MSFlexGrid1 = nullptr;  // the plan grid, columns PayCol
  QLineEdit* Text2 = nullptr;       // the editor of a 本次付款金额 cell, over the grid
  QLineEdit* Text1 = nullptr;       // "付款金额"
  QPushButton* Command4 = nullptr;  // "分摊"
  QComboBox* Combo1 = nullptr;      // "付款方式"
  QComboBox* Combo2 = nullptr;      // "性质"
  QComboBox* Combo3 = nullptr;      // "类别"
  QComboBox* Combo4 = nullptr;      // "经办人"
  QLineEdit* Text9 = nullptr;       // "科目名称"
  QLineEdit* Text10 = nullptr;      // "科目代号"
  QPushButton* Command5 = nullptr;  // "…": picks the budget subject
  QLineEdit* Text8 = nullptr;       // "经办部门" (Tag: the login department's code)
  QLineEdit* Text4 = nullptr;       // "发票编号"
  QLineEdit* Text5 = nullptr;       // "对方单位"
  QLineEdit* Text6 = nullptr;       // "对方开户银行"
  QLineEdit* Text7 = nullptr;       // "对方银行帐号"
  QDateEdit* DTPicker1 = nullptr;   // "付款日期"
  QLabel* Label1_21 = nullptr;      // "资料 0 份": the number of attachments
  QPushButton* Command8 = nullptr;  // "添加资料": opens the attachment panel
  QLineEdit* txtMoney = nullptr;    // "当前余额" of the subject's budget
  QPushButton* Command1 = nullptr;  // "确定"
  QPushButton* Command3 = nullptr;  // "支付情况察看"
  QPushButton* Command2 = nullptr;  // "关闭"
  QLabel* Label2 = nullptr;         // status line

  QWidget* Picture6 = nullptr;       // the attachment panel "附件资料"
  FlexGrid* MSFlexGrid4 = nullptr;   // its file list, columns FileCol
  QPushButton* Command9 = nullptr;   // "添加图片"
  QPushButton* Command10 = nullptr;  // "添加文件"
  QPushButton* Command11 = nullptr;  // "删除资料"
  QPushButton* Command12 = nullptr;  // "关闭" (the panel)
  QPushButton* Image2 = nullptr;     // "×": closes the panel
  // the panels the openers fill
  QWidget *Picture1 = nullptr,  // the payment list
      *Picture2 = nullptr,      // the form view (Tag: the id of the form it shows)
          *Picture7 = nullptr;  // the approvals

  // The work surfaces of the last picture: the source, the copy and the thumbnail.
  QImage Picture8, Picture4, Picture3;

  static QString tagOf(const QWidget* w);
  static void setTagOf(QWidget* w, const QString& tag);

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Every way out: a form whose save is still unknown is told first.
  void done(int result) override;

 private:
  void buildControls();
  void buildAttachmentPanel();
  void layOutInside();
  void connectControls();
  void load();
  void 显示科目预算警告();
  void fitPlanColumns();
  void openEditor(int r);
  void recomputeText1();
  void setTicked(int r, bool on);
  void placeOverCell(QWidget* editor, int r, int c);
  void setStatus(const QString& text);
  void countFiles();
  // Every listed file read whole; false (and a message naming the file) when one cannot be.
  bool readFiles(std::vector<FormGeneration::StoredFile>& out);

  // Why a typed amount is refused (the value limits' reading, or a negative payment); none when
  // it is taken.
  static std::optional<QString> amountProblem(const QString& text, const QString& field);

  void releaseHandback();
  // The desk's forms of this contract whose save is still unknown.
  UnknownSaves::Pending formSaves() const;
  // The ticked instalments and their amounts, as a form would pay them.
  QJsonObject tickedPayments() const;
  inline static FrmPaymentEntry* handbackOwner_ = nullptr;
  Openers::PaymentPanelsActions actions_;
  PaymentDb::Card card_;  // the handler's card of a cash form, read by 确定
  int activations_ = 0;
  int editRow_ = -1;
};
using frm合同付款处理 = FrmPaymentEntry;

// Hooks the window into the openers.
void registerPaymentEntryWindow();
