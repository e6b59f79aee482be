#pragma once
// Hooks the shell's windows into the openers (called once at start-up and by tests).
void registerShellWindows();
