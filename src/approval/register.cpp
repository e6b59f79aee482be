/*
 * Points the contract-submit opener at Submission's click handler and installs the route editor's
 * opener.
 */
#include "approval/register.h"

#include "approval/route_edit_window.h"
#include "approval/submission.h"
#include "common/approval_openers.h"

void registerApprovalWindows() {
  Openers::ContractSubmit = Submission::Command9_Click;
  registerRouteEditWindow();
}
