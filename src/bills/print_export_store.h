#pragma once
#include <QDate>
#include <QString>
#include <vector>

#include "common/print_export_request.h"
#include "db/connection.h"
#include "receipts/blank_bill.h"

// The statements of the print-file export window: bill books, unissued bills, voiding and the
// completions. Every write that takes a bill checks that it is still blank (neither issued nor
// voided) and that exactly its row changed.
namespace PrintExportStore {

struct Book {
  QString code;  // 入库单编号
  int unissued = 0;
};

// The books of bill type `billType` the department may use: its own, then those of each
// department that shares its books with it (codes trimmed), each group by book code.
bool books(const QString& deptCode, const QString& billType, std::vector<Book>* out, db::DbError* error);
// The blank bills of a book by number, held by no invoice out (receipts/held_bills.h), and the
// bills of `own` (those this window marked issued itself) among them.
bool unissued(const QString& book, std::vector<BlankBill>* out, db::DbError* error,
              const std::vector<qint64>& own = {});

enum class Write { Done, Taken, Duplicate, Failed };
// `foundAfterLoss` (here and below): Done, and the commit's answer was lost and its key then found,
// which the window tells.
// Voids a blank bill ("打印错误", by `user`); Taken when it was no longer blank.
Write voidBill(qint64 id, const QString& user, db::DbError* error, bool* foundAfterLoss = nullptr);

// The issue of a printed bill where no opener records it: nothing else in the program marks a
// bill printed by the outside program, so it would stay listed as free.
struct Issue {
  QDate date;
  QString deptCode;  // 开票部门编号
  QString issuer;    // 开票人
};
// Records the number actually printed on a blank bill (Null when empty) and reads its number;
// with `issue` the bill is marked issued as well (to `payer`).
Write completeSingle(qint64 id, const QString& actual, const Issue* issue, const QString& payer, QString* number,
                     db::DbError* error, bool* foundAfterLoss = nullptr);
// The bills a batch completion marked issued, each with what it wrote and what the row held
// before: the window's own while it is open.
struct Marked {
  Issue issue;
  struct Bill {
    qint64 id = 0;
    QString actual, payer;                                     // 实际票据编号, 付款人 written
    QVariant priorActual, priorDept, priorIssuer, priorPayer;  // as the blank row held them
  };
  std::vector<Bill> bills;
  bool contains(qint64 id) const;
};
// Records the actual numbers of a batch and marks its bills issued, in one transaction, and
// `marked` becomes what it marked. A bill of `marked` (marked before by the same window) that
// the batch still uses keeps its mark and gets the batch's actual number; one it no longer uses
// is released, blank again as it was. Nothing is written when an invoice's bill was no longer
// blank nor the window's own mark (Taken, *failedAt = that invoice, 1-based) or when two invoices
// hold one bill (Duplicate, *failedAt the later, *otherAt the earlier).
Write completeBatch(const std::vector<Openers::BillExportRow>& rows, const Issue& issue, Marked* marked, int* failedAt,
                    int* otherAt, db::DbError* error, bool* foundAfterLoss = nullptr);

}  // namespace PrintExportStore
