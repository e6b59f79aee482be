#pragma once
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "common/subject_tree.h"
#include "db/connection.h"

// The subjects the budget-subject picker offers: those the reimbursement type's statement lists,
// hung under their ancestors from the chart of accounts.
namespace BudgetSubjects {

struct Filter {
  QString deptCode;  // the contract's department
  QString type;      // "预算", "非预算" or "其他"
  QString category;  // the expense category
  QDateTime now;
};

// The listed subjects in code order; an unknown type lists none (no statement runs).
std::optional<std::vector<SubjectTree::Row>> listed(const Filter& f, db::DbError* error);
// The whole chart of accounts, read once.
std::optional<std::vector<SubjectTree::Row>> chart(db::DbError* error);

// 预算科目树加载 over AddShangJi: every listed subject once, each with the chain of its ancestors
// from the chart up to a top-level subject, whatever their flags. An ancestor the chart lacks,
// or a chain that loops, leaves the subject at the root.
SubjectTree::Forest 预算科目树加载(const std::vector<SubjectTree::Row>& listed,
                                   const std::vector<SubjectTree::Row>& chart);

// The node key of a subject: its code, a blank and "K".
inline QString nodeKey(const QString& code) { return code + QStringLiteral(" K"); }

}  // namespace BudgetSubjects
