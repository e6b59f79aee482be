/*
 * Starts the desktop program. It answers the informational options first, then sets identity,
 * language and fonts, registers the windows of the modules and clears leftover files. Only then
 * does it build the login window with the launch line and enter the event loop.
 */
#include <QApplication>
#include <QFont>
#include <QLocale>
#include <cstdio>

#include "common/database_hooks.h"
#include "common/register.h"
#include "contracts/attachments_panel.h"
#include "contracts/register.h"
#include "approval/register.h"
#include "schedules/register.h"
#include "receipts/register.h"
#include "bills/register.h"
#include "payments/register.h"
#include "statistics/register.h"
#include "shell/login_window.h"
#include "shell/program_identity.h"
#include "shell/register.h"
#include "shell/start_options.h"
#include "platform/safe_write.h"
#include "platform/time_zone.h"

int main(int argc, char** argv) {
  readTimeZoneOnce();
  // --help and --version answer before QApplication, which needs a display
  {
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << QString::fromLocal8Bit(argv[i]);
    const StartArguments early = parseStartArguments(raw);
    if (early.help || early.version) {
      std::fputs(qPrintable(early.help ? startHelpText() : startVersionText()), stdout);
      return 0;
    }
  }
  QApplication app(argc, argv);  // takes Qt's own options (-platform, -style, …) out of the list
  applyProgramIdentity();
  const StartArguments start = parseStartArguments(QApplication::arguments());
  if (!start.error.isEmpty()) {
    // A wrong option ends the run with code 2, and the reason and the help text go to stderr,
    // unlike the requested help above.
    std::fprintf(stderr, "pactora: %s\n%s", qPrintable(start.error), qPrintable(startHelpText()));
    return 2;
  }
  // Code that formats through a plain QLocale(), such as dateText of the countersign sheet,
  // follows this default.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  installQtChinese(&app);
  QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("WenQuanYi Zen Hei")});
  QApplication::setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 10));

  // The hooks and all registrations are in place before the first window is built.
  DatabaseHooks::install();
  registerCommonWindows();
  registerShellWindows();
  registerContractWindows();
  registerApprovalWindows();
  registerScheduleWindows();
  registerReceiptWindows();
  registerBillWindows();
  registerPaymentWindows();
  registerStatisticsWindows();
  ContractAttachments::removeOldCopies();
  SafeWrite::removeLeftovers();  // of exports and saves a killed run did not finish

  auto* login = new FrmLogin;
  login->setAttribute(Qt::WA_DeleteOnClose);
  if (login->load(start.launchLine)) login->show();
  return app.exec();
}
