#include "shell/program_identity.h"

#include <QApplication>
#include <QIcon>

#include "platform/prompt.h"

void applyProgramIdentity() {
  // the icon lives in this static library's resources, which do not register themselves
  Q_INIT_RESOURCE(pactora);
  QApplication::setApplicationName(Prompt::appTitle());
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/pactora/pactora.png")));
}
