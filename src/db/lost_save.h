#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "db/connection.h"

// A save whose connection was lost before its answer came: the commit may have reached the
// server or not. Saving again would store a numbered record twice, so such a save looks for
// what it wrote (by its number, or by a value it alone wrote) before the user is told anything.
namespace db {

enum class LostSave { NotLost, Stored, NotStored, Unknown };

// NotLost unless `e` is a connection lost after the commit was sent (DbError::outcomeUnknown);
// a write lost before that is gone, and the usual message says so. Otherwise `find` runs on the
// reopened Conn and says whether the save's rows are there; nullopt when it cannot tell (the
// database is still away), which is Unknown.
LostSave lostSaveOutcome(const DbError& e, const std::function<std::optional<bool>()>& find);

// "与数据库的连接曾经中断，现已重新连接。<what>已经保存，不必重新保存。"
QString storedAfterLossMessage(const QString& what);
// "与数据库的连接中断，无法确认<what>是否已经保存。<check>"
QString unknownAfterLossMessage(const QString& what, const QString& check);

// Tells the user (information icon, title "提示"): Stored and Unknown in the words above,
// NotStored as any lost connection (reconnectedMessage: save again). Nothing for NotLost.
void showLostSave(LostSave outcome, const QString& what, const QString& check);

}  // namespace db
