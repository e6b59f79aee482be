/*
 * Turns the command line into StartArguments and supplies the help and version texts and Qt's
 * Chinese translation. Parsing and help text each build a fresh Parser, so both work from the same
 * option definitions and share no state.
 */
#include "shell/start_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

struct Parser {
  QCommandLineParser p;
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help and exits.")};
  QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Shows the version and exits.")};
  Parser() {
    p.setApplicationDescription(
        QStringLiteral("Pactora, the contract register. Without arguments it shows the login dialog."));
    // "-platform xcb" is one option, not six; a login context is never taken for options
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    p.addOption(help);
    p.addOption(version);
    // Serves the help text only: the parser does not check the number or the form of positional
    // arguments.
    p.addPositionalArgument(
        QStringLiteral("login"),
        QStringLiteral("The launcher's login context: employee number, name, department code and name, post "
                       "code and name, department category code and name, post category code and name, "
                       "separated by commas. Logs in without the dialog when that employee holds that post."),
        QStringLiteral("[login]"));
  }
};

}  // namespace

StartArguments parseStartArguments(const QStringList& args) {
  Parser parser;
  StartArguments a;
  // parse() only reports an error, where process() would print it and end the program. The flags
  // below are read even then, so `error` and `help` can both be set.
  if (!parser.p.parse(args)) a.error = parser.p.errorText();
  a.help = parser.p.isSet(parser.help);
  a.version = parser.p.isSet(parser.version);
  // A context that the shell split at a blank is put together again: "a,b" and "c,d" become "a,b
  // c,d".
  a.launchLine = parser.p.positionalArguments().join(QLatin1Char(' '));
  return a;
}

QString startHelpText() {
  Parser parser;
  QString text = parser.p.helpText();
  // the parser names the program by its path, or by a placeholder before the application exists
  const qsizetype options = text.indexOf(QLatin1String(" [options]"));
  // 7 is the length of "Usage: ", so "Usage: /opt/bin/x [options]" becomes "Usage: pactora
  // [options]". Text with another beginning stays as it is.
  if (text.startsWith(QLatin1String("Usage: ")) && options > 0) text.replace(7, options - 7, QStringLiteral("pactora"));
  return text;
}

QString startVersionText() {
  return QStringLiteral("pactora %1.%2\n").arg(PACTORA_VERSION_MAJOR).arg(PACTORA_VERSION_MINOR);
}

QTranslator* installQtChinese(QObject* parent) {
  auto* t = new QTranslator(parent);
  // The locale is fixed to Chinese, whatever the system's language is.
  if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // Deleted at once, or the unused translator would stay with `parent` for its lifetime.
    delete t;
    return nullptr;
  }
  QCoreApplication::installTranslator(t);
  return t;
}
