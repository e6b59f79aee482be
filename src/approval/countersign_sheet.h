#pragma once
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

#include "db/connection.h"

// The countersign sheet of a contract filed as an office document: two HTML templates kept in
// SystemSetup, filled from the record editor. Every value put into the HTML is escaped.
namespace CountersignSheet {

inline const QString kSheetCode = QStringLiteral("合同会签单模板");
inline const QString kPlanCode = QStringLiteral("合同收付款计划模板");
inline const QString kNumberPlaceholder = QStringLiteral("《会签单编号》");

// Text for HTML: & < > " ' as character references.
QString htmlEscaped(const QString& text);

// 在行政办公审批: reads both templates. Yes when the sheet template is set (not empty); the plan
// template stays as passed when its row is missing. nullopt on a database error.
std::optional<bool> 在行政办公审批(QString& sheet, QString& plan, db::DbError* error = nullptr);

// The editor's texts as it shows them.
struct Fields {
  QString 合同名称, 编号, 合同部门, 合同类型, 起始日期, 终止日期, 合同金额, 对方单位, 主要条款;
  bool 合格供方 = false;
};
// Every placeholder of the sheet but "《会签单编号》", in their order.
QString fillSheet(const QString& sheet, const Fields& fields);
// "《会签单编号》" replaced by the document number.
QString withNumber(const QString& sheet, const QString& number);

// One instalment of the contract's plan as stored.
struct PlanRow {
  QVariant date, amount, condition;
};
// The receipt plan (合同收款计划表) or the payment plan of a contract, by date.
std::optional<QList<PlanRow>> readPlanRows(const QString& contractNo, bool receipt, db::DbError* error = nullptr);

// Fills the plan template: the heading placeholder, one copy of the row template per row between
// the head and the tail; empty text when there is no row. false with the error when the
// template lacks its row markers or a row lacks its date or amount.
bool fillPlan(QString& plan, bool receipt, const QList<PlanRow>& rows, db::DbError* error = nullptr);

// A plan value as text without any format: a date in the short form, an amount without
// trailing zeros.
QString dateText(const QVariant& v);
QString amountText(const QVariant& v);

}  // namespace CountersignSheet
