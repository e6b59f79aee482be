#pragma once
#include <QString>
#include <functional>

// Openers of the schedule windows (the plan editor), for windows of earlier subsystems.
namespace Openers {

// The plan editor frm合同收付款计划设置, shown modally; it hands nothing back.
struct PlanSetupRequest {
  QString contractNo;  // Text1(1)
  QString name;        // Text1(0)
  QString amount;      // Text1(4) as the editor shows it: the total to split when numeric
  QString startDate;   // Text1(5); empty keeps the window's start date
  QString endDate;     // Text1(6); empty keeps the window's end date
  QString category;    // 合同类别 of the contract's type: "收款合同" works on the receipt plan
};

inline std::function<void(const PlanSetupRequest&)> PlanSetupOpen;

}  // namespace Openers
