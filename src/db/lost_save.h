#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "db/connection.h"

// A save whose connection was lost before its answer came: the commit may have reached the
// server or not. Saving again would store a numbered record twice, so such a save looks for
// what it wrote (by its key, its number, or a value it alone wrote) before it is written again.
namespace db {

// nullopt unless `e` is a connection lost after the commit was sent (DbError::outcomeUnknown);
// a write lost before that is gone, and the usual message says so. Otherwise `find` runs on the
// reopened Conn and says whether the save's rows are there: found is Stored; not found, or
// nullopt when it cannot tell, stays Unknown (the old session may yet commit).
std::optional<SaveOutcome> lostSaveOutcome(const DbError& e, const std::function<std::optional<bool>()>& find);

// "与数据库的连接曾经中断，现已重新连接。<what>已经保存，不必重新保存。"
QString storedAfterLossMessage(const QString& what);
// "上次连接中断时无法确认的保存，现已查明：<what>已经保存，不必重新保存。": a save kept by an
// earlier run of the program or by another one on the desk, whose link this run never lost.
QString storedEarlierMessage(const QString& what);
// "与数据库的连接中断，无法确认<what>是否已经保存。<check>"
QString unknownAfterLossMessage(const QString& what, const QString& check);
// "窗口关闭时仍无法确认<what>是否已经保存。本机已记下这次保存，再次保存或下次登录时会先查明。<check>"
QString unknownOnCloseMessage(const QString& what, const QString& check);

// A save whose outcome was unknown, looked for again on Conn as commit looks for it: the
// connection reopened when it is gone, and on PostgreSQL a missing key certain only once the old
// session has ended. Nothing is shown.
SaveOutcome lookUpSave(const QString& key, const QString& backend);

}  // namespace db
