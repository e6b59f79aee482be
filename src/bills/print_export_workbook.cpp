/*
 * Turns invoice data into lists of cells and has a spreadsheet engine write them into a copy of a
 * template, which then takes the target's place. singleJob and batchJob only fill a WorkbookJob in
 * memory; makeExportFile does the file work and passes the job to whatever engine() returns. The
 * name helpers work on text alone and touch no file.
 */
#include "bills/print_export_workbook.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/file_name_length.h"
#include "platform/error_text.h"
#include "platform/safe_write.h"

namespace PrintExport {

// The pattern must cover the whole text: "-12.50" is a Number, while "1,200.00", "+5", ".5" and
// empty text stay Text.
Cell::Kind amountKind(const QString& text) {
  static const QRegularExpression plain(QStringLiteral("^-?[0-9]{1,15}(\\.[0-9]{1,6})?$"));
  return plain.match(text).hasMatch() ? Cell::Kind::Number : Cell::Kind::Text;
}

namespace {

// Kind defaults to Text, so a value becomes a number only where the caller asks for it; a long
// 证件号码 would lose its last digits as a floating-point number.
void put(WorkbookJob& job, const char* column, int row, const QString& value, Cell::Kind kind = Cell::Kind::Text) {
  job.cells.push_back({QString::fromLatin1(column), row, value, kind});
}

void putLine(WorkbookJob& job, int row, const BillExport::DetailLine& l) {
  put(job, "K", row, l.说明);
  put(job, "L", row, l.金额, amountKind(l.金额));
  put(job, "M", row, l.备注);
}

}  // namespace

WorkbookJob singleJob(const BillExport::SingleInvoice& in) {
  WorkbookJob job;
  int r = 2;
  for (const BillExport::DetailLine& l : in.lines) {
    // A skipped line does not move r, so complete, incomplete, complete fills rows 2 and 3 without
    // a gap.
    if (!l.complete()) continue;
    if (r == 2) {
      put(job, "A", r, QStringLiteral("1"), Cell::Kind::Integer);
      put(job, "B", r, in.发票种类);
      put(job, "C", r, in.开票项目);
      put(job, "D", r, in.付款方类型());
      put(job, "E", r, in.手机号码);
      put(job, "F", r, in.付款方名称);
      put(job, "G", r, in.证件类型);
      put(job, "H", r, in.证件号码);
      put(job, "I", r, in.合计金额, amountKind(in.合计金额));
      put(job, "J", r, in.附注);
    }
    putLine(job, r, l);
    ++r;
  }
  return job;
}

WorkbookJob batchJob(const QString& 发票种类, const std::vector<BillExportRow>& rows,
                     const std::vector<BillExport::GridLine>& grid) {
  WorkbookJob job;
  int r = 2;
  QString previous;
  for (const BillExport::GridLine& g : grid) {
    // Lines of one invoice must be adjacent, since A–J are written whenever the number differs
    // from the line before. Two complete lines of "1" and then one of "2" put the heads on rows 2
    // and 4.
    if (g.invoice != previous) {
      previous = g.invoice;
      const int n = g.invoice.toInt();
      // toInt gives 0 for text that is no number, so the lower bound covers that too. Numbers
      // count from 1: "3" reads rows[2].
      if (n < 1 || n > int(rows.size())) continue;
      const BillExportRow& rec = rows[size_t(n - 1)];
      put(job, "A", r, g.invoice, Cell::Kind::Integer);
      put(job, "B", r, 发票种类);
      put(job, "C", r, rec.开票项目);
      put(job, "D", r, rec.付款方类型);
      put(job, "E", r, rec.付款方手机号码);
      put(job, "F", r, rec.付款方名称);
      put(job, "G", r, rec.付款方证件类型);
      put(job, "H", r, rec.付款方证件号码);
      put(job, "I", r, rec.合计金额, amountKind(rec.合计金额));
      put(job, "J", r, QString());
    }
    if (g.line.complete()) {
      putLine(job, r, g.line);
      ++r;
    }
  }
  return job;
}

// Returned by reference so that a caller can set or reset it; the static inside the function is
// built on the first call.
std::shared_ptr<SpreadsheetEngine>& engineOverride() {
  static std::shared_ptr<SpreadsheetEngine> e;
  return e;
}

namespace {
OfficeEngine* g_office = nullptr;
void endOffice() {
  if (g_office) g_office->stop();
}
}  // namespace

SpreadsheetEngine& engine() {
  // Asked on every call, so an override also wins after the office engine exists, and while one is
  // set no OfficeEngine is created.
  if (engineOverride()) return *engineOverride();
  if (!g_office) {
    // kept for the whole run and ended with the application (never destroyed after it)
    g_office = new OfficeEngine;
    qAddPostRoutine(endOffice);
  }
  return *g_office;
}

QString safeBaseName(const QString& payer) {
  QString s;
  for (const QChar c : payer) {
    // A character beyond 16 bits arrives as two surrogates, which are in neither category, so both
    // halves are kept.
    if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) continue;
    if (QStringLiteral("\\/:*?\"<>|").contains(c)) continue;
    s.append(c);
  }
  while (s.contains(QStringLiteral(".."))) s.remove(QStringLiteral(".."));
  while (s.startsWith(QLatin1Char('.'))) s.remove(0, 1);
  while (s.endsWith(QLatin1Char('.'))) s.chop(1);
  if (s.isEmpty()) return s;
  static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
  // Tested last because the removals can produce a device name: "C:ON" becomes "CON" and then
  // "_CON". "CONTRACT" does not match.
  if (device.match(s).hasMatch()) s.prepend(QLatin1Char('_'));
  return s;
}

