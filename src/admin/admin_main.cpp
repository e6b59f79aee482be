/*
 * Runs the admin command on the console: hands arguments and standard streams to Admin::run and
 * returns its code.
 */
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "admin/admin.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream in(stdin), out(stdout), err(stderr);
  const int code = Admin::run(QCoreApplication::arguments().mid(1), in, out, err);
  out.flush();
  err.flush();
  return code;
}
