#pragma once
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/file_dialogs.h"
#include "platform/prompt.h"
#include "platform/shell_open.h"

class QWidget;

// Replaces the message boxes for the life of the object. Each expected box is queued with its
// answer; a box that nobody expected, or one whose text differs, is recorded as a failure.
// Busy boxes (Prompt::Busy: shown and closed by the program, nothing to answer) stay real and
// are only recorded; a message box shown while one is open is a failure.
class ScriptedPrompt {
 public:
  ScriptedPrompt();
  ~ScriptedPrompt();

  // Queue the next box: its exact text and the answer the user gives.
  ScriptedPrompt& expect(const QString& text, Prompt::Answer answer = Prompt::Answer::Ok);
  // Queue a box whose text only has to contain `part`.
  ScriptedPrompt& expectContaining(const QString& part, Prompt::Answer answer = Prompt::Answer::Ok);
  // Queue a box the user answers with a key: Enter presses its default button, Esc its escape.
  enum class Key { Enter, Esc };
  ScriptedPrompt& expectKey(const QString& part, Key key);
  // Runs `f` when the box queued last is answered, before the program has its answer.
  ScriptedPrompt& then(std::function<void()> f);

  const std::vector<Prompt::Box>& boxes() const { return boxes_; }
  // The texts of the busy boxes opened so far.
  const QStringList& busyBoxes() const { return busy_; }
  // Empty when every box came as expected and none is still awaited.
  QStringList problems() const;
  void clear();

 private:
  struct Expected {
    QString text;
    bool partial;
    Prompt::Answer answer;
    std::optional<Key> key;  // answered by a key, as the box takes it
    std::function<void()> then;
  };
  std::deque<Expected> queue_;
  std::vector<Prompt::Box> boxes_;
  QStringList problems_;
  QStringList busy_;
  int busyOpen_ = 0;
};

// Fails the current test when the prompt saw anything unexpected.
#define VERIFY_PROMPTS(p) QVERIFY2((p).problems().isEmpty(), qPrintable((p).problems().join(QStringLiteral("\n"))))

// Answers file dialogs from a queue of paths ("" = cancelled).
class ScriptedFiles {
 public:
  ScriptedFiles();
  ~ScriptedFiles();
  void answer(const QString& path) { queue_.push_back(path); }
  const std::vector<FileDialogs::Request>& requests() const { return requests_; }

 private:
  std::deque<QString> queue_;
  std::vector<FileDialogs::Request> requests_;
};

// Records shell calls instead of starting programs.
class RecordedShell {
 public:
  RecordedShell();
  ~RecordedShell();
  const std::vector<Shell::Call>& calls() const { return calls_; }
  bool opens = true;  // what every call answers; false: as when no program takes the file

 private:
  std::vector<Shell::Call> calls_;
};

// Types text (Chinese included) into a line edit or text box as an input method would.
void typeText(QWidget* w, const QString& text);
