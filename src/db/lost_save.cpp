#include "db/lost_save.h"

namespace db {

std::optional<SaveOutcome> lostSaveOutcome(const DbError& e, const std::function<std::optional<bool>()>& find) {
  // lost before the commit was sent: the work went with its session
  if (!e.connectionLost() || !e.outcomeUnknown) return std::nullopt;
  // the rows found say stored; not finding them proves nothing while the old session may still
  // commit, which only the commit's own lookup of its key can rule out
  const std::optional<bool> found = find ? find() : std::nullopt;
  return found && *found ? SaveOutcome::Stored : SaveOutcome::Unknown;
}

QString storedAfterLossMessage(const QString& what) {
  return QStringLiteral("与数据库的连接曾经中断，现已重新连接。") + what + QStringLiteral("已经保存，不必重新保存。");
}

QString storedEarlierMessage(const QString& what) {
  return QStringLiteral("上次连接中断时无法确认的保存，现已查明：") + what + QStringLiteral("已经保存，不必重新保存。");
}

QString unknownAfterLossMessage(const QString& what, const QString& check) {
  return QStringLiteral("与数据库的连接中断，无法确认") + what + QStringLiteral("是否已经保存。") + check;
}

QString unknownOnCloseMessage(const QString& what, const QString& check) {
  return QStringLiteral("窗口关闭时仍无法确认") + what +
         QStringLiteral("是否已经保存。本机已记下这次保存，再次保存或下次登录时会先查明。") + check;
}

}  // namespace db
