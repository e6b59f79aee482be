#pragma once
#include <QAbstractButton>
#include <QDate>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <initializer_list>
#include <type_traits>
#include <utility>

class QDateEdit;
class QLabel;
class QLineEdit;
class QStatusBar;

// How work windows build their controls and keep a control's Tag. The Tag is the dynamic
// property "Tag", where the windows keep codes and ids beside a control's text.
namespace Controls {

// Enter on a focused button presses that button, in a dialog or a child window alike; Enter
// anywhere else goes on to the window, where a dialog presses its default button if it has one.
void pressOnEnter(QPushButton* button);

// Makes `button` its dialog's one default: Enter where no button has the focus presses it.
void makeDefault(QPushButton* button);

// For a box that holds a figure the user usually replaces (a prefilled total): the click that
// brings the focus in selects the whole text, so that typing replaces it rather than going into
// the middle of it. A drag that selects, and later clicks, place the caret as usual.
void selectAllOnClick(QLineEdit* box);

// A control of type T under `parent`, named so that tests find it. Buttons never become the
// dialog's default by themselves (Qt's auto-default would make the first one the default, so
// that Enter in a box pressed it); a window that has a default says so with makeDefault.
template <class T, class... Args>
T* named(QWidget* parent, const QString& name, Args&&... args) {
  T* w = new T(std::forward<Args>(args)..., parent);
  w->setObjectName(name);
  if constexpr (std::is_base_of_v<QPushButton, T>) {
    w->setAutoDefault(false);
    pressOnEnter(w);
  }
  return w;
}

inline QPushButton* button(QWidget* parent, const QString& name, const QString& caption) {
  return named<QPushButton>(parent, name, caption);
}

// Wires each button's click to the window's handler beside it.
template <class W>
void onClicked(W* window, std::initializer_list<std::pair<QAbstractButton*, void (W::*)()>> handlers) {
  for (const auto& [button, handler] : handlers)
    QObject::connect(button, &QAbstractButton::clicked, window, [window, h = handler] { (window->*h)(); });
}

inline QString tag(const QObject* control) { return control->property("Tag").toString(); }
inline void setTag(QObject* control, const QString& value) { control->setProperty("Tag", value); }

// A named date picker as every window has it: the calendar drops down, dates show in the short
// form of the program's locale; `date` is shown first (invalid: today), dates before `earliest`
// are not taken (invalid: no limit).
QDateEdit* datePicker(QWidget* parent, const QString& name, const QDate& date = {}, const QDate& earliest = {});

// A panel of a window's status bar, added to `bar` with `stretch`. Its text keeps a little room on
// each side, as the system's panels do, so that the last panel never runs into the window's edge.
QLabel* statusPanel(QStatusBar* bar, const QString& name, const QString& text = QString(), int stretch = 0);

}  // namespace Controls
