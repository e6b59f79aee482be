#pragma once
#include <QString>

// A save whose commit's answer was lost and whose key was then found is stored: its store hands
// that back with the press's outcome (CommitOutcome::afterLoss on a commit that stored), and the
// window tells it here, in the one wording, once the save has returned.
namespace StoredAfterLoss {

// "与数据库的连接曾经中断，现已重新连接。<what>已经保存，不必重新保存。" when `found`; `what` empty:
// "刚才的操作". Never inside a wait: there it comes once the wait is over. Nothing when not found.
void tell(bool found, const QString& what = QString());

}  // namespace StoredAfterLoss
