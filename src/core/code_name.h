#pragma once
#include <QString>

// A code-and-name text, "code name", as the lists and boxes show a department, a bill type, a
// book or an office: the code is the text before the first blank, the whole text when it has none.
QString codeOf(const QString& codeNameText);
QString codeNameText(const QString& code, const QString& name);
