#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "bills/register.h"
#include "common/forms.h"
#include "receipts/outstanding.h"
#include "receipts/pending_label.h"
#include "receipts/receipt_window.h"
#include "support/controls.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"
#include "vat_fixture.h"

using namespace VatFixture;

#include "vat_receipt_fixture.h"

using namespace VatReceiptFixture;

// The red line of a VAT document out under the receipt window's plan: its parenthesised part
// stays whole at every width the window can take, and the text is the document's own.
class PendingLineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { registerBillWindows(); }
  void init() {
    QVERIFY(TestDb::fresh());
    fixture();
  }
  void cleanup() {
    Forms::closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  void theParenthesisNeverBreaks() {
    const qint64 plan = instalment("C1", QDate(2024, 1, 1), "100.00");
    Outstanding::Doc d;
    d.kind = Outstanding::Kind::VatDocument;
    d.office = "01";
    d.documentNumber = "10100000041";
    d.prefix = 101;
    d.sequence = 41;
    d.vatType = kType;
    d.receipt.contractNo = "C1";
    d.receipt.bookings = {{plan, Money::parse(u"100.00").value()}};
    QString why;
    QVERIFY2(Outstanding::add(&d, &why), qPrintable(why));
    ScriptedPrompt p;
    FrmReceiptEntry* w = openReceipt();
    VERIFY_PROMPTS(p);
    auto* label = qobject_cast<QLabel*>(w->findChild<QWidget*>("LabelPending"));
    QVERIFY(label && label->isVisible());
    const QString line = QStringLiteral("增值税导入单据10100000041（结果未回写）");
    QCOMPARE(label->text(), line);
    auto* pending = dynamic_cast<PendingLabel*>(label);
    QVERIFY(pending);
    const auto whole = [&line](const QStringList& lines) {
      // the lines give the text back, and the part in parentheses stands on one of them
      if (lines.join(QString()) != line) return false;
      for (const QString& l : lines)
        if (l.contains(QStringLiteral("（")) != l.contains(QStringLiteral("）"))) return false;
      return true;
    };
    // from the window's narrowest to a wide one
    const QSize normal = w->size();
    for (int width : {w->minimumSizeHint().width(), 700, normal.width(), 1600}) {
      w->resize(std::max(width, w->minimumWidth()), normal.height());
      QCoreApplication::processEvents();
      QVERIFY2(
          whole(pending->linesAt(label->contentsRect().width())),
          qPrintable(QString("%1 px: %2").arg(width).arg(pending->linesAt(label->contentsRect().width()).join('|'))));
      QVERIFY(label->width() >= label->minimumSizeHint().width());
    }
    // where a break must come it falls before the parenthesis, never inside it
    const QStringList narrow = pending->linesAt(1);
    QVERIFY2(whole(narrow), qPrintable(narrow.join('|')));
    QCOMPARE(narrow.last(), QStringLiteral("（结果未回写）"));
    QVERIFY(label->minimumSizeHint().width() >= label->fontMetrics().horizontalAdvance(narrow.last()));
  }
};
PACTORA_TEST(PendingLineTest)
#include "pending_line_test.moc"
