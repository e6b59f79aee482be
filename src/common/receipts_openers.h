#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "db/connection.h"

// The receipt window frm合同收款 (receipts/receipt_window.h) and the windows and procedures it
// hands work to: the bill print windows, the bill query, the invoicing item setup, and the
// electronic invoice, custom numbering and VAT finishing that run inside it. Their folders
// register these; an opener or call point nobody registered does nothing (Openers::call, or a
// test of the std::function).
//
// What they need of the receipt comes to them as values: the request, or the ReceiptDraft
// (receipts/receipt_draft.h) taken from the window's controls. The receipt window never includes
// them back.
class FrmReceiptEntry;
class QWidget;
struct ReceiptDraft;
namespace EInvoice {
struct Session;
}

namespace Openers {

// The mode text of a window opened by the receipt window.
inline const QString k前台收款 = QStringLiteral("前台收款");

// One row of the VAT invoice window's item grid MSFlexGrid1 (its columns 0 to 8), as the receipt
// window fills it: tax-disk goods name, summary fitted by 规格型号处理, unit, quantity, unit price
// and amount excluding VAT, rate, tax, tax-disk goods code.
struct VatItemRow {
  QString goodsName, model, unit, quantity, priceExclVat, amountExclVat, rate, tax, goodsCode;
};

// BillPrintOpen: what "票据打印" hands a print window, taken when the button is pressed. The
// print window is shown modally by the opener and answers through `handBack` before it closes.
struct BillPrintRequest {
  QString tag = k前台收款;  // the print window's mode
  // The receipt as drafted when the button was pressed (never null): its bill kind (1 VAT invoice
  // window; 2 department layout, self-numbered; 3 managed layout), bill type, office (the VAT
  // window: its buyer grid's tag), buyer, item rows and their marks, dates, payment method and
  // totals. The VAT window records its import document as out for its instalments, and writes the
  // same document again when they come back to it.
  std::shared_ptr<const ReceiptDraft> receipt;

  // The custom bill window (kinds 2 and 3)
  QString layoutName;               // the second word of the bill type
  bool chooseBillInWindow = false;  // kind 3: status panel 6 = the bill type, Command4 shown and
                                    // enabled, Command1 disabled: the user picks book and number there

  // The VAT invoice window (kind 1)
  QString vatTypeCaption;  // its Label1(0): "发票类型：" and the bill type
  std::vector<VatItemRow> vatItems;
  QString vatTotalsCaption;  // its Label1(2): "价税合计：…元     税额：…元"

  // BillPrintHandback: writes the answer into the tag of the receipt window's Command16, the
  // comma text the print windows write: "book,number" (custom window, after a print confirmed
  // good), "book,number,id" (VAT window, after "打印完成"), "批处理完成" (a batch print done
  // elsewhere). Not called, or called with "", when nothing was printed.
  std::function<void(const QString& answer)> handBack;
};
inline std::function<void(const BillPrintRequest&)> BillPrintOpen;

// The answer of a print window, read from the tag of Command16.
struct BillPrintHandback {
  enum class Kind {
    Nothing,    // empty or not understood: nothing is booked
    Bill,       // a printed bill: book, number and, from the VAT window, the row id
    BatchDone,  // "批处理完成": a batch printed elsewhere, nothing to book here
  };
  Kind kind = Kind::Nothing;
  QString text;       // the tag as written
  QStringList parts;  // the tag split at "," (0 book, 1 number, 2 id)
  QString book, number;
  std::optional<qint64> id;

  static BillPrintHandback parse(const QString& tag) {
    BillPrintHandback a;
    a.text = tag;
    if (tag.isEmpty()) return a;
    a.parts = tag.split(QLatin1Char(','));
    if (tag == QStringLiteral("批处理完成")) {
      a.kind = Kind::BatchDone;
      return a;
    }
    if (a.parts.size() != 2 && a.parts.size() != 3) return a;
    if (a.parts[0].trimmed().isEmpty() || a.parts[1].trimmed().isEmpty()) return a;
    if (a.parts.size() == 3) {
      bool ok = false;
      const qint64 id = a.parts[2].trimmed().toLongLong(&ok);
      if (!ok || id <= 0) return a;
      a.id = id;
    }
    a.book = a.parts[0];
    a.number = a.parts[1];
    a.kind = Kind::Bill;
    return a;
  }
};

// The tax-disk program's results waiting for the office's documents out ("01 翠湖花园管理处"),
// taken into their records before the receipt window shows them (VatResults::takeOffice).
inline std::function<void(const QString& officeText)> 取回写开票结果;

// "已开票据查询": the bill query frm票据查询, its tag the contract number, shown modally.
inline std::function<void(const QString& contractNo)> BillQueryOpen;
// "开票项目设置": the invoicing item setup frm开票项目设置, shown modally, nothing handed over.
inline std::function<void()> InvoiceItemSetupOpen;

// --- procedures that run inside the receipt window ---------------------------------------

// 电子发票处理: issues the electronic invoice of the receipt prepared in the window at `url`. It
// takes a snapshot of the window's draft (buyer, items, the instalments to book) before it posts,
// and posts to the gateway outside any transaction; on success it files the invoice from that
// snapshot (票据入库单 when new, 票据, its lines) and books the instalments
// (ReceiptDb::处理收款计划) in one db::Transaction of its own. An invoice issued but not filed is
// kept as pending. Shows its own failure messages.
struct EInvoiceRequest {
  std::function<ReceiptDraft()> draft;   // the receipt as the window shows it now
  QString url;                           // the gateway's address, read at load; empty when not set
  EInvoice::Session* session = nullptr;  // the road's state while the window is open
  // While the request is out the window takes no input and "收款确定" is off.
  QWidget* window = nullptr;
  std::function<bool()> confirmEnabled;
  std::function<void(bool on)> setConfirmEnabled;
};
// Issued and filed: the window shows its message, keeps the invoice's code and number and resets
// itself.
struct EInvoiceAnswer {
  bool issued = false;
  QStringList parts;  // the invoice's code and number
};
inline std::function<EInvoiceAnswer(const EInvoiceRequest& receipt)> 电子发票处理;

// 获取自定义编号: the next self-number of the department layout the draft's bill type names (its
// first word is the book): inserts the blank 票据 row (入库单编号, 票据编号 of eight digits,
// 开票部门编号) and answers its book, number and ID; the receipt window lists them in Combo5 and
// Combo8. Runs inside the confirming road's transaction, so a failed confirmation leaves no
// numbered row; `collided` tells the road that another client stored the same number meanwhile
// (it rolls back and tries again).
struct CustomNumber {
  qint64 id = -1;  // the new row's ID; -1 on failure
  QString book, number;
  bool collided = false;
  db::DbError error;
};
inline std::function<CustomNumber(const ReceiptDraft& receipt)> 获取自定义编号;

// 票据最终处理: after the VAT window's answer, writes the draft's bill lines and the update of that
// 票据 row (book, number, id of `answer`) with the draft's issue data. Runs inside the
// transaction that the receipt window opens for the answer, which also books the receipt with
// 处理收款计划 and resets the window: it opens no transaction and books nothing itself.
inline std::function<bool(const ReceiptDraft& receipt, const BillPrintHandback& answer, db::DbError* error)>
    票据最终处理;

// 规格型号处理: a summary text fitted to the tax-disk program's 40-unit model (规格型号) field.
// Unregistered, the text goes to the VAT window unchanged.
inline std::function<QString(const QString& text)> 规格型号处理;

}  // namespace Openers
