#pragma once
#include <QDate>
#include <QString>
#include <vector>

#include "common/print_export_request.h"
#include "db/connection.h"

// The statements of the print-file export window: bill books, unissued bills, voiding and the
// completions. Every write that takes a bill checks that it is still blank (neither issued nor
// voided) and that exactly its row changed.
namespace PrintExportStore {

struct Book {
  QString code;  // 入库单编号
  int unissued = 0;
};
struct Bill {
  QString number;  // 票据编号
  qint64 id = 0;
};

// The books of bill type `billType` the department may use: its own, then those of each
// department that shares its books with it (codes trimmed), each group by book code.
bool books(const QString& deptCode, const QString& billType, std::vector<Book>* out, db::DbError* error);
// The blank bills of a book by number.
bool unissued(const QString& book, std::vector<Bill>* out, db::DbError* error);

enum class Write { Done, Taken, Duplicate, Failed };
// Voids a blank bill ("打印错误", by `user`); Taken when it was no longer blank.
Write voidBill(qint64 id, const QString& user, db::DbError* error);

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
                     db::DbError* error);
// Records the actual numbers of a batch and marks its bills issued, in one transaction. Nothing
// is written when an invoice's bill was no longer blank (Taken, *failedAt = that invoice,
// 1-based) or when two invoices hold one bill (Duplicate, *failedAt the later, *otherAt the
// earlier).
Write completeBatch(const std::vector<Openers::BillExportRow>& rows, const Issue& issue, int* failedAt, int* otherAt,
                    db::DbError* error);

}  // namespace PrintExportStore
