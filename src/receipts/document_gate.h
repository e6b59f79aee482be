#pragma once
#include <QSqlDatabase>
#include <QString>
#include <optional>

#include "db/connection.h"
#include "receipts/outstanding.h"

// The one gate a document passes on its way out of the program (a VAT import document written
// again or for the first time, an electronic-invoice request): every road that sends one records
// it through here, inside the transaction that records it. The database, not a window's grid,
// says whether its instalments are still free.
namespace DocumentGate {

// Empty while every table and column of Pactora's own is in the database; else the refusal of a
// document, naming `pactora-admin upgrade`. A record the other desks cannot read whole holds
// nothing for them: nothing leaves until the database is upgraded. `blocked` names what is refused
// ("暂时不能导出打印文件"); empty: the VAT import document and the e-invoice request.
QString deskAhead(const QString& blocked = QString());

// Why `doc` may not leave now, checked under the record's lock inside the caller's transaction
// on `conn`: an instalment that is gone or whose open balance (receipts summed from the records)
// no longer takes its amount, an open record on any of them (`heldBy`), or an entry this desk
// keeps about them (`heldBy`: a document not moved into the table, an answer not yet taken).
// The record `doc` itself (its row, or its entry) holds nothing against it.
struct Refusal {
  QString why;
  std::optional<Outstanding::Doc> heldBy;
};
// True when it may leave; false with `refusal` set, or with `error` on a failure.
bool admit(const Outstanding::Doc& doc, Refusal* refusal, db::DbError* error, QSqlDatabase conn = db::Conn());

// The entry this desk keeps that holds any instalment of `doc` (`doc`'s own aside): on this
// desk only, read from its private file. `why` is set when the file cannot be read.
std::optional<Outstanding::Doc> keptHolder(const Outstanding::Doc& doc, QString* why = nullptr);

}  // namespace DocumentGate
