/*
 * Builds two panels that fill a host widget: one shows a reimbursement form with its lines and
 * totals, the other its approvals. Loading a form by number reads header and lines first, then
 * fills the fields and the grid, lets the approvals panel load the same form id, and last stores
 * that id in the host's tag and raises the host. Most links only show or hide widgets, while
 * printing goes to a callback. Grid sizes are computed as measured font widths and heights times
 * 15, so both panels must keep to that scale.
 */
#include "payments/form_view_panel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "payments/form_view_query.h"
#include "platform/prompt.h"

namespace {

QString blanks(const QString& header, int n) { return header + QString(n, QLatin1Char(' ')); }

// A label that acts on a click, as the panels' links do.
class LinkLabel : public QLabel {
 public:
  LinkLabel(const QString& text, const QColor& back, std::function<void()> onClick, QWidget* parent)
      : QLabel(text, parent), onClick_(std::move(onClick)) {
    setStyleSheet(QStringLiteral("color: white; background-color: %1; padding: 2px 8px;").arg(back.name()));
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Only a left-button release on an enabled label runs the callback, so disabling a link is
  // enough to make it inert. An empty callback is ignored.
  void mouseReleaseEvent(QMouseEvent* e) override {
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && isEnabled() && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

// A host without a layout gets one with no margins, so the panel covers it to the edges; a host
// that has one keeps it and the panel is appended.
void fillHost(QWidget* host, QWidget* panel) {
  if (!host->layout()) {
    auto* l = new QVBoxLayout(host);
    l->setContentsMargins(0, 0, 0, 0);
  }
  host->layout()->addWidget(panel);
}

// A column's width comes from its heading padded with blanks, measured in the widget's font: a
// padded text 40 pixels wide gives 40 * 15 + 120 = 720. The heading itself is returned without the
// blanks. `pad` is read by the index of `heads`, so it needs at least as many entries.
std::vector<std::pair<QString, int>> header(const QWidget* w, const QStringList& heads, const std::vector<int>& pad) {
  const QFontMetricsF fm(w->font());
  std::vector<std::pair<QString, int>> out;
  for (int c = 0; c < heads.size(); ++c)
    out.push_back({heads[c], int(fm.horizontalAdvance(blanks(heads[c], pad[c])) * 15) + 120});
  return out;
}

// Links that close or go back are light red, the others teal.
const QColor kTeal(0, 132, 132);
const QColor kLightRed(255, 128, 128);

}  // namespace

ApprovalsPanel::ApprovalsPanel(QWidget* host) : QWidget(host), host_(host) {
  setObjectName(QStringLiteral("ApprovalsPanel"));
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("审批情况"), this);
  QFont f(QStringLiteral("微软雅黑"));
  f.setPointSizeF(14.25);
  title->setFont(f);
  // Hides the host, not the panel, so showing the host again is enough to bring the panel back.
  Label3_5 = new LinkLabel(
      QStringLiteral("返回"), kLightRed, [this] { host_->hide(); }, this);
  Label3_5->setObjectName(QStringLiteral("Label3_5"));
  top->addWidget(title, 1);
  top->addWidget(Label3_5);
  outer->addLayout(top);
  MSFlexGrid3 = new FlexGrid(this);
  MSFlexGrid3->setObjectName(QStringLiteral("MSFlexGrid3"));
  MSFlexGrid3->setHeader(header(this,
                                {QStringLiteral("序"), QStringLiteral("部门"), QStringLiteral("审批人"),
                                 QStringLiteral("审批意见"), QStringLiteral("审批日期"), QStringLiteral("同意")},
                                {2, 49, 4, 80, 10, 1}));
  MSFlexGrid3->setFixedCols(1);
  const int align[] = {FlexAlign::LeftCenter, FlexAlign::LeftCenter, FlexAlign::LeftCenter,
                       FlexAlign::LeftCenter, FlexAlign::LeftCenter, FlexAlign::CenterCenter};
  for (int c = 0; c < 6; ++c) {
    MSFlexGrid3->setColAlignment(c, align[c]);
    MSFlexGrid3->setFixedAlignment(c, FlexAlign::CenterCenter);
  }
  // Opinions can be longer than their column; wrapping spreads them over several lines, for which
  // 审批情况显示 sets the row heights.
  MSFlexGrid3->setWordWrap(true);
  outer->addWidget(MSFlexGrid3, 1);
  fillHost(host_, this);
}

// Reloads the approvals grid for one form. The grid is hidden and cut down to its heading row
// before the read and shown again only at the end, so after a failed read it stays hidden and
// holds no rows of an earlier form.
bool ApprovalsPanel::审批情况显示(qint64 formId) {
  MSFlexGrid3->hide();
  MSFlexGrid3->setRows(1);
  db::DbError e;
  const auto approvals = FormView::readApprovals(formId, &e);
  if (!approvals) {
    // The number and description are shown only when showConnectionLoss has not dealt with the
    // error.
    if (!db::showConnectionLoss(e)) Prompt::errorBox(e.number, e.description);
    return false;
  }
  std::vector<QStringList> rows;
  int n = 0;
  for (const FormView::Approval& a : *approvals)
    rows.push_back(
        {QString::number(++n), a.deptPost, a.approver, a.opinion, FormView::approvalDateText(a.date), a.mark});
  MSFlexGrid3->setDataRows(std::move(rows));
  const QFontMetricsF fm(font());
  const double lineHeight = fm.height() * 15;  // the height of "如"
  const int column = MSFlexGrid3->ColWidth(3);
  // Text widths carry the same factor 15 as the line height above and the column width from
  // header(), so approvalRowHeight compares values on one scale.
  auto width = [&](const QString& s) { return fm.horizontalAdvance(s) * 15; };
  for (int r = 1; r < MSFlexGrid3->Rows(); ++r)
    MSFlexGrid3->setRowHeight(
        r, FormView::approvalRowHeight(MSFlexGrid3->TextMatrix(r, 3), column, 690, lineHeight, width));
  MSFlexGrid3->show();
  return true;
}

FormViewPanel::FormViewPanel(QWidget* host, ApprovalsPanel* approvals)
    : QWidget(host), host_(host), approvals_(approvals) {
  setObjectName(QStringLiteral("FormViewPanel"));
  // Without this the window colour set below would not be painted, as a child widget does not fill
  // its own background by default.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(192, 255, 255));
  setPalette(pal);

  auto* outer = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("报销单"), this);
  QFont tf(QStringLiteral("幼圆"));
  tf.setPointSize(18);
  tf.setBold(true);
  title->setFont(tf);
  outer->addWidget(title);

