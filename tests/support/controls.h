#pragma once
#include <QList>
#include <QString>
#include <QWidget>
#include <QtGlobal>

// The control of type T that `window` holds under the object name `name` ("Text3_0" for
// Text3(0)), found as a user finds it: by what the window shows, not by its members. No control of
// that name and type, or more than one, ends the test binary with one line that names it.
template <class T>
T* control(const QWidget* window, const QString& name) {
  const QList<T*> found = window->findChildren<T*>(name);
  if (found.size() != 1)
    qFatal("%s: %d controls named %s of the type asked for, not one", qPrintable(window->objectName()),
           int(found.size()), qPrintable(name));
  return found.front();
}

template <class T>
T* control(const QWidget* window, const char* name) {
  return control<T>(window, QString::fromUtf8(name));
}
