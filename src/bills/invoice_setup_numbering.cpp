/*
 * Loads, previews and saves the chosen office's numbering rule. 获取编号 fills the two boxes, whose
 * textChanged signal runs explain() to rebuild the preview sentence, and Command10_Click checks
 * both texts before it stores them. A failed check or a refused save returns with the panel still
 * open, so the typed values stay; a saved rule hides it.
 */
#include "bills/invoice_setup_window.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "bills/invoice_setup_parts.h"
#include "bills/vat_statements.h"
#include "common/stored_after_loss.h"

// The office's import document numbering: the prefix and the next number.

using namespace invoice_setup;

void FrmInvoiceItemSetup::获取编号() {
  db::DbError e;
  const auto n = VatDb::编号规则(officeCode(), &e);
  if (!n) {
    db::showError(e);
    return;
  }
  // A missing value is shown as 888 or 1. These defaults stand in the boxes and are stored by
  // Command10_Click, not here.
  Text5[0]->setText(n->prefix ? QString::number(*n->prefix) : QStringLiteral("888"));
  Text5[1]->setText(n->next ? QString::number(*n->next) : QStringLiteral("1"));
}

void FrmInvoiceItemSetup::explain() {
  QString s = QStringLiteral("【说明】导出文件的编号将从");
  if (!Text5[0]->text().isEmpty()) s += Text5[0]->text();
  if (!Text5[1]->text().isEmpty()) {
    bool ok = false;
    const qlonglong v = Text5[1]->text().toLongLong(&ok);
    // The number is padded to 8 digits: prefix 888 and number 12 preview as 88800000012. Text that
    // is no number is shown as typed.
    s += ok ? QStringLiteral("%1").arg(v, 8, 10, QLatin1Char('0')) : Text5[1]->text();
  }
  s += QStringLiteral("开始");
  Label1[11]->setText(s);
}

void FrmInvoiceItemSetup::Command10_Click() {
  const QString p = Text5[0]->text(), n = Text5[1]->text();
  if (p.isEmpty() || n.isEmpty()) {
    msg(QStringLiteral("编号字和起始编号不能为空"));
    return;
  }
  static const QRegularExpression prefixForm(QStringLiteral("^[1-9][0-9]{0,2}$"));
  static const QRegularExpression numberForm(QStringLiteral("^[1-9][0-9]*$"));
  if (!prefixForm.match(p).hasMatch()) {
    msg(QStringLiteral("编号字必须是数字，最多3位，第一位不能为0"));
    return;
  }
  if (!numberForm.match(n).hasMatch()) {
    msg(QStringLiteral("起始编号必须是数字，第一位不能为0"));
    return;
  }
  // the export after the largest number raises the column by one: it must still hold that
  bool ok = false;
  // Longer text is not converted: 11 digits give -1 with ok still false, so the test below reports
  // the limit.
  const qlonglong next = n.size() > 10 ? -1 : n.toLongLong(&ok);
  if (!ok || next > VatDb::kMaxSequence - 1) {
    msg(QStringLiteral("起始编号不能超过") + QString::number(VatDb::kMaxSequence - 1));
    return;
  }
  const VatDb::RuleSave s = VatDb::保存编号规则(officeCode(), p.toInt(), next);
  switch (s.outcome) {
    case VatDb::RuleSave::Outcome::PrefixTaken:
      msg(QStringLiteral("[") + p + QStringLiteral("]已经被其他项目使用，请设置另外的编号字"));
      return;
    case VatDb::RuleSave::Outcome::Lower:
      msg(QStringLiteral("起始编号必须大于等于") + QString::number(s.stored));
      return;
    case VatDb::RuleSave::Outcome::Failed:
      db::showError(s.error);
      return;
    case VatDb::RuleSave::Outcome::Saved:
      StoredAfterLoss::tell(s.foundAfterLoss);
      break;
  }
  Picture4->hide();
}
