#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

#include "db/connection.h"

// The internal approval route of a contract (合同实际流转路径设置) and its first approval tasks
// (合同流转信息表), filed with the contract's submission in one transaction.
namespace RouteFiling {

// One step as the countersign dialog shows it, in displayed order.
struct Step {
  QString 部门编号;
  QString 岗位编号;
  qint16 决策权 = 0;
  int 顺序 = 0;  // the order number shown (0 on a parallel route)
};

struct Result {
  enum class Outcome { Filed, AlreadySubmitted, Failed };
  Outcome outcome = Outcome::Failed;
  qint64 contractId = 0;
  QDateTime submitted;  // the contract's 提交日期, to the second
  db::DbError error;
  // Filed: the commit's answer was lost and its key then found, which the window tells
  bool foundAfterLoss = false;
};

// Parallel: every step with 环节序号 0 and a task each. Sequential: the steps with their order
// numbers and a task for the first step only. The contract is marked "审批中" with the submission
// time, unless it was submitted already (then nothing is written).
Result file(const QString& contractNo, const QList<Step>& steps, bool parallel);

}  // namespace RouteFiling
