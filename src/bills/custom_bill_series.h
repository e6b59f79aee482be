#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

#include "common/receipts_openers.h"
#include "db/connection.h"

struct ReceiptDraft;

// The number series of a department's own layout: every 票据 row whose 入库单编号 is the
// layout's 编号字. The next number is the largest 流水号 + 1, raised past the numbers taken,
// as eight digits at least. Both the print window and the receipt's confirmation without print
// take numbers here.
namespace CustomBillSeries {

QString format(qint64 serial);

struct Taken {
  qint64 id = -1;
  QString number;
  qint64 serial = 0;
  bool collided =
      false;  // another client stored the number meanwhile: roll back, try again (db::numbering::retryLostRace)
  db::DbError error;
};

// Inside the transaction open on `conn`: locks the series, takes its next number and inserts the
// row (入库单编号, 票据编号, the given columns, and 流水号 when `recordSerial`).
Taken insertNext(QSqlDatabase conn, const QString& book, const QStringList& columns, const QVariantList& values,
                 bool recordSerial);

// Runs between taking a number and inserting it (tests: another client stores it meanwhile).
inline std::function<void(QSqlDatabase conn, const QString& book, const QString& number)> beforeInsertHook;

}  // namespace CustomBillSeries

// The receipt window's 获取自定义编号 (registered as Openers::获取自定义编号): the next number of the
// layout the draft's bill type names, its blank row inserted in the confirmation's open
// transaction for the draft's department. 流水号 stays unset.
Openers::CustomNumber 获取自定义编号(const ReceiptDraft& receipt);
