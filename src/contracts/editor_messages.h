#pragma once
#include <QString>

#include "contracts/department_rules.h"
#include "db/connection.h"
#include "platform/prompt.h"

// How the record editor's files report failures.
namespace EditorMessages {

// Loader, save and action failures: number, one blank, description; information icon; the
// program's name. A lost connection has its own message.
inline void dbError(const db::DbError& e) {
  if (db::showConnectionLoss(e)) return;
  Prompt::show(e.number + QLatin1Char(' ') + e.description, Prompt::Icon::Information, executableTitle());
}

// List fills: the description alone.
inline void description(const db::DbError& e) {
  if (db::showConnectionLoss(e)) return;
  Prompt::show(e.description, Prompt::Icon::Information, executableTitle());
}

// A refused write in words (the contract changed or went meanwhile).
inline void problem(const QString& text) { Prompt::show(text, Prompt::Icon::Information, executableTitle()); }

}  // namespace EditorMessages
