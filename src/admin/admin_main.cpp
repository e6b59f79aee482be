#include <QCoreApplication>
#include <cstdio>

#include "admin/admin.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  Admin::InitOptions o;
  QString error;
  if (!Admin::parseInit(args, &o, &error)) {
    std::fprintf(stderr, "pactora-admin: %s\n%s", qPrintable(error), qPrintable(Admin::usage()));
    return 2;
  }
  QStringList log;
  const bool ok = Admin::init(o, &log);
  for (const QString& line : log) std::fprintf(ok ? stdout : stderr, "%s\n", qPrintable(line));
  return ok ? 0 : 1;
}
