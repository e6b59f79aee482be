#pragma once
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include "bills/custom_bill_window.h"
#include "core/money.h"
#include "common/receipts_openers.h"
#include "receipts/receipt_draft.h"
#include "db/connection.h"
#include "support/test_db.h"

// Rows and windows shared by the custom bill tests.
namespace CustomBillFixture {

using TestDb::count;
using TestDb::day;
using TestDb::money;
using TestDb::scalar;

// The login: 李娜 (1002) of 翠湖花园项目部 (0201).
void login();

// A layout header; its id.
qint64 layout(const QString& dept, const QString& name, const QString& code, bool managed, double width = 190,
              double height = 93);
void field(qint64 layout, const QString& key, double l, double t, double w, const QString& row = QString(),
           double size = 10);
void text(qint64 layout, const QString& s, double l, double t, double size = 12, bool bold = false);
void line(qint64 layout, double x1, double y1, double x2, double y2, int w);
// Every item key for rows 1..rows (row r at T = 20 + 6r), and every single key.
void fullLayout(qint64 layout, int rows);

// A blank bill of a book; its id.
qint64 bill(const QString& book, const QString& number);
// A book of a bill type issued to a department, with blank numbers; closed: "" / "核销" / "归还".
void book(const QString& no, const QString& type, const QString& dept, const QStringList& numbers,
          const QString& closed = QString());

ReceiptRules::ItemRow item(const QString& name, const QString& amount, const QString& tax = QStringLiteral("0.00"),
                           const QString& quantity = QStringLiteral("1"), const QString& rate = QStringLiteral("0.06"));
// A receipt request for a custom layout ("code name"), kind 2 (own) or 3 (managed).
Openers::BillPrintRequest request(int kind, const QString& billType, const std::vector<ReceiptRules::ItemRow>& items,
                                  QString* answer);
// The request's receipt, to change before the window is opened with it.
ReceiptDraft& draftOf(Openers::BillPrintRequest& r);

// Opens the window directly, as the receipt window would, without the modal loop.
FrmCustomBillPrint* openDirect(const Openers::BillPrintRequest& r);
void closeWindows();

// Prints go to PDF files of a temporary folder, counted.
struct PdfPrinter {
  PdfPrinter();
  ~PdfPrinter();
  QTemporaryDir dir;
  int jobs = 0;
  bool none = false;  // no printer at all
  QString last() const;
};

QStringList entries(const QComboBox* c);

// Once, right before a number of a self-numbered series is written, "another client" stores the
// same number: on PostgreSQL a second connection; on SQLite, where nobody else can write while
// the series is held, the same connection inside its transaction. Either way the unique index
// refuses the number and the writer must try again. Counts the hook's calls; the number the
// retry gets in an empty series.
QString collideOnce(int* hooks);

}  // namespace CustomBillFixture
