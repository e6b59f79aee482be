#pragma once
#include <QDialog>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>

#include "core/vat_rules.h"
#include "common/receipts_openers.h"
#include "receipts/outstanding.h"

class FlexGrid;
class QComboBox;
class QFileInfo;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

// Column indexes of the invoice item grid MSFlexGrid1, from 0; the goods code last, hidden.
namespace VatItemCol {
enum : int { 项目, 规格型号, 单位, 数量, 单价, 金额, 税率, 税额, 商品编码, Count };
}
// Column indexes of the invoice head grid MSFlexGrid2: a caption and its content per row 1..5.
namespace VatHeadCol {
enum : int { 内容名称 = 0, 内容 = 1 };
}

// The VAT invoice window "增值税发票打印": the invoice goes to the tax-disk program as an import
// document, its number comes back in the result file (or is typed), is tied to a free bill of a
// usable book, and "打印完成" hands that bill back. Modal; one instance per opening.
class FrmVatInvoicePrint : public QDialog {
 public:
  explicit FrmVatInvoicePrint(QWidget* parent = nullptr);
  ~FrmVatInvoicePrint() override;
  // The window while it is open (tests drive it through this while it is modal).
  static FrmVatInvoicePrint* current();

  // BillPrintOpen, VAT half: fills a new instance from the request and shows it modally.
  static void openModal(const Openers::BillPrintRequest& request);
  // What the opener sets, the window loaded first.
  void prepare(const Openers::BillPrintRequest& request);

  QString tag() const { return tag_; }

  // How long the automatic export waits for the result file (tests shorten it).
  inline static int waitMilliseconds = 90000;
  // How often the write-back directory is looked at besides the watcher; a result file counts as
  // written once it held still this long.
  inline static int pollMilliseconds = 100;

  // --- procedures ---------------------------------------------------------------------------
  bool 建立接口文件(bool SDDR);
  void 解析回写文件();
  void 票据定位();
  void 票据类型列表();

  // --- handlers -------------------------------------------------------------------------------
  void Combo1_Click();
  void Combo2_Click();    // a book picked by hand
  void Command1_Click();  // 批量导出文件
  void Command5_Click();  // 手动导出文件
  void Command6_Click();  // 导出成功
  void Command7_Click();  // 导出失败
  void Command4_Click();  // 标志为废票
  void Command2_Click();  // 打印完成
  void Command3_Click();  // 取消打印
  void Command8_Click();  // 保存 (商品编码版本号)
  void Text1_Enter();

  // --- controls -----------------------------------------------------------------------------
  QLabel* LabelWait = nullptr;       // shown while the automatic export waits for the tax-disk program
  std::array<QLabel*, 11> Label1{};  // [0] "增票类型" (Tag: the saved bill type), [1] "发票项目明细", [2] "合计：";
                                     // [10] "商品编码版本号"; [3]-[8] in Picture1
  QComboBox* Combo1 = nullptr;      // beside "增票类型": the bill types
  FlexGrid* MSFlexGrid1 = nullptr;  // "发票项目明细", columns VatItemCol
  FlexGrid* MSFlexGrid2 = nullptr;  // the invoice head, columns VatHeadCol; Tag: the office text from the request
  QLineEdit* Text2 = nullptr;       // beside "商品编码版本号"
  QPushButton* Command8 = nullptr;  // "保存"
  QPushButton* Command1 = nullptr;  // "批量导出文件"
  QPushButton* Command5 = nullptr;  // "手动导出文件"
  QPushButton* Command3 = nullptr;  // "取消打印"
  QFrame* Picture1 = nullptr;       // the locating panel
  QLineEdit* Text1 = nullptr;       // beside "票据": the bill number; Tag: the located bill's ID
  QComboBox* Combo2 = nullptr;      // beside "票据入库单": the book
  QListWidget* List1 = nullptr;     // beside "可能是废票处理"
  QPushButton* Command4 = nullptr;  // "标志为废票"
  QPushButton* Command2 = nullptr;  // "打印完成"
  QPushButton* Command6 = nullptr;  // "导出成功"
  QPushButton* Command7 = nullptr;  // "导出失败"

