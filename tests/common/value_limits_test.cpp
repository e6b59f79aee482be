/*
 * Checks the limits on what users may enter: how large an amount may be and how many characters a
 * column takes. Amounts are tried as text, giving either a value or a refusal. Lengths are looked
 * up by table and column, then tried at the save, as a line edit's maximum and on a paste. Widgets
 * are real, while message boxes are caught by a ScriptedPrompt, whose expectations must be set
 * before the action that shows them.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTest>

#include "common/value_limits.h"
#include "support/amount_texts.h"
#include "support/scripted.h"
#include "support/test_registry.h"

class ValueLimitsTest : public QObject {
  Q_OBJECT

 private slots:
  void amounts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("check");  // ValueLimits::AmountCheck
    QTest::addColumn<QString>("value");
    // The enum goes through the table as int, which needs no metatype of its own.
    const int ok = int(ValueLimits::AmountCheck::Ok), nan = int(ValueLimits::AmountCheck::NotANumber),
              large = int(ValueLimits::AmountCheck::TooLarge);
    // Both scales allow 15 digits in all: 13 before the point with 2 decimals, 9 with 6. A double
    // can carry any 15-digit decimal and give it back unchanged.
    QTest::newRow("largest") << "9999999999999.99" << 2 << ok << "9999999999999.99";
    QTest::newRow("largest below zero") << "-9999999999999.99" << 2 << ok << "-9999999999999.99";
    QTest::newRow("10^13") << "10000000000000" << 2 << large << "";
    // Below the limit as typed, but at two decimals it becomes 10000000000000.00, so the limit has
    // to hold for the rounded amount.
    QTest::newRow("rounds up to 10^13") << "9999999999999.995" << 2 << large << "";
    QTest::newRow("NUMERIC(18,2) but not exact on REAL") << "1234567890123456.78" << 2 << large << "";
    // Counted in hundredths this is about 10^19, more than a signed 64-bit integer holds (about
    // 9.2 × 10^18). It must be reported as too large, not wrap round to a smaller number.
    QTest::newRow("past the units") << "99999999999999999" << 2 << large << "";
    QTest::newRow("far past the units") << "1000000000000000000000000" << 2 << large << "";
    QTest::newRow("letters") << "12a" << 2 << nan << "";
    QTest::newRow("exponent") << "1e16" << 2 << nan << "";
    QTest::newRow("empty") << "" << 2 << nan << "";
    QTest::newRow("price, largest") << "999999999.999999" << 6 << ok << "999999999.999999";
    QTest::newRow("price, 10^9") << "1000000000" << 6 << large << "";
  }
  void amounts() {
    QFETCH(QString, text);
    QFETCH(int, scale);
    QFETCH(int, check);
    QFETCH(QString, value);
    std::optional<Money> amount;
    QCOMPARE(int(ValueLimits::checkAmount(text, &amount, scale)), check);
    // An empty `value` in the table means that no amount may be handed back, whichever the
    // refusal.
    QCOMPARE(amount.has_value(), !value.isEmpty());
    if (amount) QCOMPARE(amount->toString(), value);
  }

  // The texts users type, as every amount box reads them; the refusal names the field.
  void typedAmounts_data() {
    AmountTexts::addColumns();
    AmountTexts::addRows();
  }
  void typedAmounts() {
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(int, check);
    std::optional<Money> amount;
    // The refusal is compared as the whole message, built from the row's check and the same field
    // name.
    QCOMPARE(ValueLimits::amountRefusal(text, QStringLiteral("本次收款"), &amount),
             AmountTexts::refusal(check, QStringLiteral("本次收款")));
    QCOMPARE(amount ? amount->toString() : QString(), value);
  }

  void messages() {
    // Without a scale the message quotes the two-decimal limit; with 6 it quotes the smaller one
    // for prices.
    QCOMPARE(ValueLimits::tooLargeMessage("合同金额"),
             QStringLiteral("合同金额的绝对值不能超过9999999999999.99，请重新输入"));
    QCOMPARE(ValueLimits::notANumberMessage("合同金额"), QStringLiteral("合同金额必须是数字，请重新输入"));
    QCOMPARE(ValueLimits::tooLargeMessage("单价", 6),
             QStringLiteral("单价的绝对值不能超过999999999.999999，请重新输入"));
    ScriptedPrompt p;
    p.expect("主要条款不能超过 10 个字，请修改后再保存");
    ValueLimits::show(ValueLimits::tooLongMessage("主要条款", 10));
    VERIFY_PROMPTS(p);
    QCOMPARE(p.boxes()[0].title, QStringLiteral("提示"));
    QCOMPARE(p.boxes()[0].icon, Prompt::Icon::Information);
  }

  // The lengths come from the schema files, whatever file declares the table.
  void columnLengths_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("length");
    QTest::newRow("number") << "合同信息"
                            << "合同编号" << 50;
    QTest::newRow("name") << "合同信息"
                          << "合同名称" << 200;
    QTest::newRow("ASCII name in another case") << "合同信息"
                                                << "czydh" << 20;
    QTest::newRow("table of the suite") << "供方信息"
                                        << "供应商名称" << 200;
    // 0 means that no length applies. Unbounded text, a column that isn't text and an unknown
    // table or column all give it.
    QTest::newRow("unbounded text") << "合同信息"
                                    << "主要条款" << 0;
    QTest::newRow("money") << "合同信息"
                           << "合同金额" << 0;
    QTest::newRow("same column, other table") << "合同信息附件"
                                              << "名称" << 255;
    QTest::newRow("unknown column") << "合同信息"
                                    << "没有这列" << 0;
    QTest::newRow("unknown table") << "没有这表"
                                   << "合同编号" << 0;
  }
  void columnLengths() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, length);
    QCOMPARE(ValueLimits::columnLength(table, column), length);
  }

  void lengthAtTheSave() {
    // Exactly the column's length, so one more character is the first to be refused.
    const QString fits(50, QChar(u'编'));
    // An empty result means the text may be saved; otherwise it holds the message to show.
    QVERIFY(!ValueLimits::checkLength(fits, "合同信息", "合同编号", "合同编号"));
    QCOMPARE(ValueLimits::checkLength(fits + "1", "合同信息", "合同编号", "合同编号").value_or(QString()),
             QStringLiteral("合同编号不能超过 50 个字，请修改后再保存"));
    // NUL characters are dropped before binding: they take no room
    QVERIFY(!ValueLimits::checkLength(fits + QChar(0), "合同信息", "合同编号", "合同编号"));
    QVERIFY(!ValueLimits::checkLength(QString(100000, QChar(u'条')), "合同信息", "主要条款", "主要条款"));

    QLineEdit box;
    ValueLimits::limitToColumn(&box, "合同信息", "对方开户行");
    QCOMPARE(box.maxLength(), 100);
    // With no length to apply, the box keeps Qt's own maximum, which is taken from a fresh
    // QLineEdit rather than written as a number.
    QLineEdit unbounded;
    ValueLimits::limitToColumn(&unbounded, "合同信息", "主要条款");
    QCOMPARE(unbounded.maxLength(), QLineEdit().maxLength());
  }

  // A paste the box's maximum cuts is told, by the shortcut and by the box's own menu alike;
  // one that fits, also over a selection it replaces, is not.
  void pasteCutAtTheMaximum_data() {
    QTest::addColumn<bool>("menu");
    QTest::addColumn<int>("before");     // characters in the box
    QTest::addColumn<bool>("selected");  // all of them selected
    QTest::addColumn<int>("pasted");
    QTest::addColumn<int>("kept");  // of the pasted; -1: all, without a word
    for (bool menu : {false, true}) {
      const char* how = menu ? "menu" : "shortcut";
      QTest::addRow("%s, fits", how) << menu << 0 << false << 50 << -1;
      QTest::addRow("%s, one too many", how) << menu << 0 << false << 51 << 50;
      // 10 characters leave room for 40 of the 45 pasted.
      QTest::addRow("%s, beside text", how) << menu << 10 << false << 45 << 40;
      // The 50 selected characters go first, so all 50 pasted ones fit.
      QTest::addRow("%s, over a selection", how) << menu << 50 << true << 50 << -1;
    }
  }
  void pasteCutAtTheMaximum() {
    QFETCH(bool, menu);
    QFETCH(int, before);
    QFETCH(bool, selected);
    QFETCH(int, pasted);
    QFETCH(int, kept);
    QLineEdit box;
    ValueLimits::limitToColumn(&box, "合同信息", "合同编号");  // 50
    box.setText(QString(before, QChar(u'甲')));
    if (selected) box.selectAll();
    QApplication::clipboard()->setText(QString(pasted, QChar(u'乙')));
    ScriptedPrompt p;
    // Only a cut paste expects a box; for -1 the script stays empty.
    if (kept >= 0) p.expect(QStringLiteral("合同编号不能超过 50 个字，粘贴的文字只留下了前 %1 个字，请核对").arg(kept));
    if (menu) {
      // Queued before the event is sent, to run while the menu is open. The checks below come
      // straight after sendEvent and rely on the paste being done by then.
      QTimer::singleShot(0, [] {
        auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QAction* paste = m ? ValueLimits::pasteAction(m) : nullptr;
        // If the menu or its paste action isn't found, nothing is pasted and the text comparison
        // at the end fails.
        if (paste) paste->trigger();
        // Triggering an action from code doesn't close its menu, so it is closed here.
        if (m) m->close();
      });
      QContextMenuEvent ev(QContextMenuEvent::Keyboard, QPoint(2, 2), box.mapToGlobal(QPoint(2, 2)));
      QApplication::sendEvent(&box, &ev);
    } else {
      QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    }
    VERIFY_PROMPTS(p);
    // The earlier text remains unless it was selected, followed by as many pasted characters as
    // were kept.
    QCOMPARE(box.text(),
             (selected ? QString() : QString(before, QChar(u'甲'))) + QString(kept < 0 ? pasted : kept, QChar(u'乙')));
  }
};

PACTORA_TEST(ValueLimitsTest)
#include "value_limits_test.moc"
