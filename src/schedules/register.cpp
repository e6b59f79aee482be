#include "schedules/register.h"

void registerScheduleWindows() {}
