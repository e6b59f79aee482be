/*
 * Works out the folder afresh on each call; without PACTORA_HOME it needs a live QCoreApplication
 * to name the executable's folder.
 */
#include "platform/program_folder.h"

#include <QCoreApplication>
#include <QDir>

namespace ProgramFolder {

QString path() {
  const QString home = qEnvironmentVariable("PACTORA_HOME");
  if (!home.isEmpty()) return QDir(home).absolutePath();
  return QCoreApplication::applicationDirPath();
}

QString file(const QString& name) { return QDir(path()).filePath(name); }

}  // namespace ProgramFolder
