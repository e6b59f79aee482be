/*
 * Stands in for the user and the desktop during a test: each object installs a handler for message
 * boxes, file dialogs or shell calls in its constructor and removes it in its destructor. The
 * handlers capture `this`, so the object must outlive the code under test. Prompts and paths are
 * answered from the front of a queue, first in, first out.
 */
#include "support/scripted.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QWidget>

ScriptedPrompt::ScriptedPrompt() {
  Prompt::setHandler([this](const Prompt::Box& box) {
    boxes_.push_back(box);
    if (busyOpen_ > 0) problems_ << QStringLiteral("box over a busy box: ") + box.text;
    if (queue_.empty()) {
      problems_ << QStringLiteral("unexpected box: ") + box.text;
      // Answered all the same, so that the test runs on and reports the problem at its end.
      return box.buttons == Prompt::Buttons::YesNo ? Prompt::Answer::No : Prompt::Answer::Ok;
    }
    Expected e = queue_.front();
    // Taken off before `then` runs: `then` may queue more boxes, or bring up another one that
    // needs the next entry.
    queue_.pop_front();
    const bool match = e.partial ? box.text.contains(e.text) : box.text == e.text;
    if (!match) problems_ << QStringLiteral("box \"%1\" where \"%2\" was expected").arg(box.text, e.text);
    if (e.then) e.then();
    if (e.key) return *e.key == Key::Enter ? box.defaultAnswer : Prompt::escapeAnswer(box.buttons);
    return e.answer;
  });
  Prompt::setBusyWatcher([this](const QString& text, bool open) {
    if (open) busy_ << text;
    busyOpen_ += open ? 1 : -1;
  });
}

ScriptedPrompt::~ScriptedPrompt() {
  Prompt::setHandler({});
  Prompt::setBusyWatcher({});
}

ScriptedPrompt& ScriptedPrompt::expect(const QString& text, Prompt::Answer answer) {
  queue_.push_back({text, false, answer, std::nullopt, {}});
  return *this;
}

ScriptedPrompt& ScriptedPrompt::expectContaining(const QString& part, Prompt::Answer answer) {
  queue_.push_back({part, true, answer, std::nullopt, {}});
  return *this;
}

ScriptedPrompt& ScriptedPrompt::expectKey(const QString& part, Key key) {
  queue_.push_back({part, true, Prompt::Answer::Ok, key, {}});
  return *this;
}

ScriptedPrompt& ScriptedPrompt::then(std::function<void()> f) {
  if (!queue_.empty()) queue_.back().then = std::move(f);
  return *this;
}

QStringList ScriptedPrompt::problems() const {
  QStringList p = problems_;
  for (const Expected& e : queue_) p << QStringLiteral("box never shown: ") + e.text;
  return p;
}

void ScriptedPrompt::clear() {
  // busyOpen_ is kept: a busy box open now still reports its closing, which would take a zeroed
  // count to -1.
  queue_.clear();
  boxes_.clear();
  problems_.clear();
  busy_.clear();
}

ScriptedFiles::ScriptedFiles() {
  FileDialogs::setHandler([this](const FileDialogs::Request& r) {
    requests_.push_back(r);
    // With no path queued the dialog counts as cancelled.
    if (queue_.empty()) return QString();
    QString p = queue_.front();
    queue_.pop_front();
    return p;
  });
}

ScriptedFiles::~ScriptedFiles() { FileDialogs::setHandler({}); }

RecordedShell::RecordedShell() {
  Shell::setHandler([this](const Shell::Call& c) {
    calls_.push_back(c);
    return opens;
  });
}

RecordedShell::~RecordedShell() { Shell::setHandler({}); }

void typeText(QWidget* w, const QString& text) {
  w->setFocus();
  QInputMethodEvent ev;
  ev.setCommitString(text);
  QCoreApplication::sendEvent(w, &ev);
}
