#include "db/lost_save.h"

#include "platform/prompt.h"

namespace db {

LostSave lostSaveOutcome(const DbError& e, const std::function<std::optional<bool>()>& find) {
  // lost before the commit was sent: the work went with its session
  if (!e.connectionLost() || !e.outcomeUnknown) return LostSave::NotLost;
  const std::optional<bool> found = find ? find() : std::nullopt;
  if (!found) return LostSave::Unknown;
  return *found ? LostSave::Stored : LostSave::NotStored;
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

}  // namespace db
