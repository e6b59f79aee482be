#pragma once
#include <QString>
#include <functional>

class FlexGrid;

// How windows open windows of later subsystems without including them. A window registers its
// opener when its library is set up (see each subsystem's register function); an opener that
// nobody registered does nothing.
namespace Openers {

// The record editor (tag "新增", "修改" or "查看").
struct ContractRecordRequest {
  QString tag;
  QString deptCode;    // Text3.Tag
  QString deptText;    // Text3.Text: "code name"
  QString contractNo;  // Text1(1).Text (not for "新增")
  QString id;          // Text1(1).Tag (not for "新增")
  bool lockNumber = false;
};

// The receipt window frm合同收款.
struct ReceiptEntryRequest {
  QString contractNo;  // Text3(0).Tag
  QString name;        // Text3(0).Text
  QString deptText;    // Text3(1).Text
};

// The payment window frm合同付款处理.
struct PaymentEntryRequest {
  QString contractNo, name, id, amount, deptText, subject, loginDeptText, loginDeptCode;
  QString counterparty, bank, account;
};

// The milestone plan frm合同履行计划 (tag "编辑" or "浏览").
struct PerformancePlanRequest {
  QString tag;
  QString contractNo, name;
  QString title;  // empty keeps the window's own
};

// The expiry handling window frm合同到期处理.
struct TerminationRequest {
  QString contractNo, name;
};

inline std::function<void()> ContractListOpen;
inline std::function<void()> ContractListRefresh;
inline std::function<void()> ExpiryReminderOpen;
// which: "合同汇总统计" or "合同收付款统计"
inline std::function<void(const QString& which)> StatisticsOpen;
inline std::function<void(const ContractRecordRequest&)> ContractRecordOpen;
inline std::function<void(const ReceiptEntryRequest&)> ReceiptEntryOpen;
inline std::function<void(const PaymentEntryRequest&)> PaymentEntryOpen;
inline std::function<void(const PerformancePlanRequest&)> PerformancePlanOpen;
inline std::function<void(const TerminationRequest&)> TerminationOpen;
// The grid export window frmToExcel: its Config with the grid, the sheet name and the title.
inline std::function<void(FlexGrid* grid, const QString& sheetName, const QString& title)> GridExportOpen;

// --- Accounting subjects, invoice-subject mapping and the print-file export (bills) ---------
// SubjectBrowseOpen: frm会计科目浏览 with its mode text ("会计科目转换", "合同付款", …), shown
// modeless and brought to the front; "合同付款" answers through SubjectBrowseHandback合同付款
// (common/payments_openers.h).
inline std::function<void(const QString& tag)> SubjectBrowseOpen;
// SubjectMappingOpen: frm会计科目转换, for the suite's other modules (no menu entry here).
inline std::function<void()> SubjectMappingOpen;
// PrintExportOpen: frm打印文件导出 (request in common/print_export_request.h).
struct PrintExportRequest;
inline std::function<void(const PrintExportRequest&)> PrintExportOpen;

// Calls an opener when one is registered; false when none is.
template <class F, class... Args>
bool call(const F& f, Args&&... args) {
  if (!f) return false;
  f(std::forward<Args>(args)...);
  return true;
}

}  // namespace Openers
