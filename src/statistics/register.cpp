#include "statistics/register.h"

void registerStatisticsWindows() {}
