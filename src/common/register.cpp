/*
 * Start-up hook that passes straight on to the grid export's registration.
 */
#include "common/register.h"

#include "common/grid_export.h"

void registerCommonWindows() { registerGridExportWindow(); }
