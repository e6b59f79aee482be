/*
 * Defines the registration hook with an empty body; calling it changes nothing.
 */
#include "shell/register.h"

void registerShellWindows() {}
