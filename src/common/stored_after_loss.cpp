#include "common/stored_after_loss.h"

#include "common/unknown_saves.h"
#include "db/wait_hook.h"

namespace StoredAfterLoss {

void tell(bool found, const QString& what) {
  if (!found) return;
  // a box opened inside a wait would run the window's events under the saving code
  db::afterWaits([named = what.isEmpty() ? QStringLiteral("刚才的操作") : what] {
    UnknownSaves::show(db::SaveOutcome::Stored, named, QString());
  });
}

}  // namespace StoredAfterLoss
