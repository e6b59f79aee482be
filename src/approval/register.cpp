#include "approval/register.h"

void registerApprovalWindows() {}
