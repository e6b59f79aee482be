/*
 * Checks what Prompt::show answers to Enter and Esc for each button set, with and without a named
 * default. Every table row is played twice: on the real QMessageBox, where a timer presses the key
 * while show is still waiting, and then on a ScriptedPrompt given the same two keys. The scripted
 * prompt is created after the real rounds, because from then on the same show calls take their
 * answers from its script.
 */
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/prompt.h"
#include "support/scripted.h"
#include "support/test_registry.h"

// The test table stores its cells by metatype, so the types used as columns are registered here.
Q_DECLARE_METATYPE(Prompt::Buttons)
Q_DECLARE_METATYPE(Prompt::Answer)

namespace {
using Prompt::Answer;
using Prompt::Buttons;

// Presses `key` on the real message box as soon as it is the modal window.
void pressWhenShown(Qt::Key key, bool* pressed) {
  // On the heap because it has to outlive this function: the key is pressed later, from the event
  // loop that runs inside Prompt::show.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, key, pressed] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // No box yet: the next tick, 10 ms later, looks again.
    if (!box || !box->isVisible()) return;
    // Stopped before the key is sent, so that no later tick can press it a second time in another
    // box.
    timer->stop();
    timer->deleteLater();
    *pressed = true;
    QTest::keyClick(box, key);
  });
  timer->start();
}
}  // namespace

// What Enter and Esc answer, on the real box and on the scripted one, which follow one rule.
class PromptKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void keys_data() {
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<std::optional<Answer>>("named");
    QTest::addColumn<Answer>("enter");
    QTest::addColumn<Answer>("esc");
    QTest::newRow("Ok") << Buttons::Ok << std::optional<Answer>() << Answer::Ok << Answer::Ok;
    QTest::newRow("OkCancel, none named")
        << Buttons::OkCancel << std::optional<Answer>() << Answer::Ok << Answer::Cancel;
    // The named button takes over Enter only; Esc answers Cancel here with or without a name.
    QTest::newRow("OkCancel, Cancel named")
        << Buttons::OkCancel << std::optional<Answer>(Answer::Cancel) << Answer::Cancel << Answer::Cancel;
    QTest::newRow("YesNo, none named: the first")
        << Buttons::YesNo << std::optional<Answer>() << Answer::Yes << Answer::No;
    QTest::newRow("YesNo, No named") << Buttons::YesNo << std::optional<Answer>(Answer::No) << Answer::No << Answer::No;
    // a button the box does not have names nothing
    QTest::newRow("YesNo, Cancel named") << Buttons::YesNo << std::optional<Answer>(Answer::Cancel) << Answer::Yes
                                         << Answer::No;
    QTest::newRow("YesNoCancel, none named")
        << Buttons::YesNoCancel << std::optional<Answer>() << Answer::Yes << Answer::Cancel;
    QTest::newRow("YesNoCancel, Cancel named")
        << Buttons::YesNoCancel << std::optional<Answer>(Answer::Cancel) << Answer::Cancel << Answer::Cancel;
    QTest::newRow("YesNoCancel, No named")
        << Buttons::YesNoCancel << std::optional<Answer>(Answer::No) << Answer::No << Answer::Cancel;
  }
  void keys() {
    QFETCH(Buttons, buttons);
    QFETCH(std::optional<Answer>, named);
    QFETCH(Answer, enter);
    QFETCH(Answer, esc);
    const QString text = QStringLiteral("要继续吗？");
    for (const auto& [key, want] : {std::pair{Qt::Key_Return, enter}, std::pair{Qt::Key_Escape, esc}}) {
      bool pressed = false;
      // Armed before show, which does not return until the box is answered. `pressed` is written
      // through the pointer, so it must live until then.
      pressWhenShown(key, &pressed);
      QCOMPARE(Prompt::show(text, Prompt::Icon::Question, QString(), buttons, named), want);
      // Rules out a right answer that came without the key.
      QVERIFY(pressed);
    }
    ScriptedPrompt p;
    p.expectKey(text, ScriptedPrompt::Key::Enter).expectKey(text, ScriptedPrompt::Key::Esc);
    QCOMPARE(Prompt::show(text, Prompt::Icon::Question, QString(), buttons, named), enter);
    QCOMPARE(Prompt::show(text, Prompt::Icon::Question, QString(), buttons, named), esc);
    VERIFY_PROMPTS(p);
    // The default recorded is the one in effect, not the one asked for: with YesNo and Cancel
    // named it is Yes.
    QCOMPARE(p.boxes().front().defaultAnswer, enter);
  }
};

PACTORA_TEST(PromptKeysTest)
#include "prompt_keys_test.moc"
