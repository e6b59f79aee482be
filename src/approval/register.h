#pragma once
// Hooks the approval workflow's windows into the openers (called once at start-up and by tests).
void registerApprovalWindows();
