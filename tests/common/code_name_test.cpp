/*
 * Checks how a text of the form "code name" is split in two, with a table that gives the expected
 * code and the name under both rules for text without a blank.
 */
#include <QTest>

#include "core/code_name.h"
#include "support/test_registry.h"

class TestCodeName : public QObject {
  Q_OBJECT

 private slots:
  void parts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("wholeName");
    QTest::newRow("code name") << "T1 物业服务合同"
                               << "T1"
                               << "物业服务合同"
                               << "物业服务合同";
    // Only the first blank separates; later ones belong to the name.
    QTest::newRow("name with blanks") << "SJ 收款 收据"
                                      << "SJ"
                                      << "收款 收据"
                                      << "收款 收据";
    QTest::newRow("no blank") << "物业服务合同"
                              << "物业服务合同"
                              << ""
                              << "物业服务合同";
    // A blank is present, so the name is empty under both rules: the blank decides, not whether
    // the name is empty.
    QTest::newRow("blank last") << "SJ "
                                << "SJ"
                                << ""
                                << "";
    QTest::newRow("blank first") << " 收据"
                                 << ""
                                 << "收据"
                                 << "收据";
  }
  // the code is the text before the first blank; the name all after it, and without a blank
  // nothing or the whole text, as the caller asks
  void parts() {
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, wholeName);
    QCOMPARE(codeOf(text), code);
    // Without a second argument, text that has no blank yields an empty name.
    QCOMPARE(nameOf(text), name);
    QCOMPARE(nameOf(text, WithoutBlank::WholeText), wholeName);
  }
};

PACTORA_TEST(TestCodeName)
#include "code_name_test.moc"
