#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "support/test_db.h"

class QLineEdit;
class QWidget;

// Rows of the reimbursement records for the payment list, form view and voucher tests, and a
// small window that plays the payment window's part for the panels.
namespace PayFixture {

// The payment window's reimbursement tables and columns, created when the schema lacks them.
void ensureReimbursementTables();

using TestDb::day;
QVariant nul();

// One instalment of a contract; its ID.
qint64 instalment(const QString& contractNo, const QString& amount = QStringLiteral("1000.00"));
// A form; its 报销单ID. `more` sets further columns of 报销单表.
qint64 form(const QString& no, const QVariantHash& more = {});
// A payment record of an instalment made by a form.
void record(qint64 plan, const QString& formNo, const QDate& paid, const QString& amount,
            const QVariant& confirmNo = QVariant(), int voided = 0);
qint64 line(qint64 formId, const QString& summary, const QString& code, const QVariant& amount);
void approval(qint64 formId, int step, const QString& dept, const QString& post, const QVariantHash& more = {});

// The few suite rows every case uses: 翠湖花园项目部 (0201, category 03) and 财务部 (0102),
// posts 211 (马晓东) and 102 (刘洋), subjects 6401 > 640101.
void organisation();

// The payment window's part: Text3(0), Text3(1) and the three cover panels.
struct Host {
  Host();
  ~Host();
  QWidget* window;
  QWidget *Picture1, *Picture2, *Picture7;
  QLineEdit *Text3_0, *Text3_1;
};

// pdftotext of a PDF, one entry per page.
QStringList pdfPages(const QString& pdf);
struct Word {
  QString text;
  double xMin, yMin, xMax, yMax;  // points
  int page;
};
std::vector<Word> pdfWords(const QString& pdf);

}  // namespace PayFixture
