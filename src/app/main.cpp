#include <QApplication>
#include <QFont>
#include <QLocale>

#include "common/register.h"
#include "contracts/register.h"
#include "approval/register.h"
#include "schedules/register.h"
#include "receipts/register.h"
#include "bills/register.h"
#include "payments/register.h"
#include "statistics/register.h"
#include "shell/login_window.h"
#include "shell/register.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pactora"));
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("WenQuanYi Zen Hei")});
  QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 10));

  registerCommonWindows();
  registerShellWindows();
  registerContractWindows();
  registerApprovalWindows();
  registerScheduleWindows();
  registerReceiptWindows();
  registerBillWindows();
  registerPaymentWindows();
  registerStatisticsWindows();

  // the launcher passes the login context as one comma-separated argument
  auto* login = new FrmLogin;
  login->setAttribute(Qt::WA_DeleteOnClose);
  if (login->load(FrmLogin::launchArgument(QApplication::arguments().mid(1)))) login->show();
  return app.exec();
}
