#pragma once
#include <QString>

// The per-user settings store of the suite, application key "Tessaly2011".
// The program only reads it; pactora-admin writes it.
//
// The file is plain INI text: "[Section]" lines and "Key=value" lines. A value is the rest of
// its line after the first "=", exactly as it stands: commas, semicolons, quotes and blanks are
// part of it, nothing is unescaped. Lines that start with ";" or "#" are comments. The first
// line of a key in its section counts.
namespace SettingsStore {

// The INI file behind the store (under the user's config folder).
QString filePath();

// A missing key (or a missing file) reads as empty text.
QString value(const QString& section, const QString& key);

// A whole-number setting: its text as a decimal number from `lowest` to `highest`; anything
// else (missing, not a number, out of range) gives `fallback`.
int number(const QString& section, const QString& key, int lowest, int highest, int fallback);

// Used by pactora-admin alone. Replaces the key's line, or adds it to its section; every other
// line of the file stays as it was. The file is made readable by its owner only. False for a
// value that a line cannot hold (a line break or NUL) and when the file cannot be written.
bool write(const QString& section, const QString& key, const QString& value);

}  // namespace SettingsStore

// Salted, stretched password hashes for the super-user setting.
namespace PasswordHash {
QString make(const QString& password);
// Exact comparison: case and blanks count.
bool matches(const QString& password, const QString& stored);
}  // namespace PasswordHash
