#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "db/connection.h"

// The statements of the route editing window. Steps up to the flowed-step number are protected
// here as well as in the window: a statement never deletes or renumbers a step whose 环节序号 has
// flowed.
namespace RouteEdit {

// One stored step with its department and post names.
struct StepRow {
  qint64 id = 0;
  QString 部门编号, 职能部门名称, 岗位编号, 岗位名称;
  bool 决策权 = false;
  int 环节序号 = 0;
  bool 单级流转 = false;
};
// The contract's steps by 环节序号 and ID; a step whose department or post is unknown is left out.
std::optional<QList<StepRow>> steps(const QString& contractNo, db::DbError* error = nullptr);
// 单级流转 of the contract's first stored step; nullopt also when it has none (error not set).
std::optional<bool> firstStepParallel(const QString& contractNo, db::DbError* error = nullptr);

// A department of the tree with its current parent ("" for none).
struct DeptRow {
  QString code, name, parent;
};
// Active departments that issue bills, with each current parent link, by code.
std::optional<QList<DeptRow>> treeDepartments(db::DbError* error = nullptr);
// One active department with its current parent, whether it issues bills or not; nullopt with
// no error when there is none.
std::optional<DeptRow> department(const QString& code, db::DbError* error = nullptr);

// The active posts of a department as "code name", by code, each once.
std::optional<QStringList> posts(const QString& deptCode, db::DbError* error = nullptr);

// A new step; on a parallel route also its task. The new step's ID, or -1. `foundAfterLoss` (here
// and below): done, and the commit's answer was lost and its key then found, which the window tells.
qint64 addStep(const QString& contractNo, const QString& dept, const QString& post, bool decision, int number,
               bool parallel, db::DbError* error = nullptr, bool* foundAfterLoss = nullptr);

enum class Change { Done, Refused, Failed };
// A step of a parallel route and the contract's tasks of its post.
Change deleteParallel(const QString& contractNo, qint64 id, const QString& post, db::DbError* error = nullptr,
                      bool* foundAfterLoss = nullptr);
// A step of a sequential route that has not flowed (环节序号 above `flowed`); the later steps
// move up by one.
Change deleteSequential(const QString& contractNo, qint64 id, int number, int flowed, db::DbError* error = nullptr,
                        bool* foundAfterLoss = nullptr);
// Exchanges the numbers of two neighbouring steps: step `id` carrying `number` gets `newNumber`
// and step `otherId` carrying `newNumber` gets `number`. Both or neither; refused when either no
// longer carries its number or would touch a step that has flowed.
Change exchange(qint64 id, int number, qint64 otherId, int newNumber, int flowed, db::DbError* error = nullptr,
                bool* foundAfterLoss = nullptr);

}  // namespace RouteEdit
