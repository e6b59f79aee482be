#pragma once
#include <QByteArray>
#include <QString>

// What the suite's launcher expects of a module that logs out.
namespace LauncherLogout {

inline const QString kLogoutFile = QStringLiteral("Command.Dll");
// The launcher's windows: the one that takes a logout, and its main window (one blank at the end).
inline const QString kLogoutWindow = QStringLiteral("Tessaly2011 zhuxiao");
inline const QString kLauncherWindow = QStringLiteral("Tessaly系统2011版 ");

// The file's whole content: "注销" in GBK, CR LF.
QByteArray fileContent();
// Creates or replaces "Command.Dll" in the program folder, never through a link in its place;
// false and the message on failure.
bool writeFile(QString* error);

}  // namespace LauncherLogout
