#include "platform/prompt.h"

#include <QApplication>
#include <QMessageBox>

namespace Prompt {
namespace {
Handler& handler() {
  static Handler h;
  return h;
}

Answer realBox(const Box& box) {
  QMessageBox mb;
  mb.setWindowTitle(box.title);
  mb.setText(box.text);
  switch (box.icon) {
    case Icon::None:
      mb.setIcon(QMessageBox::NoIcon);
      break;
    case Icon::Information:
      mb.setIcon(QMessageBox::Information);
      break;
    case Icon::Question:
      mb.setIcon(QMessageBox::Question);
      break;
    case Icon::Exclamation:
      mb.setIcon(QMessageBox::Warning);
      break;
    case Icon::Critical:
      mb.setIcon(QMessageBox::Critical);
      break;
  }
  switch (box.buttons) {
    case Buttons::Ok:
      mb.setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::OkCancel:
      mb.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case Buttons::YesNo:
      mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case Buttons::YesNoCancel:
      mb.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  switch (mb.exec()) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    case QMessageBox::Cancel:
      return Answer::Cancel;
    default:
      return Answer::Ok;
  }
}
}  // namespace

QString appTitle() { return QStringLiteral("Pactora"); }

Answer show(const QString& text, Icon icon, const QString& title, Buttons buttons) {
  // a title of blanks is no title either
  Box box{text, icon, title.trimmed().isEmpty() ? appTitle() : title, buttons};
  if (handler()) return handler()(box);
  return realBox(box);
}

void info(const QString& text, const QString& title) { show(text, Icon::Information, title); }

bool askYesNo(const QString& text, const QString& title) {
  return show(text, Icon::Question, title, Buttons::YesNo) == Answer::Yes;
}

void errorBox(const QString& number, const QString& description, const QString& title) {
  show(QStringLiteral("错误号：") + number + QStringLiteral("\n错误描述：") + description, Icon::Information, title);
}

void setHandler(Handler h) { handler() = std::move(h); }

}  // namespace Prompt
