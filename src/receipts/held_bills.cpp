#include "receipts/held_bills.h"

#include "db/own_schema.h"

namespace HeldBills {

namespace {
// An older database without the record's table: nothing is held.
bool noRecords() { return db::ownObjectMissing(QStringLiteral("在途开票单据")); }
}  // namespace

Condition holds(const QString& record, const QString& row) {
  return {QStringLiteral("%1.结束时间 IS NULL AND (%1.票据ID = %2.ID OR (%1.类型 = ? AND %1.发票代码 = %2.入库单编号 "
                         "AND %1.发票号码 = %2.票据编号))")
              .arg(record, row),
          {Outstanding::kindText(Outstanding::Kind::VatIssued)}};
}

Condition notHeld(const QString& row) {
  if (noRecords()) return {QStringLiteral("1 = 1"), {}};
  const Condition h = holds(QStringLiteral("held_"), row);
  return {QStringLiteral("NOT EXISTS (SELECT 1 FROM 在途开票单据 held_ WHERE ") + h.sql + QLatin1Char(')'), h.values};
}

std::optional<QString> holder(qint64 billId, db::DbError* error) {
  if (noRecords()) return QString();
  const std::optional<std::optional<Outstanding::Doc>> doc = Outstanding::holdingBill(billId, error);
  if (!doc) return std::nullopt;
  return *doc ? (*doc)->describe() : QString();
}

QString refusal(const QString& number, const QString& holder) {
  return number + QStringLiteral("号票据已由") + holder + QStringLiteral("占用，请选择其他编号票据");
}

}  // namespace HeldBills
