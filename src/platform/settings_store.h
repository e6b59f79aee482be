#pragma once
#include <QString>

// The per-user settings store of the suite, application key "Tessaly2011".
// The program only reads it; pactora-admin writes it.
namespace SettingsStore {

// The INI file behind the store (under the user's config folder).
QString filePath();

// A missing key reads as empty text.
QString value(const QString& section, const QString& key);

// Used by pactora-admin alone. The file is made readable by its owner only.
bool write(const QString& section, const QString& key, const QString& value);

}  // namespace SettingsStore

// Salted, stretched password hashes for the super-user setting.
namespace PasswordHash {
QString make(const QString& password);
// Exact comparison: case and blanks count.
bool matches(const QString& password, const QString& stored);
}  // namespace PasswordHash
