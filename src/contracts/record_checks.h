#pragma once
#include <QDate>
#include <QString>
#include <optional>

// The record editor's checks before a save, in the order the user hears of them. No widgets and
// no database: the window fills an Entry from its boxes and shows the refusal it gets back.
namespace RecordChecks {

// The texts the name and number boxes start with: they count as empty.
inline const QString kNumberPrompt = QStringLiteral("<请输入合同编号>");
inline const QString kNamePrompt = QStringLiteral("<请输入合同名称>");

// What a save would write, as the boxes hold it.
struct Entry {
  bool isNew = false;  // mode "新增"
  QString name;
  QString number;      // as it is stored: a new one trimmed
  QString type;        // the type box's "code name"
  QDate start, end;    // invalid when the box holds no date
  QString amount;      // trimmed; empty stores Null
  QString department;  // a new contract's department code
  // the counterparty and its bank data as they are stored, the clauses and the signatories
  QString counterparty, bank, account, taxNumber, clauses, theirSignatory, ourSignatory;
};

// How a refusal is shown: in the program's plain box, or in the value limits' form (information
// icon, title "提示").
enum class Form { Plain, Limits };

struct Refusal {
  QString message;
  Form form = Form::Plain;
};

// The first thing the save refuses; nullopt when it may write.
std::optional<Refusal> firstRefusal(const Entry& entry);

}  // namespace RecordChecks
