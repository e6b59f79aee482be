#pragma once
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "core/code_name.h"
#include "db/connection.h"

// The contract record: one row of 合同信息, its state vocabulary, the contract types and the
// few rules about a contract that several windows share. Names here are used by the record
// editor, the list, the approval, schedule, receipt and payment windows: keep them stable.

inline const QString k合同信息 = QStringLiteral("合同信息");

// Column names of 合同信息 (identifiers in SQL and keys of ContractRecord).
namespace ContractCol {
inline const QString id = QStringLiteral("id");
inline const QString 合同编号 = QStringLiteral("合同编号");
inline const QString 流水号 = QStringLiteral("流水号");
inline const QString 年份 = QStringLiteral("年份");
inline const QString 合同名称 = QStringLiteral("合同名称");
inline const QString 合同类型 = QStringLiteral("合同类型");
inline const QString 对应部门 = QStringLiteral("对应部门");
inline const QString 合同状态 = QStringLiteral("合同状态");
inline const QString 合同金额 = QStringLiteral("合同金额");
inline const QString 合同起始日期 = QStringLiteral("合同起始日期");
inline const QString 合同终止日期 = QStringLiteral("合同终止日期");
inline const QString 合同期限 = QStringLiteral("合同期限");
inline const QString 字 = QStringLiteral("字");
inline const QString 主要条款 = QStringLiteral("主要条款");
inline const QString 对方单位 = QStringLiteral("对方单位");
inline const QString 对方开户行 = QStringLiteral("对方开户行");
inline const QString 对方帐号 = QStringLiteral("对方帐号");
inline const QString 对方税号 = QStringLiteral("对方税号");
inline const QString 是否是合格供方 = QStringLiteral("是否是合格供方");
inline const QString 合格供方代码 = QStringLiteral("合格供方代码");
inline const QString 对方签约人 = QStringLiteral("对方签约人");
inline const QString 签约人 = QStringLiteral("签约人");
inline const QString 提交日期 = QStringLiteral("提交日期");
inline const QString 行政审批编号 = QStringLiteral("行政审批编号");
inline const QString 流转结束日期 = QStringLiteral("流转结束日期");
inline const QString 流转通过 = QStringLiteral("流转通过");
inline const QString 合同签订日期 = QStringLiteral("合同签订日期");
inline const QString 合同生效日期 = QStringLiteral("合同生效日期");
inline const QString 合同中止日期 = QStringLiteral("合同中止日期");
inline const QString 中止类别 = QStringLiteral("中止类别");
inline const QString 中止原因 = QStringLiteral("中止原因");
inline const QString 违约金处理方式 = QStringLiteral("违约金处理方式");
inline const QString 违约金 = QStringLiteral("违约金");
inline const QString 违约金收付日期 = QStringLiteral("违约金收付日期");
inline const QString 余款勾销 = QStringLiteral("余款勾销");
inline const QString 合同续签 = QStringLiteral("合同续签");
inline const QString 作废日期 = QStringLiteral("作废日期");
inline const QString 对应续约合同编号 = QStringLiteral("对应续约合同编号");
inline const QString 补充 = QStringLiteral("补充");
inline const QString 主合同编号 = QStringLiteral("主合同编号");
inline const QString 收付款计划合并 = QStringLiteral("收付款计划合并");
inline const QString CzyDH = QStringLiteral("CzyDH");
inline const QString updatedate = QStringLiteral("updatedate");

// Every column above, in table order.
const QStringList& all();
}  // namespace ContractCol

// The values of 合同状态.
namespace ContractState {
inline const QString 未提交 = QStringLiteral("未提交");
inline const QString 审批中 = QStringLiteral("审批中");
inline const QString 审批通过 = QStringLiteral("审批通过");
inline const QString 审批未通过 = QStringLiteral("审批未通过");
inline const QString 签约完成 = QStringLiteral("签约完成");
inline const QString 履行中 = QStringLiteral("履行中");
inline const QString 已中止 = QStringLiteral("已中止");
inline const QString 已作废 = QStringLiteral("已作废");
// written by the expiry handling
inline const QString 中止 = QStringLiteral("中止");
inline const QString 履行完成 = QStringLiteral("履行完成");
inline const QString 签约中 = QStringLiteral("签约中");

// Shown after the state of a contract in force whose end has come; never stored.
inline const QString 已到期标记 = QStringLiteral("(已到期)");

// Every stored value, in the order of the lifecycle.
const QStringList& all();
// A terminated contract, whichever writer set it: "已中止", "中止" or "履行完成".
const QStringList& terminated();
bool isTerminated(const QString& state);
}  // namespace ContractState

// The category of a contract type (合同类型.合同类别): which side of the money it is on.
namespace ContractCategory {
inline const QString 收款合同 = QStringLiteral("收款合同");
inline const QString 付款合同 = QStringLiteral("付款合同");
}  // namespace ContractCategory

