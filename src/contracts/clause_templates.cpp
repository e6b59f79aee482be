/*
 * Saves the main-clause text of a contract as a template file and appends a saved template to the
 * clause box. Saving runs from the box through encode() to a file replaced as a whole; loading
 * decodes the file into lines, which append() joins to the text already present. Both buttons
 * derive the file's path from the same department and type texts, so a template is found again
 * only under the same pair.
 */
#include "contracts/clause_templates.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextCursor>
#include <QTextDocument>

#include "common/file_names.h"
#include "contracts/record_editor.h"
#include "platform/program_folder.h"
#include "platform/prompt.h"
#include "platform/safe_write.h"

namespace ClauseTemplates {

QString path(const QString& deptText, const QString& typeText) {
  return ProgramFolder::file(FileNames::safeComponent(deptText) + FileNames::safeComponent(typeText) +
                             QStringLiteral("主要条款.TXT"));
}

QByteArray encode(const QString& clauses) {
  QString text = clauses;
  // Existing CR LF pairs are reduced to LF first; otherwise the next step would turn them into CR
  // CR LF.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  text += QLatin1String("\r\n");
  QStringEncoder gbk("GBK");
  return gbk.encode(text);
}

QStringList lines(const QByteArray& content) {
  QStringDecoder gbk("GBK");
  const QString text = gbk.decode(content);
  QStringList out;
  QString line;
  // True while characters have come since the last CR. Thus "a\r\nb" gives "a" and "b", while
  // "a\r\n" gives just "a" and no empty last line. An LF without a CR before it stays inside its
  // line.
  bool open = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      out << line;
      line.clear();
      open = false;
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      continue;
    }
    line += text[i];
    open = true;
  }
  if (open) out << line;
  return out;
}

// The result begins with `box` unchanged; the load button relies on this when it inserts just the
// part after it.
QString append(const QString& box, const QStringList& lines) {
  QString text = box;
  for (const QString& line : lines) {
    if (text.isEmpty())
      text = line;
    else
      text += QLatin1Char('\n') + line;
  }
  return text;
}

bool save(const QString& path, const QString& clauses, QString* error) {
  QString why;
  if (SafeWrite::writeFile(path, encode(clauses), &why)) return true;
  if (error) *error = why;
  return false;
}

// An empty file gives an empty list, not nullopt.
std::optional<QStringList> load(const QString& path) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  return lines(file.readAll());
}

}  // namespace ClauseTemplates

// ---------------------------------------------------------------------------------------------
// The editor's two template buttons

void FrmContractInfo::Command17_Click() {
  if (!Prompt::askYesNo(QStringLiteral("确认要把当前的主要条款内容保存为模块？"))) return;
  if (Text1[3]->text().isEmpty()) {
    Prompt::show(QStringLiteral("请选择合同类型"));
    return;
  }
  QString why;
  if (!ClauseTemplates::save(ClauseTemplates::path(Text3->text(), Text1[3]->text()), Text1_7->toPlainText(), &why))
    Prompt::show(QStringLiteral("主要条款模板没有保存：") + why);
}

void FrmContractInfo::Command29_Click() {
  if (Text1[3]->text().isEmpty()) {
    Prompt::show(QStringLiteral("请选择合同类型"));
    return;
  }
  const std::optional<QStringList> lines =
      ClauseTemplates::load(ClauseTemplates::path(Text3->text(), Text1[3]->text()));
  if (!lines) return;
  // added at the end, so that the user can undo it
  const QString before = Text1_7->toPlainText();
  const QString after = ClauseTemplates::append(before, *lines);
  QTextCursor end(Text1_7->document());
  end.movePosition(QTextCursor::End);
  // With "a" in the box and the lines "b" and "c", `after` is "a\nb\nc" and "\nb\nc" is inserted.
  end.insertText(after.mid(before.size()));
}
