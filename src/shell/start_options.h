#pragma once
#include <QString>
#include <QStringList>

class QObject;
class QTranslator;

// The program's command line: --help, --version, and the launcher's login context, one
// argument of ten comma-separated values. Parsing needs no application object, so that
// --help and --version answer before anything looks for a display.
struct StartArguments {
  bool help = false;
  bool version = false;
  QString launchLine;  // the positional arguments joined by blanks; empty without launcher
  QString error;       // an option that is not ours
};

// `args` as the process got them, the program's name first.
StartArguments parseStartArguments(const QStringList& args);
QString startHelpText();
QString startVersionText();

// Qt's own Chinese texts (standard buttons 确定, 取消, 是, 否 …) for the application; the
// translator belongs to `parent`. Null when the catalogue is not installed.
QTranslator* installQtChinese(QObject* parent);
