#pragma once
#include <QString>
#include <functional>

class QWidget;

// Openers of the approval workflow's windows.
namespace Openers {

// The record editor's submit and flow button (caption "提交" or "流转情况"): the approval
// workflow answers the click with the editor that holds the contract.
inline std::function<void(QWidget* editor)> ContractSubmit;

// The route editing window frm合同流转路径修改, shown modally: the contract (the window's tag) and
// the highest step number that has already flowed (the tag of its Text13; 0 when none has).
struct RouteEditRequest {
  QString contractNo;
  int flowed = 0;
};
inline std::function<void(const RouteEditRequest&)> RouteEditOpen;

}  // namespace Openers
