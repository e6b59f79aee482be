#include "common/controls.h"

#include <QDateEdit>
#include <QLocale>

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>

namespace Controls {

namespace {

// Lives on its button: a key event reaches the button only while it has the focus.
class EnterPresses : public QObject {
 public:
  explicit EnterPresses(QPushButton* button) : QObject(button), button_(button) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != button_ || event->type() != QEvent::KeyPress) return false;
    const auto* k = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    if ((k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) || mods != Qt::NoModifier) return false;
    if (button_->isEnabled() && button_->isVisible()) button_->click();
    return true;
  }

 private:
  QPushButton* button_;
};

// Lives on its box: the click that gives it the focus selects the whole figure.
class SelectOnClick : public QObject {
 public:
  explicit SelectOnClick(QLineEdit* box) : QObject(box), box_(box) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != box_) return false;
    if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
      armed_ = true;
    // the press places the caret; the release of that same click selects all
    if (event->type() == QEvent::MouseButtonRelease && armed_) {
      armed_ = false;
      if (!box_->hasSelectedText()) {
        box_->selectAll();
        return true;
      }
    }
    if (event->type() == QEvent::FocusOut) armed_ = false;
    return false;
  }

 private:
  QLineEdit* box_;
  bool armed_ = false;
};

}  // namespace

void selectAllOnClick(QLineEdit* box) { box->installEventFilter(new SelectOnClick(box)); }

void pressOnEnter(QPushButton* button) { button->installEventFilter(new EnterPresses(button)); }

void makeDefault(QPushButton* button) { button->setDefault(true); }

QDateEdit* datePicker(QWidget* parent, const QString& name, const QDate& date, const QDate& earliest) {
  auto* p = named<QDateEdit>(parent, name);
  p->setCalendarPopup(true);
  p->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
  if (earliest.isValid()) p->setDateRange(earliest, QDate(9999, 12, 31));
  p->setDate(date.isValid() ? date : QDate::currentDate());
  return p;
}

QLabel* statusPanel(QStatusBar* bar, const QString& name, const QString& text, int stretch) {
  auto* panel = named<QLabel>(bar, name, text);
  // a third of a line beside the text: its size hint counts the room, the bar gives it
  const int room = panel->fontMetrics().height() / 3;
  panel->setContentsMargins(room, 0, room, 0);
  bar->addWidget(panel, stretch);
  return panel;
}

}  // namespace Controls
