/*
 * Tests the key filter that limits a line edit to numeric input, both through real key events and
 * by calling NumericKeyFilter directly with a character code. In the event tests
 * InstallNumericKeyFilter attaches the filter, press() or typeText() sends the input, and the
 * box's text is compared. A ScriptedPrompt lists the messages a refusal must show, and
 * VERIFY_PROMPTS checks them at the end. The filter restricts characters and does not check that
 * the whole text is a number.
 */
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "common/numeric_entry.h"
#include "support/scripted.h"
#include "support/test_registry.h"

namespace {
// Expected when a character is not allowed at all; kPointExists is expected when a point is typed
// while the text already has one.
const QString kOnlyDigits = QStringLiteral("只能输入数字和小数点");
const QString kPointExists = QStringLiteral("小数点已经存在");

// Tokens: one character is typed as itself; <BS>, <Del>, <Left>, <Home>, <Enter>, <C-V> and
// <C-A> are those keys.
void press(QLineEdit* box, const QString& token) {
  static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
      {QStringLiteral("<BS>"), {Qt::Key_Backspace, Qt::NoModifier}},
      {QStringLiteral("<Del>"), {Qt::Key_Delete, Qt::NoModifier}},
      {QStringLiteral("<Left>"), {Qt::Key_Left, Qt::NoModifier}},
      {QStringLiteral("<Home>"), {Qt::Key_Home, Qt::NoModifier}},
      {QStringLiteral("<Enter>"), {Qt::Key_Return, Qt::NoModifier}},
      {QStringLiteral("<C-V>"), {Qt::Key_V, Qt::ControlModifier}},
      {QStringLiteral("<C-A>"), {Qt::Key_A, Qt::ControlModifier}},
  };
  // A token missing from the table sends only its first character, so a misspelt "<Tab>" would
  // type "<". New special keys must be added to the table first.
  if (auto it = keys.find(token); it != keys.end())
    QTest::keyClick(box, it->first, it->second);
  else
    QTest::keyClick(box, token.at(0).toLatin1());
}
}  // namespace

class TestNumericEntry : public QObject {
  Q_OBJECT

