#include "db/lost_save.h"

#include "platform/prompt.h"

#include <utility>

namespace db {

LostSave lostSaveOutcome(const DbError& e, const std::function<std::optional<bool>()>& find) {
  // lost before the commit was sent: the work went with its session
  if (!e.connectionLost() || !e.outcomeUnknown) return LostSave::NotLost;
  // the rows found say stored; not finding them proves nothing while the old session may still
  // commit, which only the commit's own lookup of its key can rule out
  const std::optional<bool> found = find ? find() : std::nullopt;
  return found && *found ? LostSave::Stored : LostSave::Unknown;
}

QString storedAfterLossMessage(const QString& what) {
  return QStringLiteral("与数据库的连接曾经中断，现已重新连接。") + what + QStringLiteral("已经保存，不必重新保存。");
}

QString unknownAfterLossMessage(const QString& what, const QString& check) {
  return QStringLiteral("与数据库的连接中断，无法确认") + what + QStringLiteral("是否已经保存。") + check;
}

void showLostSave(LostSave outcome, const QString& what, const QString& check) {
  switch (outcome) {
    case LostSave::NotLost:
      return;
    case LostSave::Stored:
      Prompt::show(storedAfterLossMessage(what), Prompt::Icon::Information, QStringLiteral("提示"));
      return;
    case LostSave::Unknown:
      Prompt::show(unknownAfterLossMessage(what, check), Prompt::Icon::Information, QStringLiteral("提示"));
      return;
    case LostSave::NotStored:
      // looked for and not there: saving again stores it once
      Prompt::show(reconnectedMessage(), Prompt::Icon::Information, QStringLiteral("提示"));
      return;
  }
}

bool PendingSave::keep(const DbError& e, const QString& what, const QString& check) {
  if (!e.connectionLost() || !e.outcomeUnknown) return false;
  const UnknownSave last = std::exchange(lastUnknownSave(), UnknownSave{});
  pending_ = true;
  key_ = last.key;
  backend_ = last.backend;
  what_ = what;
  check_ = check;
  return true;
}

PendingSave::Settled PendingSave::settle(const std::function<bool()>& foundByContent) {
  if (!pending_) return Settled::NotStored;
  SaveFound found = lookUpSave(key_, backend_);
  if (found == SaveFound::Unknown && foundByContent && foundByContent()) found = SaveFound::Stored;
  switch (found) {
    case SaveFound::Stored:
      showLostSave(LostSave::Stored, what_, check_);
      clear();
      return Settled::Stored;
    case SaveFound::NotStored:
      clear();
      return Settled::NotStored;
    case SaveFound::Unknown:
      break;
  }
  showLostSave(LostSave::Unknown, what_, check_);
  return Settled::Unknown;
}

bool PendingSave::mayWrite(const std::function<void()>& shownStored) {
  switch (settle()) {
    case Settled::NotStored:
      return true;
    case Settled::Unknown:
      return false;
    case Settled::Stored:
      break;
  }
  if (shownStored) shownStored();
  return false;
}

QString unknownOnCloseMessage(const QString& what, const QString& check) {
  return QStringLiteral("窗口关闭时仍无法确认") + what + QStringLiteral("是否已经保存。") + check;
}

void PendingSave::tellOnClose() const {
  if (pending_) Prompt::show(unknownOnCloseMessage(what_, check_), Prompt::Icon::Information, QStringLiteral("提示"));
}

}  // namespace db
