/*
 * Each chooser asks the installed handler and returns its answer without opening a dialog; with no
 * handler, Qt's static dialog runs.
 */
#include "platform/file_dialogs.h"

#include <QFileDialog>

namespace FileDialogs {
namespace {
// Built on first use, so it is ready even for a call made during static initialisation.
Handler& handler() {
  static Handler h;
  return h;
}
}  // namespace

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  if (handler()) return handler()({Kind::Open, caption, dir, filter});
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
  if (handler()) return handler()({Kind::Save, caption, dir, filter});
  return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  if (handler()) return handler()({Kind::Folder, caption, dir, QString()});
  return QFileDialog::getExistingDirectory(parent, caption, dir);
}

// An empty handler brings the real dialogs back.
void setHandler(Handler h) { handler() = std::move(h); }

}  // namespace FileDialogs
