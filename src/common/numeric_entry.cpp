/*
 * Checks what is typed into a number box before the box sees it. An event filter turns a key press
 * into a character code and hands it to the key filter; a refused code shows a message and the
 * event is swallowed. Text committed by an input method goes through the same check, one character
 * at a time.
 */
#include "common/numeric_entry.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/prompt.h"

int NumericKeyFilter(int keyAscii, QLineEdit* box) {
  if ((keyAscii >= '0' && keyAscii <= '9') || keyAscii == 8 || keyAscii == 13 || keyAscii == '-') return keyAscii;
  if (keyAscii == '.') {
    // also a point inside the selection that the key would replace
    if (box && box->text().contains(u'.')) {
      Prompt::show(QStringLiteral("小数点已经存在"));
      return 0;
    }
    return keyAscii;
  }
  Prompt::show(QStringLiteral("只能输入数字和小数点"));
  return 0;
}

namespace {

// The character code a key press types, or -1 when it types none.
int typedCode(const QKeyEvent* e) {
  const int key = e->key();
  switch (key) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Delete:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return -1;
    default:
      break;
  }
  // selecting types nothing
  if (e->matches(QKeySequence::SelectAll)) return -1;
  const Qt::KeyboardModifiers mods = e->modifiers();
  // Ctrl together with Alt is left out because AltGr can arrive that way and types a real
  // character. Ctrl+H becomes 8 and so passes like backspace.
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
    return key - Qt::Key_A + 1;  // Ctrl+V is 22
  const QString text = e->text();
  return text.isEmpty() ? -1 : text.at(0).unicode();
}

class NumericKeyFilterObject : public QObject {
 public:
  // The box is the parent, so the filter is destroyed with it.
  explicit NumericKeyFilterObject(QLineEdit* box) : QObject(box), box_(box) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != box_) return false;
    if (event->type() == QEvent::KeyPress) {
      const int code = typedCode(static_cast<QKeyEvent*>(event));
      return code >= 0 && NumericKeyFilter(code, box_) == 0;
    }
    if (event->type() == QEvent::InputMethod) {
      auto* im = static_cast<QInputMethodEvent*>(event);
      const QString commit = im->commitString();
      // Without committed text the event goes on to the box, so composing stays visible.
      if (commit.isEmpty()) return false;
      // each character as if typed; the accepted ones go in where the caret is
      for (QChar ch : commit)
        if (NumericKeyFilter(ch.unicode(), box_) != 0 && ch.unicode() >= 0x20) box_->insert(QString(ch));
      // Accepted characters are already inserted, so passing the event on would enter them twice.
      return true;
    }
    return false;
  }

 private:
  QLineEdit* box_;
};

}  // namespace

void InstallNumericKeyFilter(QLineEdit* box) {
  if (!box) return;
  box->installEventFilter(new NumericKeyFilterObject(box));
}
