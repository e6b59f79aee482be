#include "shell/mdi_child.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "common/layout.h"
#include "shell/main_window.h"
#include "shell/work_window.h"

QMdiSubWindow* showChildInMdi(QWidget* widget, bool centre) {
  MainWindow* main = mainWindow();
  if (!main) {
    WorkWindow::showInFront(widget);
    return nullptr;
  }
  QMdiArea* mdi = main->mdiArea();
  auto* sub = qobject_cast<QMdiSubWindow*>(widget->parentWidget());
  if (!sub || sub->mdiArea() != mdi) {
    // the frame would size itself by the size hint: a window that set its own size keeps it
    const bool sized = widget->testAttribute(Qt::WA_Resized);
    const QSize size = widget->size();
    // a window that chose its own frame buttons keeps them; the others get the area's
    const Qt::WindowFlags own = widget->windowFlags();
    sub = mdi->addSubWindow(widget, own.testFlag(Qt::CustomizeWindowHint) ? own : Qt::WindowFlags());
    if (sized) sub->resize(size.grownBy(sub->contentsMargins()));
    // the window closing itself (its own close button, a logout) takes its frame along
    QObject::connect(widget, &QObject::destroyed, sub, &QObject::deleteLater);
  }
  if (centre) CenterInMdi(widget);
  sub->show();
  widget->show();
  mdi->setActiveSubWindow(sub);
  sub->raise();
  return sub;
}