  auto* fields = new QGridLayout;
  const QStringList labels{QStringLiteral("报销单编号"), QStringLiteral("费用类别"), QStringLiteral("报销类型"),
                           QStringLiteral("付款方式"),   QStringLiteral("报销日期"), QStringLiteral("经办人")};
  // Grid places of the labels; each field sits one column to the right. For i = 4 the label is at
  // row 2, column 2 and its field at row 2, column 3.
  const int row[] = {0, 1, 1, 2, 2, 2};
  const int col[] = {0, 0, 2, 0, 2, 4};
  for (int i = 0; i < 6; ++i) {
    Text11[i] = new QLineEdit(this);
    Text11[i]->setObjectName(QStringLiteral("Text11_%1").arg(i));
    Text11[i]->setReadOnly(true);
    Text11[i]->setStyleSheet(QStringLiteral("background-color: palette(button);"));
    fields->addWidget(new QLabel(labels[i], this), row[i], col[i]);
    fields->addWidget(Text11[i], row[i], col[i] + 1);
  }
  // Placeholders until a form is loaded; 报销单显示 overwrites both.
  Text11[0]->setText(QStringLiteral("【保存时自动生成】"));
  Text11[1]->setText(QStringLiteral("维修费"));
  outer->addLayout(fields);

  MSFlexGrid5 = new FlexGrid(this);
  MSFlexGrid5->setObjectName(QStringLiteral("MSFlexGrid5"));
  MSFlexGrid5->setHeader(header(this,
                                {QStringLiteral("序"), QStringLiteral("摘要"), QStringLiteral("科目代码"),
                                 QStringLiteral("科目名称"), QStringLiteral("金额"), QStringLiteral("附件")},
                                {2, 45, 9, 26, 14, 1}));
  MSFlexGrid5->setFixedCols(1);
  const int align[] = {FlexAlign::General,    FlexAlign::LeftCenter,  FlexAlign::LeftCenter,
                       FlexAlign::LeftCenter, FlexAlign::RightCenter, FlexAlign::CenterCenter};
  for (int c = 0; c < 6; ++c) {
    MSFlexGrid5->setColAlignment(c, align[c]);
    MSFlexGrid5->setFixedAlignment(c, FlexAlign::CenterCenter);
  }
  outer->addWidget(MSFlexGrid5, 1);

  auto* totals = new QHBoxLayout;
  Label1_53 = new QLabel(QStringLiteral("总计：人民币（零圆）"), this);
  Label1_53->setObjectName(QStringLiteral("Label1_53"));
  Label1_54 = new QLabel(QStringLiteral("￥0"), this);
  Label1_54->setObjectName(QStringLiteral("Label1_54"));
  totals->addWidget(Label1_53, 1);
  totals->addWidget(Label1_54);
  outer->addLayout(totals);

  auto* links = new QHBoxLayout;
  links->addStretch(1);
  const QStringList captions{QStringLiteral("审批情况"), QStringLiteral("支付情况"), QStringLiteral("凭证打印"),
                             QStringLiteral("关闭"), QStringLiteral("返回")};
  // The captured index selects the case in linkClicked, so captions and cases must keep the same
  // order. The fifth link is left out of this row because it goes into Picture5 below.
  for (int i = 0; i < 5; ++i) {
    Label3[i] = new LinkLabel(
        captions[i], i >= 3 ? kLightRed : kTeal, [this, i] { linkClicked(i); }, this);
    Label3[i]->setObjectName(QStringLiteral("Label3_%1").arg(i));
    if (i < 4) links->addWidget(Label3[i]);
  }
  outer->addLayout(links);

