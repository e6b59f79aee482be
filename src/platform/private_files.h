#pragma once
#include <QString>

class QProcess;

// What belongs to this user and this run only: a folder no one else can enter, and child
// programs that do not outlive us.
namespace PrivateFiles {

// Makes `path` a folder that only we can enter: its parents as usual, the folder itself created
// with mode 0700. An existing one must be a real folder (not a link) owned by us; wider rights
// are narrowed to 0700. False with the reason otherwise.
bool ensureFolder(const QString& path, QString* error);

// The program `p` starts is ended when this process ends, however it ends (where the system
// offers that). Call before p.start() on the thread that lives as long as the process.
void endWithUs(QProcess& p);

}  // namespace PrivateFiles
