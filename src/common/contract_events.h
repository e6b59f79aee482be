#pragma once
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

// What a window did to a stored contract, told to whichever windows show it; each refreshes its
// own controls (the contract list the row of that contract).
class ContractEvents : public QObject {
  Q_OBJECT

 public:
  static ContractEvents& instance();

 signals:
  // Its countersign route was filed at `submitted`.
  void submitted(qint64 contractId, const QDateTime& submitted);
  // It was terminated on `date` and now stands in `state`.
  void terminated(qint64 contractId, const QDate& date, const QString& state);
  // A document out for its instalments was taken in or changed outside the receipt window's own
  // flow (a late gateway answer, an invoice kept as issued): the documents out are read again,
  // with `plan` the instalments too.
  void outstandingChanged(bool plan);
};
