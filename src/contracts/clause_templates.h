#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Main-clause templates: one text file per department and contract type in the program folder,
// in GBK with CR LF line ends.
namespace ClauseTemplates {

// The program folder, the department text, the type text and "主要条款.TXT", each text made safe
// on its own so that it cannot leave the folder or name another file.
QString path(const QString& deptText, const QString& typeText);

// The clause text as the file holds it: GBK, lines ended by CR LF, one CR LF after the whole.
QByteArray encode(const QString& clauses);
// The lines of a file: each ends at a CR, with or without an LF after it.
QStringList lines(const QByteArray& content);
// The box's text with the lines appended: an empty box takes a line as it is, otherwise a line
// break and the line are added (so leading empty lines of a template do not reach an empty box).
QString append(const QString& box, const QStringList& lines);

// Creates or replaces the file whole; false and the reason on failure.
bool save(const QString& path, const QString& clauses, QString* error);
// The template's lines; nullopt when there is no such file (or it cannot be read).
std::optional<QStringList> load(const QString& path);

}  // namespace ClauseTemplates
