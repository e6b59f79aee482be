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
// reopened Conn and says whether the save's rows are there: found is Stored; not found, or
// nullopt when it cannot tell, stays Unknown (the old session may yet commit).
LostSave lostSaveOutcome(const DbError& e, const std::function<std::optional<bool>()>& find);

// "与数据库的连接曾经中断，现已重新连接。<what>已经保存，不必重新保存。"
QString storedAfterLossMessage(const QString& what);
// "与数据库的连接中断，无法确认<what>是否已经保存。<check>"
QString unknownAfterLossMessage(const QString& what, const QString& check);

// Tells the user (information icon, title "提示"): Stored and Unknown in the words above,
// NotStored as any lost connection (reconnectedMessage: save again). Nothing for NotLost.
void showLostSave(LostSave outcome, const QString& what, const QString& check);

// The last commit on Conn (this thread) whose outcome stayed unknown: the key it wrote before its
// COMMIT and the server process of its session (PostgreSQL). Cleared by each commit, and taken
// by PendingSave::keep.
struct UnknownSave {
  QString key, backend;
};
UnknownSave& lastUnknownSave();

// A save whose outcome was unknown, looked for again on Conn as commit looks for it: the
// connection reopened when it is gone, and on PostgreSQL a missing key certain only once the old
// session has ended. Nothing is shown.
enum class SaveFound { Stored, NotStored, Unknown };
SaveFound lookUpSave(const QString& key, const QString& backend);

// A save whose outcome stayed unknown, kept by the window that made it: before that window writes
// the same again, settle() looks for the save once more, and the window writes only when it is
// certainly absent.
class PendingSave {
 public:
  enum class Settled { Stored, NotStored, Unknown };

  // Kept when `e` is an unknown outcome (true); `what` and `check` name the save in the boxes.
  bool keep(const DbError& e, const QString& what, const QString& check);
  bool pending() const { return pending_; }
  void clear() { *this = PendingSave(); }
  // Nothing pending: NotStored. Otherwise the key is looked for as commit looks for it, and
  // `foundByContent` (when given) may find the save's rows, which says stored; never absent.
  // Stored and Unknown are told the user; Stored and NotStored end the pending save.
  Settled settle(const std::function<bool()>& foundByContent = {});
  // settle() before a press writes again: true when it may write (nothing pending, or certainly
  // not stored). A stored save runs `shownStored` (the window shows it saved) and gives false, as
  // a save still unknown does.
  bool mayWrite(const std::function<void()>& shownStored);
  // The window closes: a save still unknown is told the user, with what to check.
  void tellOnClose() const;

 private:
  bool pending_ = false;
  QString key_, backend_, what_, check_;
};

// "窗口关闭时仍无法确认<what>是否已经保存。<check>"
QString unknownOnCloseMessage(const QString& what, const QString& check);

}  // namespace db
