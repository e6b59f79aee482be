#pragma once
#include <QString>
#include <functional>

class FlexGrid;
class QWidget;

// Openers of the approval workflow's windows.
namespace Openers {

// The record editor's submit and flow button (caption "提交" or "流转情况"): the contract as the
// editor shows it, and the answers through which the editor refreshes its own controls.
struct ContractSubmitRequest {
  bool submit = false;    // the caption is "提交"; otherwise the flow is shown
  QString officeNumber;   // the office document's number (the button's tag); "" for an internal route
  qint64 contractId = 0;  // the number box's tag
  QString 合同名称, 合同编号, 对方单位, 合同类型, 合同金额, 起始日期, 终止日期, 合同部门, 主要条款;
  bool 合格供方 = false;
  QString typeCategory;  // 合同类别 of the type shown
  // The stored contract changed: the editor loads it again.
  std::function<void()> changed;
  // The countersign route was filed: the editor shows the contract as submitted.
  std::function<void()> routeFiled;
  // The flow: the editor fills its flow grid through `fill` (which reports its own errors) and
  // shows its approval panel.
  using FlowFill = std::function<void(FlexGrid* grid, QWidget* window)>;
  std::function<void(const FlowFill& fill)> showFlow;
};
inline std::function<void(const ContractSubmitRequest&)> ContractSubmit;

// The route editing window frm合同流转路径修改, shown modally: the contract (the window's tag) and
// the highest step number that has already flowed (the tag of its Text13; 0 when none has).
struct RouteEditRequest {
  QString contractNo;
  int flowed = 0;
};
inline std::function<void(const RouteEditRequest&)> RouteEditOpen;

}  // namespace Openers
