/*
 * Drives the program's windows the way a user would, and measures whether their controls show
 * whole. A restart is built from the other steps: it closes every window, reads the saved state
 * again, reopens the connection, then shows and loads the main window. The layout check only reads
 * geometry and returns text for the test to compare, while clicks go to a grid's viewport as mouse
 * events.
 */
#include "support/windows.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QLabel>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QStyle>
#include <QTest>
#include <QTextDocument>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/unknown_saves.h"
#include "db/connection.h"
#include "shell/main_window.h"

namespace TestWindows {

MainWindow* showMain(int width, int height) {
  MainWindow* main = Forms::get<MainWindow>();
  // Both sizes must be positive; one alone leaves the window's size as it was.
  if (width > 0 && height > 0) main->resize(width, height);
  main->show();
  main->activateWindow();
  return QTest::qWaitForWindowActive(main) ? main : nullptr;
}

void closeAll() {
  delete mainWindow();
  Forms::closeAll();
  // Deletions asked for with deleteLater() otherwise wait for an event loop, which a test may not
  // enter before its next step.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MainWindow* restartProgram() {
  closeAll();
  UnknownSaves::reload();
  const db::ConnStringT cs = db::ConnString();
  // A failed connection also gives nullptr, before any window is made.
  if (!db::OpenConnection(cs.provider, cs.userId, cs.password, cs.catalog, cs.dataSource)) return nullptr;
  MainWindow* main = showMain();
  if (main) main->load();
  return main;
}

QStringList cutControls(QWidget* window) {
  QStringList cut;
  QList<QWidget*> controls;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) controls << b;
  for (QLineEdit* e : window->findChildren<QLineEdit*>()) controls << e;
  for (QLabel* l : window->findChildren<QLabel*>()) controls << l;
  auto ownedByAControl = [window](QWidget* c) {
    // the parts of a picker, a combo box or a grid (its editors among them) are its own business
    for (QWidget* p = c->parentWidget(); p && p != window; p = p->parentWidget())
      if (qobject_cast<QLineEdit*>(p) || p->inherits("QAbstractSpinBox") || p->inherits("QComboBox") ||
          qobject_cast<QAbstractItemView*>(p))
        return true;
    return false;
  };
  for (QWidget* c : controls) {
    // isVisibleTo() leaves out controls on hidden pages, yet works when the window itself is not
    // shown.
    if (!c->isVisibleTo(window) || ownedByAControl(c)) continue;
    // a label's text shown short of its end; a button or box squeezed below its least size; a
    // figure in a box shown short of its digits
    bool inside = c->height() >= c->minimumSizeHint().height();
    if (auto* e = qobject_cast<QLineEdit*>(c); e && inside) {
      const QString t = e->text().trimmed();
      // "-12.50" is measured as a figure; "1,200" or plain words are not, so long text may scroll
      // in its box.
      static const QRegularExpression figure(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
      if (figure.match(t).hasMatch())
        // the box's frame and the two pixels a line edit keeps on either side of its text
        inside = e->fontMetrics().horizontalAdvance(t) <=
                 e->width() - 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) - 4 -
                     e->textMargins().left() - e->textMargins().right();
    }
    if (auto* l = qobject_cast<QLabel*>(c)) {
      // One line's width says nothing about these labels, so they skip the frame check below too.
      if (l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull() || l->text().contains(u'\n') ||
          Qt::mightBeRichText(l->text()))
        continue;
      inside = l->width() >= l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->margin();
    }
    // Every ancestor up to the window can clip: a control at x 90, 20 wide, is cut by a frame 100
    // wide.
    for (QWidget* p = c->parentWidget(); p && inside; p = p->parentWidget()) {
      const QRect r(c->mapTo(p, QPoint(0, 0)), c->size());
      inside = p->rect().contains(r);
      if (p == window) break;
    }
    if (inside) continue;
    QString name = c->objectName();
    if (name.isEmpty()) {
      if (auto* b = qobject_cast<QAbstractButton*>(c)) name = b->text();
      if (auto* l = qobject_cast<QLabel*>(c)) name = l->text();
    }
    const QRect at(c->mapTo(window, QPoint(0, 0)), c->size());
    cut << QStringLiteral("%1 at %2,%3 %4×%5").arg(name).arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
  }
  return cut;
}

void clickCell(FlexGrid* g, int r, int c, bool twice) {
  // Model rows leave out the fixed ones: with one header row, grid row 3 is model row 2.
  const QModelIndex idx = g->model()->index(r - g->FixedRows(), c);
  // Scrolling comes first because visualRect() depends on the scroll position.
  g->scrollTo(idx);
  const QPoint p = g->visualRect(idx).center();
  if (twice)
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, p);
  else
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, p);
}

}  // namespace TestWindows
