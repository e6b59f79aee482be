#pragma once
#include <QDate>
#include <QString>
#include <functional>

// Openers of the schedules' windows that only the register's windows call.
namespace Openers {

// The schedule editor frm合同收付款计划设置, shown modally.
struct PlanSetupRequest {
  QString heading;  // Label1: contract number and name joined by one blank
  QString amount;   // Label13(1): the contract amount as the editor shows it
  QDate start;      // DTPicker2; invalid leaves the picker at its own default
  QDate end;        // DTPicker3; the same
  QString caption;  // "合同收款计划设置": the receipt plan; anything else: the payment plan
};

inline std::function<void(const PlanSetupRequest&)> PlanSetupOpen;

}  // namespace Openers
