#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "core/money.h"
#include "db/connection.h"

// What one voucher sheet shows of a reimbursement form, read in full before it is drawn.
struct VoucherSheet {
  qint64 formId = 0;
  // header record (Null as empty text)
  QString date;                                // 报销日期, short date text
  QString voucherNo;                           // 凭证编号
  QString attachments;                         // the sum of 附件数量; empty when the form has no attachment record
  QString deptName;                            // 职能部门名称
  QString payMethod;                           // 付款方式
  QString claimant;                            // 报销人
  QString cardNo;                              // 银行卡号
  QString payeeName, payeeAccount, payeeBank;  // 对方单位名称, 对方帐号, 对方银行
  QString maker;                               // 制单人

  struct Line {
    QString summary, code, name;
    std::optional<Money> amount;  // Null as nullopt
  };
  std::vector<Line> lines;  // in 报销单明细.ID order; a subject missing from 财务科目 has an empty name

  // "department name, blank, name of the post's holder on the day" of each given approval,
  // the last step first
  std::vector<QString> approvals;

  Money total() const;
};

// The text shown when a form has no header record (no form, or its department is unknown).
QString voucherNoRecordText();

// Reads the sheet of one form; nullopt with the error's description on a database error or
// when there is no header record.
std::optional<VoucherSheet> readVoucherSheet(qint64 formId, QString* errorText);
