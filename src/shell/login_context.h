#pragma once
#include <QString>
#include <QStringList>

// Who is logged in and in which post, plus the organisation name. Written at login and at a user
// switch, read everywhere.
struct LoginContextT {
  QString UserCode;  // employee number, or "超级用户"
  QString UserName;
  QString DeptCode;
  QString DeptName;
  QString PostCode;
  QString PostName;
  QString DeptCategoryCode;
  QString DeptCategoryName;
  QString PostCategoryCode;
  QString PostCategoryName;
  QString CompanyTitle;
  QString CompanyTitleEn;

  // The ten login values in their order (the launcher's command-line order).
  QStringList ten() const;
  // Sets the ten values from the first ten of `values` (missing ones empty).
  void setTen(const QStringList& values);
  void clearTen();
  bool isSuperUser() const;
};

inline const QString kSuperUserCode = QStringLiteral("超级用户");
// An employee code that names the super-user (blanks around it count for nothing).
inline bool isSuperUserCode(const QString& code) { return code.trimmed() == kSuperUserCode; }

LoginContextT& LoginContext();
// The command line as the program received it; non-empty: the launcher started the program.
QString& LaunchCommandLine();

// Reads the organisation names and the database settings and opens Conn; on failure shows
// "数据库连接失败!" (title "连接提示"), with the reason where the program knows it, and returns
// false. A session that runs by another zone than the desk's first name says so.
bool ConnectDatabase();
