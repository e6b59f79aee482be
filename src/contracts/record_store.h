#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

#include "contracts/contract_numbering.h"
#include "contracts/contract_record.h"
#include "db/connection.h"

// The record editor's statements on Conn: reading its contract and what it shows beside it,
// storing an edited contract and its counterparty data. Inserting goes through
// ContractNumbering, deleting through contract_delete.h.
namespace RecordStore {

// The contract named in the number box. A number stored with blanks around comes from the list
// trimmed: then the id (the number box's tag) finds it. nullopt when there is none or on error
// (error set).
std::optional<ContractRecord> load(const QString& number, const QString& idTag, db::DbError* error);

// The department as "code name" (the code alone when the suite has no name for it).
std::optional<QString> departmentText(const QString& code, db::DbError* error = nullptr);

enum class WriteOutcome { Done, Missing, Failed };

// The save of a stored contract: one UPDATE of these columns, keyed by number (and id), of a
// contract still unsubmitted (提交日期 Null). The row is locked and read again first: Missing when
// it is gone, was submitted, or no longer holds `loaded` in a column the save writes (another
// client saved it meanwhile; nothing is written then). On Done, `stored` is the row as written, and
// `foundAfterLoss` whether the commit's answer was lost and its key then found (the window tells it).
WriteOutcome update(const QString& number, std::optional<qint64> id, const ContractNumbering::NewRow& row,
                    const ContractRecord& loaded, ContractRecord* stored, db::DbError* error,
                    const QSqlDatabase& conn = db::Conn(), bool* foundAfterLoss = nullptr);
// The counterparty panel's four fields, each Null when empty. On Done, `stored` gets the four
// columns as written.
WriteOutcome updateCounterparty(const QString& number, std::optional<qint64> id, const QString& name,
                                const QString& bank, const QString& account, const QString& taxNumber,
                                db::DbError* error, ContractRecord* stored = nullptr, bool* foundAfterLoss = nullptr);
// The four columns updateCounterparty writes.
const QStringList& counterpartyColumns();

// 字 of the first type of this name (by code); "" when none. Reports nothing.
QString typePrefix(const QString& typeName);
// Name and category of a type code; nullopt when there is no such type or on error.
struct TypeNames {
  QString name, category;
};
std::optional<TypeNames> typeNames(const QString& code);

// The current suppliers (结束日期 Null), by code (order 0) or by name.
struct Supplier {
  QString code, name;
  bool qualified = false;
};
std::optional<QList<Supplier>> suppliers(int order, db::DbError* error);
// The register's older columns 客户编号, 客户名称 of every row.
std::optional<QList<Supplier>> oldSuppliers(int order, db::DbError* error);

// A supplier's bank data; all empty when it has none.
struct BankData {
  QString bank, account, taxNumber;
};
std::optional<BankData> supplierBankData(const QString& code, db::DbError* error);

// The files of a contract: row id and name.
struct Attachment {
  QVariant id;
  QString name;
};
std::optional<QList<Attachment>> attachments(qint64 contractId, db::DbError* error);

}  // namespace RecordStore
