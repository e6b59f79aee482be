#pragma once
#include <QString>
#include <functional>

class QWidget;

// File and folder choices; scripted in tests like Prompt.
namespace FileDialogs {

enum class Kind { Open, Save, Folder };

struct Request {
  Kind kind;
  QString caption;
  QString dir;
  QString filter;
};

// Returns the chosen path, or empty when the user cancelled.
QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                        const QString& filter = QString());
QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir = QString(),
                        const QString& filter = QString());
QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir = QString());

using Handler = std::function<QString(const Request&)>;
void setHandler(Handler handler);

}  // namespace FileDialogs
