#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/money.h"
#include "db/connection.h"
#include "db/save_result.h"
#include "core/payment_rules.h"

// Writing one reimbursement form for the ticked instalments of a payment contract: the budget
// gate, the route, the number and every row in one transaction.
namespace FormGeneration {

// A listed attachment, read before the transaction.
struct StoredFile {
  bool picture = false;
  QString suffix;           // "Jpg" for a picture
  QByteArray bytes, thumb;  // thumb: pictures only
};

// One ticked instalment with an amount.
struct Payment {
  qint64 planId = 0;
  Money shownOpen;  // the grid's 余额
  Money amount;
};

struct Input {
  QString deptText;    // the contract's department, "code name" (Text3(5))
  QString loginDept;   // Text8's tag
  QString type;        // Combo2
  QString category;    // Combo3
  QString subject;     // Text10
  Money amount;        // Text1
  QString amountText;  // Text1 as typed
  QDate paymentDate;   // DTPicker1
  QString method;      // Combo1
  bool cash = false;
  QVariant cardBank, cardName, cardNumber;  // cash forms
  QString counterparty, bank, account;      // bank forms
  QString handlerName;
  QString userCode;
  QString contractNo, contractName;
  QString invoiceNo;
  std::vector<StoredFile> files;
  std::vector<Payment> payments;
  QDateTime now;  // workstation clock
};

struct Result : db::SaveResult {
  std::optional<QString> balanceText;  // the budget balance shown after a check
  qint64 formId = -1;
  QString number;
};

// Progress for the status line while writing.
using Status = std::function<void(const QString&)>;

// Everything of one form, on `conn`, or nothing.
Result generate(const QSqlDatabase& conn, const Input& in, const Status& status = {});

// The message when an instalment was paid or removed since the grid was filled.
inline const QString kPlanChanged =
    QStringLiteral("付款计划已被其他用户修改（已付金额或余额有变化），已重新读取，请重新核对付款金额后再确定");

// The form number scheme: one serial over the whole table.
QString numberLockKey();

}  // namespace FormGeneration
