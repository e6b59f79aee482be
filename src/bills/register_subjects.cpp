#include "bills/register.h"

void registerSubjectWindows() {}
