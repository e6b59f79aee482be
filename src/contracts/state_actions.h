#pragma once
#include <QDate>
#include <QString>
#include <optional>

#include "db/connection.h"

// Signing, taking effect, terminating and voiding a contract: each is one UPDATE of its row in
// 合同信息, keyed by the number and id the editor shows and carrying the state the editor showed.
// When another client changed the state or deleted the contract meanwhile the UPDATE touches no
// row, nothing is written and the caller is told (Outcome::Changed).
namespace StateActions {

// The contract as the editor knows it.
struct Target {
  QString number;
  std::optional<qint64> id;      // the row's id; without it the number alone keys the row
  std::optional<QString> state;  // 合同状态 as shown; nullopt for a Null state
};

enum class Outcome { Done, Changed, Failed };

struct Result {
  Outcome outcome = Outcome::Failed;
  db::DbError error;  // Failed only
};

// Sets 合同签订日期, both signatories (empty texts stay empty texts, never Null) and the state
// "签约完成"; with `takesEffect` also 合同生效日期 = the signing date and the state "履行中".
// Only a contract whose flow passed (流转通过 = 1) is signed.
Result sign(const Target& t, const QDate& date, const QString& counterSignatory, const QString& ownSignatory,
            bool takesEffect);
// Sets 合同生效日期 and the state "履行中"; signing date and signatories stay.
Result takeEffect(const Target& t, const QDate& date);
// Sets 合同中止日期, the state "已中止" and 中止原因 (Null for an empty reason).
Result terminate(const Target& t, const QDate& date, const QString& reason);
// Sets 作废日期 = `today` and the state "已作废".
Result voidContract(const Target& t, const QDate& today);

// The state a signing reaches.
QString stateAfterSign(bool takesEffect);

// The question before signing: both signatories as they stand.
QString signQuestion(const QString& counterSignatory, const QString& ownSignatory);

// What the user is told when the UPDATE found the contract changed or gone.
QString changedMessage(const QString& number);

}  // namespace StateActions
