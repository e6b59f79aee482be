/*
 * Calls the four window registrations in turn; the termination one assigns
 * Openers::TerminationOpen, through which its window is opened.
 */
#include "schedules/register.h"

#include "schedules/expiry_reminder_window.h"
#include "schedules/performance_plan_window.h"
#include "schedules/plan_setup.h"
#include "schedules/termination_window.h"

void registerScheduleWindows() {
  registerPlanSetupWindow();
  registerPerformancePlanWindow();
  registerTerminationWindow();
  registerExpiryReminderWindow();
}