// The type name left out of the list, the expiry reminder and the statistics.
inline const QString k租赁合同 = QStringLiteral("租赁合同");

// Receipt or payment side of a contract: the windows, plan tables and their date columns.
enum class PlanSide { Receipt, Payment };
// "付款合同" is the payment side; any other category (empty included) the receipt side.
PlanSide planSideOf(const QString& category);
QString planTableOf(PlanSide side);         // 合同收款计划表 / 合同付款计划表
QString planDateColumnOf(PlanSide side);    // 收款日期 / 付款日期
QString planAmountColumnOf(PlanSide side);  // 收款金额 / 付款金额

// Display forms of stored values: Null → "", dates in the short date form ("2024/1/5"), a
// moment with its time of day ("2024/1/5 9:03:07"); money "0.00".
QString displayDate(const QVariant& v);
// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss" (the ISO text SQLite keeps), read without the general
// parser; false for anything else.
bool parseStoredDate(QStringView s, QDate* date, QTime* time);
// The decimal digits of v (0 or more), at least minDigits of them, written at `at`: for the
// writers of dates that build a text in place. Returns the end of what was written.
char16_t* writeDigits(char16_t* at, int v, int minDigits = 1);
QString displayMoney(const QVariant& v);
// The date in an entry box's text: the short date form, or "yyyy-M-d", "yyyy/M/d", "yyyy.M.d",
// "yyyyMMdd"; invalid when it holds none.
QDate dateOfEntry(const QString& text);

// One row of 合同信息 as read from the database, every column by name.
class ContractRecord {
 public:
  ContractRecord() = default;
  explicit ContractRecord(QHash<QString, QVariant> values) : v_(std::move(values)) {}

  QVariant value(const QString& col) const { return v_.value(col); }
  void setValue(const QString& col, const QVariant& v) { v_.insert(col, v); }
  bool isNull(const QString& col) const { return v_.value(col).isNull(); }
  // Null reads as "".
  QString text(const QString& col) const;
  QDate date(const QString& col) const { return db::toDate(v_.value(col)); }
  QDateTime dateTime(const QString& col) const { return db::toDateTime(v_.value(col)); }
  // A flag column is set when it holds a non-zero number; Null is not set.
  bool flag(const QString& col) const;
  qint64 id() const { return v_.value(ContractCol::id).toLongLong(); }
  QString number() const { return text(ContractCol::合同编号); }
  QString state() const { return text(ContractCol::合同状态); }

 private:
  QHash<QString, QVariant> v_;
};

// The contract with this number / id; nullopt when there is none or on error (error set then).
std::optional<ContractRecord> readContractByNumber(const QString& number, db::DbError* error = nullptr);
// The same on another connection than Conn.
std::optional<ContractRecord> readContractByNumber(QSqlDatabase conn, const QString& number, db::DbError* error);
std::optional<ContractRecord> readContractById(qint64 id, db::DbError* error = nullptr);

// One contract type (合同类型) as offered in the editor's list.
struct ContractType {
  QString code;      // 合同类型编号
  QString name;      // 合同类型
  QString category;  // 合同类别
  QString subject;   // 对应科目
  QString itemText() const { return codeNameText(code, name); }
};

// The types offered to a login post: every type with the company-wide right, otherwise the
// public ones (公用 = 1) and those set up for the login department in 合同使用部门设置. One
// statement; ordered by type code. nullopt on a database error.
std::optional<QList<ContractType>> offeredContractTypes(const QString& loginDeptCode, const QString& loginPostCode,
                                                        db::DbError* error = nullptr);

// Supplements with merged plans: a receipt or payment of a contract works on the instalments of
// its plan owner, which is the main contract (主合同编号) when the contract is a supplement
// (补充) flagged 收付款计划合并, and the contract itself otherwise.
QString planOwnerOf(const ContractRecord& c);
// The same, reading the contract by number; nullopt on a database error, the number itself
// when no such contract exists.
std::optional<QString> planOwnerOf(const QString& contractNo, db::DbError* error = nullptr);
// Condition on a 合同编号 column that selects the plan rows worked on together for `owner`:
// the owner's own rows and those of every supplement that names it and is flagged merged.
// Bind the owner's number twice, in order. Example:
//   Query q("SELECT … FROM 合同收款计划表 WHERE " + mergedPlanCondition("合同编号") + " ORDER BY 收款日期");
//   q.bind(owner).bind(owner);
QString mergedPlanCondition(const QString& contractNoColumn);
// The numbers of those contracts (the owner first, then the merged supplements by number).
std::optional<QStringList> mergedPlanContracts(const QString& owner, db::DbError* error = nullptr);