 private slots:
  void keySequences_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("boxes");
    // Traced: "1", "." and "2" give 1.2, the second point is refused with a message, and "3" still
    // arrives, giving 1.23.
    QTest::newRow("second point refused")
        << "" << QStringList{"1", ".", "2", ".", "3"} << "1.23" << QStringList{kPointExists};
    // The position of a minus is not checked, nor is the number of them in the next row.
    QTest::newRow("minus in the middle") << "12" << QStringList{"<Left>", "-"} << "1-2" << QStringList{};
    QTest::newRow("minus twice") << "" << QStringList{"-", "-", "5"} << "--5" << QStringList{};
    QTest::newRow("comma refused") << "1" << QStringList{",", "5"} << "15" << QStringList{kOnlyDigits};
    QTest::newRow("letters and blank refused")
        << "" << QStringList{"a", " ", "7"} << "7" << QStringList{kOnlyDigits, kOnlyDigits};
    // The fourth backspace meets an empty box and must still pass without a message.
    QTest::newRow("backspace always passes")
        << "1.5" << QStringList{"<BS>", "<BS>", "<BS>", "<BS>"} << "" << QStringList{};
    // The filter looks at the text as it is now: two backspaces leave "1", so a new point is
    // allowed.
    QTest::newRow("point again after deleting it")
        << "1.5" << QStringList{"<BS>", "<BS>", ".", "2"} << "1.2" << QStringList{};
    QTest::newRow("paste shortcut refused") << "1" << QStringList{"<C-V>"} << "1" << QStringList{kOnlyDigits};
    QTest::newRow("select all is no typing") << "123" << QStringList{"<C-A>", "9"} << "9" << QStringList{};
    // Home moves to the front, Del removes the 1 and 9 is typed there: 123 becomes 23 and then
    // 923.
    QTest::newRow("keys that type nothing pass")
        << "123" << QStringList{"<Home>", "<Del>", "9"} << "923" << QStringList{};
    QTest::newRow("enter passes") << "5" << QStringList{"<Enter>"} << "5" << QStringList{};
  }
  void keySequences() {
    QFETCH(QString, start);
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    QFETCH(QStringList, boxes);
    // Gives the paste shortcut something to insert: if it got through, "1" would turn into "199"
    // and the row would fail.
    QApplication::clipboard()->setText(QStringLiteral("99"));
    QLineEdit box;
    box.setText(start);
    InstallNumericKeyFilter(&box);
    ScriptedPrompt p;
    // The messages are queued before any key is sent, because they come up while the keys are
    // being handled.
    for (const QString& b : boxes) p.expect(b);
    for (const QString& k : keys) press(&box, k);
    QCOMPARE(box.text(), text);
    VERIFY_PROMPTS(p);
    // Every refusal must appear as a plain box, without an icon and under the application's title.
    for (const Prompt::Box& b : p.boxes()) {
      QCOMPARE(b.icon, Prompt::Icon::None);
      QCOMPARE(b.title, Prompt::appTitle());
    }
  }

  void pointInSelectionIsRefused() {
    // the point would be replaced by the key, yet the box holds one
    QLineEdit box(QStringLiteral("1.5"));
    InstallNumericKeyFilter(&box);
    // Without the filter a key press would replace the whole selection. The refused point must
    // leave the selected text as it was.
    box.selectAll();
    ScriptedPrompt p;
    p.expect(kPointExists);
    press(&box, QStringLiteral("."));
    QCOMPARE(box.text(), QStringLiteral("1.5"));
    VERIFY_PROMPTS(p);
  }

  // An accepted code comes back unchanged and a refused one comes back as 0 with a message. The
  // box's text matters for the point: it passes with "12" and is refused with "1.2".
  void codes_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::newRow("digit") << int('7') << "" << int('7') << "";
    QTest::newRow("backspace") << 8 << "" << 8 << "";
    QTest::newRow("enter") << 13 << "" << 13 << "";
    QTest::newRow("minus") << int('-') << "1" << int('-') << "";
    QTest::newRow("first point") << int('.') << "12" << int('.') << "";
    QTest::newRow("second point") << int('.') << "1.2" << 0 << kPointExists;
    // Ctrl+V arrives as control character 22 and is refused, while the control codes 8 and 13
    // pass.
    QTest::newRow("control code of paste") << 22 << "" << 0 << kOnlyDigits;
    QTest::newRow("plus") << int('+') << "" << 0 << kOnlyDigits;
    // The code is a UTF-16 value far above the ASCII range, so the filter must take the full
    // number and not cut it to a byte.
    QTest::newRow("Chinese character") << int(u'元') << "" << 0 << kOnlyDigits;
  }
  void codes() {
    QFETCH(int, code);
    QFETCH(QString, boxText);
    QFETCH(int, result);
    QFETCH(QString, message);
    QLineEdit box(boxText);
    ScriptedPrompt p;
    // Rows without a message expect no prompt at all.
    if (!message.isEmpty()) p.expect(message);
    QCOMPARE(NumericKeyFilter(code, &box), result);
    VERIFY_PROMPTS(p);
  }

  void inputMethodCommit() {
    // characters from an input method are filtered one by one
    QLineEdit box;
    InstallNumericKeyFilter(&box);
    ScriptedPrompt p;
    // Traced: the full-width １ is refused, 2 passes, 元 is refused, the first point and 5 pass, and
    // the last point is refused because one exists. That gives these three messages in this order
    // and leaves 2.5.
    p.expect(kOnlyDigits).expect(kOnlyDigits).expect(kPointExists);
    typeText(&box, QStringLiteral("１2元.5."));
    QCOMPARE(box.text(), QStringLiteral("2.5"));
    VERIFY_PROMPTS(p);
  }
};

PACTORA_TEST(TestNumericEntry)
#include "numeric_entry_test.moc"
