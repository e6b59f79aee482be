#pragma once
#include <QDate>
#include <QDialog>
#include <QPrinter>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/payments_openers.h"
#include "payments/voucher_sheet.h"

class QLabel;
class QPrintPreviewWidget;
class QPushButton;

// The voucher window: the preview of the current sheet, paging, printing every sheet on the
// window's own printer (the print date recorded only once the job went out) and the print setup.
class FrmVoucherPrint : public QDialog {
 public:
  explicit FrmVoucherPrint(QWidget* parent = nullptr);
  ~FrmVoucherPrint() override;

  // The open protocol: mode, payment kind and the forms (one for "报销单").
  void fill(const Openers::VoucherPrintRequest& request);

  // PrintCertificate for every sheet, then the end of the document, then the print dates.
  bool printAll();
  QPrinter* printer() { return &printer_; }

  // The day recorded as print date: the client's clock unless a test sets another.
  static inline std::function<QDate()> clock;

  QPrintPreviewWidget* Picture1 = nullptr;  // the voucher preview
  // 0 "<" (Tag: the current sheet), 1 ">" (Tag: the form's id), 2 "|<", 3 ">|"
  std::array<QPushButton*, 4> Command4{};
  QLabel* Label1 = nullptr;         // "第 n 张 共 m 张" (Tag: the number of sheets)
  QPushButton* Command2 = nullptr;  // "打印设置"
  QPushButton* Command1 = nullptr;  // "打印" (Tag: the payment kind, "现金" or "网上银行")
  QPushButton* Command3 = nullptr;  // "取消"

  const std::vector<qint32>& 报销单ID列表() const { return ids_; }
  int currentSheet() const;
  int sheetCount() const;
  // The form whose sheet the preview drew last, and how often it drew (0 before the first).
  qint64 previewForm() const { return previewForm_; }
  int previewDraws() const { return previewDraws_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void activate();
  void page(int index);
  void 凭证预览();
  void paintPreview(QPrinter* printer);

  QPrinter printer_{QPrinter::HighResolution};
  std::vector<qint32> ids_;
  std::vector<qint64> requestIds_;
  std::optional<VoucherSheet> shown_;
  qint64 previewForm_ = 0;
  int previewDraws_ = 0;
  bool activated_ = false;
};
using frm财务凭证打印 = FrmVoucherPrint;

// VoucherPrintOpen: the voucher window, modally.
void openVoucherPrint(const Openers::VoucherPrintRequest& request);
