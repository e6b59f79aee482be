#pragma once
#include <QString>

// A code-and-name text, "code name", as the lists and boxes show a department, a bill type, a
// book or an office: the code is the text before the first blank, the whole text when it has none.
QString codeOf(const QString& codeNameText);

// The name is all after the first blank. A text without one is a bare code to most callers (no
// name), and a bare name to a few: each says which.
enum class WithoutBlank { NoName, WholeText };
QString nameOf(const QString& codeNameText, WithoutBlank without = WithoutBlank::NoName);

QString codeNameText(const QString& code, const QString& name);
