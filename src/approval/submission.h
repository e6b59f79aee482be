#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "approval/route_steps.h"
#include "db/connection.h"

class FrmContractInfo;

// The record editor's submit and flow button and the editor procedures behind it. While the
// contract has not been submitted ("提交") a click assembles the route from the contract type and
// takes one road: no route (未设置处理), the office document when the countersign templates are
// configured, or the countersign route dialog. Once submitted ("流转情况") it shows the flow.
namespace Submission {

// The route and the multi-level flag of an editor window, rebuilt by every submission.
struct EditorRoute {
  QList<ContractRouteStep> route;
  bool multiLevel = false;
};
EditorRoute& routeOf(FrmContractInfo* editor);

// The Click of Command9. Any failure ends it with one box: error number, "|", description.
void Command9_Click(FrmContractInfo* editor);

// Submission of a contract whose type has no route: approved at once, or a route built by hand.
// A failed statement comes back for the click's box.
std::optional<db::DbError> 未设置处理(FrmContractInfo* editor);

// Fills the sheet and plan templates from the editor; false with the error (nothing written).
bool OA审批文件生成(FrmContractInfo* editor, QString& sheet, QString& plan, db::DbError* error);

// Files the office document; its number, or "" after the filing's own box.
QString 生成会签文件(FrmContractInfo* editor, const QString& sheet, const QString& plan);

// The flow lists in the editor's approval panel.
void XZ审批列表(FrmContractInfo* editor);
void 审批列表(FrmContractInfo* editor);

// CountersignOpen from the editor: the contract list's department tree, the contract's number,
// name and type name. Whether a route was filed.
bool openCountersign(FrmContractInfo* editor);

}  // namespace Submission
