#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "bills/bill_export_rows.h"

// The tax bureau's print file: a copy of its .xls template whose sheet "GDDSFP" gets one block of
// rows per invoice (row 1 is the template's header). The writers describe the edit as a job; a
// SpreadsheetEngine carries it out on the copy.
namespace PrintExport {

inline const QString kSheet = QStringLiteral("GDDSFP");

struct Cell {
  enum class Kind { Integer, Number, Text };
  QString column;  // "A" … "M"
  int row = 0;     // 1-based
  QString value;
  Kind kind = Kind::Text;
};

// The operations of one edit, in the order the engine runs them: open the file; require the
// sheet; make the workbook window and the sheet visible; empty columns clearFrom–clearTo of rows
// 2 to the last used row; give textColumns the text format "@"; write the cells; save in the
// file's own format; close.
struct WorkbookJob {
  QString sheet = kSheet;
  QString clearFrom = QStringLiteral("A"), clearTo = QStringLiteral("M");
  QStringList textColumns{QStringLiteral("E"), QStringLiteral("H")};
  std::vector<Cell> cells;
};

// To_Excel: the single invoice. Every complete line in order, empty ones skipped; A–J on the
// first written row.
WorkbookJob singleJob(const BillExport::SingleInvoice& invoice);
// ToExcel: the batch from its grid rows; an invoice's A–J on the row of its first complete line.
WorkbookJob batchJob(const QString& 发票种类, const std::vector<BillExportRow>& rows,
                     const std::vector<BillExport::GridLine>& grid);
// I and L: a number when the text is a plain decimal, else text.
Cell::Kind amountKind(const QString& text);

class SpreadsheetEngine {
 public:
  enum class Outcome { Saved, WrongTemplate, Failed };
  struct Result {
    Outcome outcome = Outcome::Failed;
    QString detail;  // what went wrong (Failed)
  };
  virtual ~SpreadsheetEngine() = default;
  // Runs the job on the workbook file in place.
  virtual Result run(const QString& path, const WorkbookJob& job) = 0;
};

// The office suite's spreadsheet run headless and kept: started by the first job with a private
// profile under the user's cache folder, reused by later jobs, ended with the engine (the
// program's engine: when the application ends). Each job is one run of the bridge script
// against it within the time limit (settings PrintExport/Timeout, seconds, default 60), counted
// from when the job starts; an office that died is started again, one that overran the limit is
// ended and the next job starts a new one. Jobs run one at a time on the engine's own thread
// (the office ends with that thread, and so with the program however it ends); a caller on the
// GUI thread keeps handling events while it waits (windows paint), others block. Every engine has a profile folder of
// its own, locked against the other engines and the other processes of the user. PrintExport/Office and
// PrintExport/Python name the programs when they are not found by themselves.
class OfficeEngine : public SpreadsheetEngine {
 public:
  OfficeEngine();
  ~OfficeEngine() override;
  OfficeEngine(const OfficeEngine&) = delete;
  OfficeEngine& operator=(const OfficeEngine&) = delete;

  Result run(const QString& path, const WorkbookJob& job) override;
  // Ends the office (the next job starts it again).
  void stop();
  // The office's process id while it runs, else 0; its profile folder once it has one.
  qint64 processId() const;
  QString profileFolder() const;

  // The programs it would use; empty when not found.
  static QString officeProgram();
  static QString pythonProgram();
  static bool available() { return !officeProgram().isEmpty() && !pythonProgram().isEmpty(); }
  // Where the profiles live: "pactora" in the user's cache folder.
  static QString cacheFolder();

 private:
  struct Worker;
  std::unique_ptr<Worker> w_;
};

// The engine the window uses (tests put a fake one here); OfficeEngine when empty.
std::shared_ptr<SpreadsheetEngine>& engineOverride();
SpreadsheetEngine& engine();

// The payer name as a file name: blanks, line breaks, separators, "..", control and reserved
// characters removed; a Windows device name gets a leading "_". Empty when nothing is left.
QString safeBaseName(const QString& payer);

// The file name of a single invoice's export: the payer's safe name + ".xls", shortened by whole
// characters to a file name's 255 bytes. Empty when nothing of the name is left.
QString singleFileName(const QString& payer);

// 导出文件路径 of a batch: folder/"批处理票据打印文件" + yyyyMMddHHmmss + ".xls".
QString batchFileName(const QDateTime& now);

// Makes the export file: copies the template to a temporary name in `folder`, runs the job and,
// when it was saved, replaces `target` by it. Nothing is left behind on failure (what a kill
// leaves goes at the next start). Returns the message to show (empty on success).
QString makeExportFile(const QString& templatePath, const QString& target, const WorkbookJob& job);

}  // namespace PrintExport
