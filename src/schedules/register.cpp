#include "schedules/register.h"

#include "schedules/plan_setup.h"

void registerScheduleWindows() { registerPlanSetupWindow(); }
