#pragma once
#include <QString>

#include "db/connection.h"

namespace db {

// What a save module hands back to its window, which only shows it: written, refused by a rule
// before anything was written, refused because the rows changed since the window read them, or a
// database failure. Nothing of a save that is not Done is left in the database.
struct SaveResult {
  enum class Outcome { Done, Refused, Changed, Failed };
  Outcome outcome = Outcome::Failed;
  QString message;  // Refused, Changed
  DbError error;    // Failed
  // Done: its commit's answer was lost and its key then found; the window tells it
  bool foundAfterLoss = false;

  bool done() const { return outcome == Outcome::Done; }
};

}  // namespace db
