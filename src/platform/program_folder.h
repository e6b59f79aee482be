#pragma once
#include <QString>

// The program's folder: "Command.Dll", "MDI.BMP", templates, "Temp".
// PACTORA_HOME overrides it (an installed program's folder is read-only).
namespace ProgramFolder {
QString path();
QString file(const QString& name);
}  // namespace ProgramFolder
