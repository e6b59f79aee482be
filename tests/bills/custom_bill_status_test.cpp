#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QtTest>

#include "bills/custom_bill_window.h"
#include "bills/register.h"
#include "bills/subject_mapping.h"
#include "common/forms.h"
#include "common/openers.h"
#include "custom_bill_fixture.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/test_registry.h"

using namespace CustomBillFixture;

// The status bars' last panels, the date and the clock, show whole and clear of the window's edge,
// as the window opens and narrowed as far as it goes.
class StatusPanelsTest : public QObject {
  Q_OBJECT

  // Each panel's text fits it, and the last one's glyphs end inside the window with room to spare.
  static void checkPanels(QWidget* w, const std::vector<QLabel*>& panels) {
    for (QLabel* p : panels) {
      const QFontMetrics fm = p->fontMetrics();
      QVERIFY2(p->contentsRect().width() >= fm.horizontalAdvance(p->text()),
               qPrintable(p->objectName() + ": " + p->text()));
    }
    QLabel* last = panels.back();
    const int glyphsEnd =
        last->mapTo(w, last->contentsRect().topLeft()).x() + last->fontMetrics().boundingRect(last->text()).right();
    QVERIFY2(w->width() - 1 - glyphsEnd >= 2, qPrintable(QStringLiteral("%1 of %2").arg(glyphsEnd).arg(w->width())));
  }

 private slots:
  void initTestCase() {
    registerBillWindows();
    registerSubjectWindows();
  }
  void init() {
    QVERIFY(TestDb::fresh());
    login();
    TestDb::insertRow("合同信息", {{"合同编号", "C1"}, {"合同名称", "合同C1"}});
  }
  void cleanup() {
    closeWindows();
    Forms::closeAll();
  }

  void lastPanelsWhole_data() {
    QTest::addColumn<bool>("narrowed");
    QTest::newRow("as opened") << false;
    QTest::newRow("narrowed") << true;
  }
  void lastPanelsWhole() {
    QFETCH(bool, narrowed);
    fullLayout(layout("0201", "本部收费单", "CH", false), 5);
    ScriptedPrompt p;
    FrmCustomBillPrint* bill = openDirect(request(2, "CH 本部收费单", {item("A", "10.00")}, nullptr));
    Openers::SubjectMappingOpen();
    FrmSubjectMapping* mapping = Forms::find<FrmSubjectMapping>();
    QVERIFY(mapping);
    for (QWidget* w : std::initializer_list<QWidget*>{bill, mapping}) {
      if (narrowed) w->resize(1, w->height());
      QCoreApplication::processEvents();
    }
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d$").match(bill->Panel[8]->text()).hasMatch());
    checkPanels(bill, {bill->Panel[7], bill->Panel[8]});
    checkPanels(mapping, {mapping->panels[4], mapping->panels[5]});
    VERIFY_PROMPTS(p);
  }
};

PACTORA_TEST(StatusPanelsTest)
#include "custom_bill_status_test.moc"
