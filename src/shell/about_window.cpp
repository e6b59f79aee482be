/*
 * Builds the About dialog as one column: a strip of the banner picture, the version, the company
 * title and a button that closes it. Size and window flags are set last.
 */
#include "shell/about_window.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/controls.h"
#include "shell/login_context.h"
#include "shell/main_window.h"

// Without a parent the main window is used, which then owns the dialog and keeps it in front.
FrmAbout::FrmAbout(QWidget* parent) : QDialog(parent ? parent : mainWindow()) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("关于Tessaly系统2011版"));

  auto* banner = new QLabel(this);
  // Only the top left 420 by 54 pixels are shown, which fits the fixed width of 440.
  banner->setPixmap(QPixmap::fromImage(bannerPicture().copy(0, 0, 420, 54)));
  auto* version =
      new QLabel(QStringLiteral("Pactora  V%1.%2版").arg(PACTORA_VERSION_MAJOR).arg(PACTORA_VERSION_MINOR), this);
  version->setObjectName(QStringLiteral("Label1"));
  auto* company = new QLabel(LoginContext().CompanyTitle, this);
  company->setObjectName(QStringLiteral("Label2"));
  // Hidden when empty, so the layout reserves no row for it.
  company->setVisible(!LoginContext().CompanyTitle.isEmpty());
  cmdOK = Controls::button(this, QStringLiteral("cmdOK"), QStringLiteral("确定"));
  connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(banner);
  layout->addWidget(version);
  layout->addWidget(company);
  layout->addStretch();
  layout->addLayout(buttons);
  setFixedSize(440, 200);
  // a fixed-size notice: a title and a close button, nothing to minimise or maximise
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
}
