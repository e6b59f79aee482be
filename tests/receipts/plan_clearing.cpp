/*
 * Deletes a contract's receipt plan through the plan store, and hands back what it kept only on
 * success.
 */
#include "plan_clearing.h"

#include "schedules/plan_store.h"

bool clearReceiptPlan(const QString& contractNo, QStringList* kept, QSqlDatabase conn) {
  PlanDeletion d;
  db::DbError e;
  if (!deletePlan(receiptPlanTable(), contractNo, &d, &e, conn)) {
    qWarning("清空计划: %s", qPrintable(e.description));
    return false;
  }
  if (kept) *kept = d.booked;
  return true;
}
