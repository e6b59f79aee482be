#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "approval/route_steps.h"
#include "common/approval_openers.h"
#include "db/connection.h"

// The record editor's submit and flow button and the procedures behind it, working on what the
// editor hands over. While the contract has not been submitted ("提交") a click assembles the
// route from the contract type and takes one road: no route (未设置处理), the office document when
// the countersign templates are configured, or the countersign route dialog. Once submitted
// ("流转情况") it shows the flow. The editor refreshes itself through the request's answers.
namespace Submission {

using Request = Openers::ContractSubmitRequest;

// The route and the multi-level flag, rebuilt by every submission.
struct EditorRoute {
  QList<ContractRouteStep> route;
  bool multiLevel = false;
};

// The Click of Command9. Any failure ends it with one box: error number, "|", description.
void Command9_Click(const Request& editor);

// Submission of a contract whose type has no route: approved at once, or a route built by hand.
// A failed statement comes back for the click's box.
std::optional<db::DbError> 未设置处理(const Request& editor);

// Fills the sheet and plan templates from the editor; false with the error (nothing written).
bool OA审批文件生成(const Request& editor, QString& sheet, QString& plan, db::DbError* error);

// Files the office document; its number, or "" after the filing's own box.
QString 生成会签文件(const Request& editor, const EditorRoute& route, const QString& sheet, const QString& plan);

// CountersignOpen for the editor: the contract list's department tree, the contract's number,
// name and type name. Whether a route was filed; the editor is told when one was, and reloads
// the contract when it was found submitted from another desk.
bool openCountersign(const Request& editor);

}  // namespace Submission
