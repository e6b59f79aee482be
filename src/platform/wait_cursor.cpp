/*
 * Pushes a Qt override cursor per object and pops it on destruction; without an application only
 * g_depth changes.
 */
#include "platform/wait_cursor.h"

#include <QGuiApplication>

namespace {
int g_depth = 0;
}

WaitCursor::WaitCursor() {
  ++g_depth;
  if (qGuiApp) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
  --g_depth;
  if (qGuiApp) QGuiApplication::restoreOverrideCursor();
}

int WaitCursor::depth() { return g_depth; }