  // The located bill's ID (Text1's tag); empty until a location found it.
  std::optional<qint64> locatedId() const { return located_; }
  QString documentNumber() const { return documentNumber_; }
  // The record of this window's document while it is out (front-desk mode, once exported or
  // when the window took over the document of the same instalments).
  const std::optional<Outstanding::Doc>& outstanding() const { return out_; }
  QString documentPath() const { return documentPath_; }

 protected:
  // Every way out but "打印完成" ends here; after an issued invoice it asks first.
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void load();
  void 票据簿列表();
  void 跳号票据列表();
  void setLocated(std::optional<qint64> id);
  void enableExports(bool on);

  // The steps both exports share before anything is touched; false after a message.
  struct Office {
    QString code, name, cfgPath;
  };
  std::optional<Office> exportOffice();
  std::optional<QStringList> interfaceLines(const Office& office, int needed);
  bool checkNumberingAndCodes(const Office& office, VatRules::Invoice* invoice);
  VatRules::Invoice invoice() const;
  bool takeNumber(const Office& office);
  bool waitForResult();
  void leave();
  void issuedButNotRecorded(const QString& book, const QString& number, const QString& errorNumber,
                            const QString& error);

  // The write-back directory from the first export on: a result for this window's number is
  // taken whenever it comes (early, in time or late); any other result is reported, never deleted.
  bool waitingForResult() const;
  QFileInfo ourResult() const;
  std::optional<QString> stableResult(const QFileInfo& file);
  bool takeEarlyResult();
  void watchWriteBack();
  void scanWriteBack();
  void reportForeignResults();
  // Results of the office's documents that are out are taken (whoever wrote them); a copy of a
  // result registered already goes; the rest is reported when `report`.
  void scanOfficeResults(bool report);
  bool takeResultOf(const Outstanding::Found& found, const QFileInfo& file);
  void adoptOutstanding();
  bool recordOut();
  QString officeCode() const;

  QString tag_;
  std::function<void(const QString&)> handBack_;
  QString exportDir_, writeBackDir_, backupDir_, manualDir_;
  int prefix_ = 0;
  qint64 sequence_ = 0;
  bool numberTaken_ = false;  // one number per window: every export writes the same document
  QString documentNumber_, documentPath_;
  std::optional<qint64> located_;
  QString listedBook_;  // the book whose passed-over bills List1 shows

  QTimer* watch_ = nullptr;
  QElapsedTimer clock_;
  struct Seen {
    QString signature;  // size and time of the file when last looked at
    qint64 since = 0;
  };
  std::map<QString, Seen> seen_;
  QSet<QString> reported_;     // result files of other numbers already reported
  QString takenSignature_;     // the result of our number last taken
  QString resultPath_;         // the result that told the invoice's number
  bool resultIssued_ = false;  // our number's result said an invoice was issued
  bool inWait_ = false;
  bool scanning_ = false;
  bool issued_ = false;    // the tax-disk program issued the invoice (or the user said so)
  bool finished_ = false;  // "打印完成" handed the bill back
  bool leaving_ = false;   // a close the window itself decided

  std::shared_ptr<const ReceiptDraft> receipt_;  // front-desk mode: the receipt the document is for
  std::optional<Outstanding::Doc> out_;
  bool answeredNone_ = false;  // the result of our document said nothing was issued
};
using frm增值税发票打印 = FrmVatInvoicePrint;

namespace VatResults {
// The results waiting in the write-back folder of the office ("01 翠湖花园管理处") for its documents
// out, or declared not issued, taken into their records as a VAT window of the office takes them
// when it opens: for the receipt window, which books them.
void takeOffice(const QString& officeText);
}  // namespace VatResults
