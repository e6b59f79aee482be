/*
 * Builds the payment list inside a host panel and runs it. fillAndShow reads the contract's rows
 * through PaymentList::read, refills the grid and the totals caption, and brings the host to the
 * front. A click on the last column or a double-click on a row passes that row's form number to
 * openForm, and printList prints whatever the grid holds at that moment. The contract number and
 * name are not stored: they are read from the window's edit boxes on each use, so those boxes have
 * to outlive the panel.
 */
#include "payments/payment_list_panel.h"

#include <QCheckBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/controls.h"
#include "common/flex_grid.h"
#include "common/grid_print.h"
#include "payments/payment_list_query.h"
#include "platform/print_page.h"
#include "platform/prompt.h"
#include "shell/login_context.h"

namespace {
// The added blanks serve only to measure a wider column; the captions themselves are set without
// them.
QString blanks(const QString& header, int n) { return header + QString(n, QLatin1Char(' ')); }
// An invalid date gives an empty cell, as for a payment that has no confirmation date yet.
QString shortDate(const QDate& d) { return d.isValid() ? QLocale().toString(d, QLocale::ShortFormat) : QString(); }
}  // namespace

PaymentListPanel::PaymentListPanel(QWidget* host, QLineEdit* contractNo, QLineEdit* contractName)
    : QWidget(host), host_(host), contractNo_(contractNo), contractName_(contractName) {
  setObjectName(QStringLiteral("PaymentListPanel"));
  auto* outer = new QVBoxLayout(this);
  Label1_25 = new QLabel(QStringLiteral("支付列表"), this);
  Label1_25->setObjectName(QStringLiteral("Label1_25"));
  outer->addWidget(Label1_25);

  auto* line = new QHBoxLayout;
  Label1_26 = new QLabel(QStringLiteral("支付列表"), this);
  Label1_26->setObjectName(QStringLiteral("Label1_26"));
  Check1 = Controls::named<QCheckBox>(this, QStringLiteral("Check1"), QStringLiteral("显示审批未通过记录"));
  Check1->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
  line->addWidget(Label1_26, 1);
  line->addWidget(Check1);
  outer->addLayout(line);

  MSFlexGrid2 = new FlexGrid(this);
  MSFlexGrid2->setObjectName(QStringLiteral("MSFlexGrid2"));
  outer->addWidget(MSFlexGrid2, 1);
  const QFontMetricsF fm(font());
  // Converts pixels to twips at 15 per pixel and adds a margin: a heading 40 pixels wide gives 40
  // * 15 + 120 = 720.
  auto width = [&](const QString& t) { return int(fm.horizontalAdvance(t) * 15) + 120; };
  const QStringList heads{QStringLiteral("序"),         QStringLiteral("付款日期"), QStringLiteral("付款金额"),
                          QStringLiteral("报销单编号"), QStringLiteral("审批情况"), QStringLiteral("支付确认单编号"),
                          QStringLiteral("支付日期"),   QStringLiteral("查看")};
  // One entry per heading, in the same order as `heads`.
  const int pad[] = {1, 6, 4, 15, 2, 11, 6, 0};
  std::vector<std::pair<QString, int>> header;
  for (int c = 0; c < heads.size(); ++c) header.push_back({heads[c], width(blanks(heads[c], pad[c]))});
  // the link each row shows is wider than its caption: on screen and on paper it stays in its column
  header.back().second = std::max(header.back().second, width(QStringLiteral("点击查看")));
  MSFlexGrid2->setHeader(header);
  MSFlexGrid2->setFixedCols(1);
  const int align[] = {FlexAlign::General,    FlexAlign::LeftCenter, FlexAlign::RightCenter, FlexAlign::LeftCenter,
                       FlexAlign::LeftCenter, FlexAlign::LeftCenter, FlexAlign::LeftCenter,  FlexAlign::CenterCenter};
  // The bound has to match the entries of `heads`, `pad` and `align`. A column put in or moved
  // also affects the fixed indices 3 (form number) and 7 (link) used by the fill and the click
  // handlers.
  for (int c = 0; c < 8; ++c) {
    MSFlexGrid2->setColAlignment(c, align[c]);
    MSFlexGrid2->setFixedAlignment(c, FlexAlign::CenterCenter);
  }
  MSFlexGrid2->setStyleSheet(QStringLiteral("QTableView { background-color: rgb(255, 255, 192); }"));
  MSFlexGrid2->setRowSelection(true);

  auto* bottom = new QHBoxLayout;
  Label1_15 = new QLabel(QStringLiteral("合计支付："), this);
  Label1_15->setObjectName(QStringLiteral("Label1_15"));
  Command7 = Controls::button(this, QStringLiteral("Command7"), QStringLiteral("打印清单"));
  Command6 = Controls::button(this, QStringLiteral("Command6"), QStringLiteral("关闭"));
  bottom->addWidget(Label1_15, 1);
  bottom->addWidget(Command7);
  bottom->addWidget(Command6);
  outer->addLayout(bottom);

  // A host that already has a layout keeps it; otherwise one without margins is created, so that
  // the panel fills the host to its edges.
  if (!host_->layout()) {
    auto* hostLayout = new QVBoxLayout(host_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
  }
  host_->layout()->addWidget(this);

  // Closing only hides the host. The panel and its rows stay alive until the next fill.
  connect(Command6, &QPushButton::clicked, host_, &QWidget::hide);
  connect(Command7, &QPushButton::clicked, this, [this] { printList(); });
  connect(MSFlexGrid2, &FlexGrid::gridClicked, this, [this] { gridClicked(); });
  connect(MSFlexGrid2, &FlexGrid::gridDoubleClicked, this, [this] { gridDoubleClicked(); });
}

bool PaymentListPanel::fillAndShow() {
  const QString no = contractNo_ ? contractNo_->text() : QString();
  db::DbError e;
  // The read finishes before any widget is touched, which is why a failure leaves the earlier list
  // intact.
  const std::optional<PaymentList::Result> result = PaymentList::read(no, Check1->isChecked(), &e);
  if (!result) {
    db::showError(e);
    return false;
  }
  Label1_26->setText(no + QLatin1Char(' ') + (contractName_ ? contractName_->text() : QString()));
  std::vector<QStringList> rows;
  rows.reserve(result->rows.size());
  int n = 0;
  // The texts follow the order of the headings, and the running number starts at 1.
  for (const PaymentList::Row& r : result->rows)
    rows.push_back({QString::number(++n), shortDate(r.payDate), r.amount.format(u"0.00"), r.formNo, r.state,
                    r.confirmNo, shortDate(r.confirmDate), QStringLiteral("点击查看")});
  MSFlexGrid2->setDataRows(std::move(rows));
  // Row 0 is the heading, so the data starts at 1. Rows lower than 270 are raised to it, and
  // taller ones keep their height.
  for (int r = 1; r < MSFlexGrid2->Rows(); ++r) {
    MSFlexGrid2->setCellForeColor(r, 7, QColor(0, 0, 255));
    if (MSFlexGrid2->RowHeight(r) < 270) MSFlexGrid2->setRowHeight(r, 270);
  }
  Label1_15->setText(PaymentList::totalsCaption(result->paid, result->confirmed));
  host_->show();
  // The host shares its place in the window with other cover panels, so showing it alone could
  // leave it behind one of them.
  host_->raise();
  return true;
}

void PaymentListPanel::printList() {
  // An empty result means there is no printer to print to; the test must come before `page` is
  // dereferenced.
  std::unique_ptr<PrintPage> page = printTarget ? printTarget() : PrintPage::toPrinter();
  if (!page) {
    Prompt::show(QStringLiteral("没有安装打印机，请先安装打印机"));
    return;
  }
  const QDate day = today ? today() : QDate::currentDate();
  const QString subtitle = QStringLiteral("合同编号") + (contractNo_ ? contractNo_->text() : QString()) +
                           QStringLiteral(" 截至日期") + shortDate(day);
  PrintGrid(*page, LoginContext().CompanyTitle, MSFlexGrid2, PrintPage::Twips, QStringLiteral("合同付款清单"), subtitle,
            true, 0);
}

void PaymentListPanel::gridDoubleClicked() {
  // With only the heading row there is no form number to hand over. Column 3 holds 报销单编号.
  if (MSFlexGrid2->Rows() <= 1) return;
  if (openForm) openForm(MSFlexGrid2->TextMatrix(MSFlexGrid2->Row(), 3));
}

void PaymentListPanel::gridClicked() {
  if (MSFlexGrid2->Rows() <= 1) return;
  // The link column shares the double-click path, so both ways open the same row's form.
  if (MSFlexGrid2->Col() == 7) gridDoubleClicked();
}
