#pragma once
#include <QDate>
#include <QDateTime>
#include <QHash>

#include "db/connection.h"

// The writer of the demo company's organisation and contracts (demo_data.cpp, demo_contracts.cpp).
namespace db::demo {

inline QString yuan(qint64 cents) {
  const qint64 a = cents < 0 ? -cents : cents;
  return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + QLatin1Char('.') +
         QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

inline QVariant flag(int v) { return v < 0 ? nullValue() : QVariant(v); }

struct Party {
  QString name, bank, account, tax, contact;
  bool qualified = false;
};

struct Contract {
  QString name, dept, type, amount;
  QDate start;
  int months = 12;
  QString state;
  QString no;                   // typed number; empty: the type's prefix and the next serial
  QString supplier;             // chosen from the supplier register
  QString party;                // typed counterparty (key of the party table)
  bool approvedAtOnce = false;  // type without route, approved when submitted a few days ago
  bool flowDone = false;        // 签约中 renewal that went through its route
  QString office;               // the office document it was filed as (its UniqueID)
  QDate officeEnded;            // end of that document's flow, when copied back
  QDate terminated;
  QString termKind, reason, penaltyWay, penalty;
  QDate penaltyDate;
  int writeOff = -1, renew = -1;
  int term = 0;
  QString unit;
  bool supplement = false;
  int merge = -1;
  const Contract* mainContract = nullptr;
  const Contract* renewedBy = nullptr;  // renewal made in the editor (the old row names the new one)
  const Contract* renews = nullptr;     // renewal made by the expiry handling (the new row names the old one)
  QDate updated;
  int year = 0;
  // filled while writing
  QString number;
  int serial = 0;
  qint64 id = 0;

  QDate end() const { return start.addMonths(months).addDays(-1); }
};

class Writer {
 public:
  explicit Writer(DbError* error) : error_(error), d_(dialect()), today_(QDate::currentDate()) {}

  bool ok() const { return ok_; }

  void insert(const QString& table, const QStringList& columns, const QVariantList& values) {
    if (!ok_) return;
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    const QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columns.join(QLatin1Char(',')) +
                        QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    ok_ = exec(sql, values, error_);
  }

  qint64 insertId(const QString& table, const QStringList& columns, const QVariantList& values,
                  const QString& idColumn) {
    if (!ok_) return -1;
    const qint64 id = insertReturningId(table, columns, values, idColumn, error_);
    ok_ = id > 0;
    return id;
  }

  QVariant date(const QDate& d) const { return d.isValid() ? d_.dateParam(d) : nullValue(); }
  QVariant moment(const QDateTime& t) const { return t.isValid() ? d_.dateTimeParam(t) : nullValue(); }
  const QDate& today() const { return today_; }
  // First day of the month `k` months from the present one.
  QDate month(int k) const { return QDate(today_.year(), today_.month(), 1).addMonths(k); }

  void organisation();
  void rights();
  void suppliers();
  void subjectsAndTypes();
  void contracts();

 private:
  void writeContract(Contract& c);
  void receiptPlan(const Contract& c, int count, int stepMonths, qint64 each, int paid, qint64 partial = 0);
  void paymentPlan(const Contract& c, int count, int stepMonths, qint64 each, int paid, qint64 partial = 0,
                   bool voidedTry = false);
  void milestone(const Contract& c, const QString& stage, const QString& requirement, const QDate& due,
                 const QString& result, const QString& checker, const QDate& checked);
  void attachment(const Contract& c, const QString& name, const QString& text);
  qint64 officeDocument(const Contract& c, const QDate& ended, int approved);

  DbError* error_;
  Dialect d_;
  QDate today_;
  bool ok_ = true;
  QHash<QString, QString> prefix_, subject_, signer_, clerk_;
  QHash<QString, QList<QPair<QString, QString>>> route_;  // type → steps (department, post)
  QHash<QString, Party> suppliers_, parties_;
};

}  // namespace db::demo