QString batchFileName(const QDateTime& now) {
  return QStringLiteral("批处理票据打印文件") + now.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".xls");
}

QString singleFileName(const QString& payer) {
  const QString base = safeBaseName(payer);
  // An empty base is returned as it is, so the caller never gets a bare ".xls".
  return base.isEmpty() ? base : FileNames::fitNameLength(base + QStringLiteral(".xls"));
}

QString makeExportFile(const QString& templatePath, const QString& target, const WorkbookJob& job) {
  const QFileInfo info(target);
  QFile source(templatePath);
  if (!source.open(QIODevice::ReadOnly)) return QStringLiteral("无法读取模板文件 ") + templatePath;
  const QByteArray bytes = source.readAll();
  SafeWrite::Temp copy(target, QStringLiteral(".pactora-XXXXXX.xls"));
  QString why;
  // A short write or a failed flush counts as failure too, as buffered data may meet a full disk
  // only when flushed.
  if (!copy.open(&why) || copy.file().write(bytes) != bytes.size() || !copy.file().flush()) {
    if (why.isEmpty()) why = ErrorText::of(copy.file());
    return QStringLiteral("无法在导出文件夹中建立文件 ") + info.absolutePath() + QStringLiteral("：") + why;
  }
  // The engine rewrites the copy through its path, so this handle is closed first.
  copy.file().close();
  // a killed engine leaves its lock file beside the copy
  const QString lock = QStringLiteral(".~lock.") + QFileInfo(copy.path()).fileName() + QLatin1Char('#');
  copy.leavesBeside(lock);
  const SpreadsheetEngine::Result result = engine().run(copy.path(), job);
  QFile::remove(info.dir().filePath(lock));
  if (result.outcome == SpreadsheetEngine::Outcome::WrongTemplate)
    return QStringLiteral("模板文件不是票据打印模板文件，请核对");
  // Anything but Saved returns before the commit, so a half-edited copy never replaces the target.
  if (result.outcome != SpreadsheetEngine::Outcome::Saved)
    return QStringLiteral("生成导出文件失败：") + ErrorText::chinese(result.detail);
  // one rename over the old file: until it succeeds the old one stays as it was
  if (!copy.commit(SafeWrite::kOrdinary, &why))
    return QStringLiteral("无法保存导出文件 ") + target + QStringLiteral("：") + why;
  return QString();
}

}  // namespace PrintExport
