#pragma once

// The program's name and icon for every window and message box: the application's name is
// the title of the boxes that name none (Prompt::appTitle), and every window shows the
// program's own icon rather than the toolkit's. Call once the application object exists.
void applyProgramIdentity();
