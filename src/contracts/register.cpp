#include "contracts/register.h"

void registerContractWindows() {}
