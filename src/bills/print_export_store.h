#pragma once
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

enum class Write { Done, Taken, Failed };
// Voids a blank bill ("打印错误", by `user`); Taken when it was no longer blank.
Write voidBill(qint64 id, const QString& user, db::DbError* error);
// Records the number actually printed on a blank bill (Null when empty) and reads its number.
Write completeSingle(qint64 id, const QString& actual, QString* number, db::DbError* error);
// Records the actual numbers of a batch in one transaction; *failedAt = the invoice (1-based)
// whose bill was no longer blank (Taken), nothing written then.
Write completeBatch(const std::vector<Openers::BillExportRow>& rows, int* failedAt, db::DbError* error);

}  // namespace PrintExportStore
