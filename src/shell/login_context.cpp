/*
 * Holds the login state and the launch command line as one shared object each, and opens the
 * database from the stored settings. Callers get references, so what the login window writes is
 * what the main window later reads. The organisation names are filled by ConnectDatabase, apart
 * from the ten login values.
 */
#include "shell/login_context.h"

#include "db/connection.h"
#include "platform/prompt.h"
#include "platform/settings_store.h"

QStringList LoginContextT::ten() const {
  return {UserCode, UserName,         DeptCode,         DeptName,         PostCode,
          PostName, DeptCategoryCode, DeptCategoryName, PostCategoryCode, PostCategoryName};
}

void LoginContextT::setTen(const QStringList& v) {
  // Same order as ten(): a field moved in one list must move in the other, or values land in the
  // wrong fields.
  QString* fields[] = {&UserCode, &UserName,         &DeptCode,         &DeptName,         &PostCode,
                       &PostName, &DeptCategoryCode, &DeptCategoryName, &PostCategoryCode, &PostCategoryName};
  // Three values given: UserCode, UserName and DeptCode are set, the other seven become empty.
  for (int i = 0; i < 10; ++i) *fields[i] = i < v.size() ? v[i] : QString();
}

// An empty list blanks all ten; the organisation names stay.
void LoginContextT::clearTen() { setTen({}); }

// Exact comparison, without the trimming isSuperUserCode does.
bool LoginContextT::isSuperUser() const { return UserCode == kSuperUserCode; }

LoginContextT& LoginContext() {
  static LoginContextT c;
  return c;
}

QString& LaunchCommandLine() {
  static QString s;
  return s;
}

bool ConnectDatabase() {
  // read anew at every call, so a changed setting counts at the next login
  LoginContext().CompanyTitle = SettingsStore::value(QStringLiteral("CompanyName"), QStringLiteral("Name"));
  LoginContext().CompanyTitleEn = SettingsStore::value(QStringLiteral("CompanyName"), QStringLiteral("Name_ENG"));
  const QString g = QStringLiteral("DBConfig");
  const QString svr = SettingsStore::value(g, QStringLiteral("Svr"));
  const QString uid = SettingsStore::value(g, QStringLiteral("UID"));
  const QString pwd = SettingsStore::value(g, QStringLiteral("PWD"));
  const QString dbname = SettingsStore::value(g, QStringLiteral("DBname"));
  // Four strings in a row: the compiler would not notice two swapped.
  if (db::OpenConnection(uid, pwd, dbname, svr)) {
    // A note does not fail the login; the connection stays usable.
    if (const QString note = db::sessionZoneNote(); !note.isEmpty())
      Prompt::show(note, Prompt::Icon::Information, QStringLiteral("连接提示"));
    return true;
  }
  // a session the program had but could not use says why
  const QString why = db::openRefusal();
  Prompt::show(QStringLiteral("数据库连接失败!") + (why.isEmpty() ? QString() : QLatin1Char('\n') + why),
               Prompt::Icon::Information, QStringLiteral("连接提示"));
  return false;
}