  // the cashier's return reason: built, filled by its rule, never shown
  Picture5 = new QWidget(this);
  Picture5->setObjectName(QStringLiteral("Picture5"));
  Picture5->setAutoFillBackground(true);
  QPalette p5 = Picture5->palette();
  p5.setColor(QPalette::Window, QColor(255, 255, 192));
  Picture5->setPalette(p5);
  auto* l5 = new QHBoxLayout(Picture5);
  l5->addWidget(new QLabel(QStringLiteral("支付情况"), Picture5));
  Text14 = new QLineEdit(Picture5);
  Text14->setObjectName(QStringLiteral("Text14"));
  l5->addWidget(Text14, 1);
  Label3[4]->setParent(Picture5);
  l5->addWidget(Label3[4]);
  Picture5->hide();
  // 报销单显示 later switches only the enabled state of this link, so it remains hidden even when a
  // form offers a return reason.
  Label3[1]->hide();
  Label3[1]->setEnabled(false);

  fillHost(host_, this);
}

// Loads and shows the form with this number. False means a failed read or no such form; the latter
// gives no message here.
bool FormViewPanel::报销单显示(const QString& formNo) {
  std::optional<FormView::Header> h;
  db::DbError e;
  if (!FormView::readHeader(formNo, h, &e)) {
    db::showError(e);
    return false;
  }
  // The tag and the print link stand for a completely loaded form: both are cleared before the
  // load and restored only at its end, so an early return leaves no form id behind.
  Controls::setTag(host_, QString());
  Label3[2]->hide();
  if (!h) return false;
  // read everything first, so a failure leaves the panel as it was
  const std::optional<FormView::Lines> lines = FormView::readLines(h->id, &e);
  if (!lines) {
    db::showError(e);
    return false;
  }
  Text11[0]->setText(h->no);
  Text11[1]->setText(h->category);
  Text11[2]->setText(h->type);
  Text11[3]->setText(h->payMethod);
  Text11[4]->setText(h->date.isValid() ? QLocale().toString(h->date, QLocale::ShortFormat) : QString());
  Text11[5]->setText(h->maker);
  // The panel is reused from form to form, so the state left by the previous one is reset before
  // the rule is applied.
  Label3[1]->setEnabled(false);
  if (FormView::offersReturnReason(*h)) {
    Text14->setText(h->returnReason);
    Label3[1]->setEnabled(true);
  }
  // Passes on the lines already read, so no second query runs and this step has no read that could
  // fail after the fields were changed.
  if (!刷新报销单详细(h->id, &*lines)) return false;
  // The result is not used: the approvals panel reports its own read error, and the form is shown
  // either way.
  approvals_->审批情况显示(h->id);
  Label3[2]->show();
  Controls::setTag(host_, QString::number(h->id));
  host_->show();
  host_->raise();
  return true;
}

bool FormViewPanel::刷新报销单详细(qint64 formId) { return 刷新报销单详细(formId, nullptr); }

// With `given` null the lines are read here into `read`, which must live as long as the pointer
// set to it. A failed read returns before the grid is touched, so the old rows and totals stay.
bool FormViewPanel::刷新报销单详细(qint64 formId, const FormView::Lines* given) {
  std::optional<FormView::Lines> read;
  if (!given) {
    db::DbError e;
    read = FormView::readLines(formId, &e);
    if (!read) {
      db::showError(e);
      return false;
    }
    given = &*read;
  }
  MSFlexGrid5->hide();
  std::vector<QStringList> rows;
  int n = 0;
  // A line without an amount is shown as 0.00; the numbering restarts at 1 on each fill.
  for (const FormView::Line& l : given->lines)
    rows.push_back({QString::number(++n), l.summary, l.code, l.name,
                    l.amount ? l.amount->format(u"0.00") : QStringLiteral("0.00"), QStringLiteral("附")});
  MSFlexGrid5->setDataRows(std::move(rows));
  // 600 is the lowest row height here; taller rows keep theirs. Row 0 is the heading and is
  // skipped.
  for (int r = 1; r < MSFlexGrid5->Rows(); ++r)
    if (MSFlexGrid5->RowHeight(r) < 600) MSFlexGrid5->setRowHeight(r, 600);
  MSFlexGrid5->show();
  // Both totals come from the one value read with the lines, not from adding up the formatted
  // cells, so figures and capitals agree.
  Label1_54->setText(FormView::totalFigures(given->total));
  Label1_53->setText(FormView::totalCapitals(given->total));
  return true;
}

void FormViewPanel::linkClicked(int index) {
  switch (index) {
    case 0:
      // The approvals panel's back link hides its host, so it is the host that has to be shown
      // again, and raised above its siblings.
      approvals_->parentWidget()->show();
      approvals_->parentWidget()->raise();
      break;
    case 1:
      Picture5->show();
      Picture5->raise();
      break;
    case 2:
      // The callback is optional; without one the click does nothing.
      if (voucherPrint) voucherPrint();
      break;
    case 3:
      // Only hides the host: the loaded form and its tag are kept.
      host_->hide();
      break;
    case 4:
      Picture5->hide();
      break;
    default:
      break;
  }
}
