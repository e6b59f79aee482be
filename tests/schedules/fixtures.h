#pragma once
#include <QDate>
#include <QHeaderView>
#include <QTest>
#include <QVariant>

#include "common/flex_grid.h"
#include "db/connection.h"
#include "support/windows.h"
#include "support/test_db.h"

// Rows and clicks the schedule tests share.
namespace fx {

using TestDb::run;

using TestDb::scalar;

inline QVariant date(const QDate& d) { return d.isValid() ? db::dialect().dateParam(d) : db::nullValue(); }

// A stored contract: its number and the columns given (dates as QDate), every other one Null.
inline qint64 contract(const QString& number, const QVariantHash& cols) {
  QStringList columns{QStringLiteral("合同编号")};
  QVariantList values{number};
  for (auto it = cols.begin(); it != cols.end(); ++it) {
    columns << it.key();
    const QVariant v = it.value();
    values << (v.typeId() == QMetaType::QDate ? date(v.toDate()) : v);
  }
  db::DbError e;
  const qint64 id = db::insertReturningId(QStringLiteral("合同信息"), columns, values, QStringLiteral("id"), &e);
  if (id < 0) qFatal("fixture contract: %s", qPrintable(e.description));
  return id;
}

// One cell of a grid as the user clicks it.
inline void clickCell(FlexGrid* g, int r, int c = 1) { TestWindows::clickCell(g, r, c); }

inline QPoint headerPoint(FlexGrid* g, int c) {
  QHeaderView* h = g->horizontalHeader();
  g->scrollTo(g->model()->index(0, c));
  return QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2);
}

// A double click: the first press and release, then the second press as the double-click event.
inline void doubleClick(QWidget* target, const QPoint& p) {
  QTest::mouseClick(target, Qt::LeftButton, {}, p);
  QTest::mouseDClick(target, Qt::LeftButton, {}, p, 1);
  QTest::mouseRelease(target, Qt::LeftButton, {}, p, 1);
}

inline void doubleClickHeader(FlexGrid* g, int c) { doubleClick(g->horizontalHeader()->viewport(), headerPoint(g, c)); }

inline void doubleClickCell(FlexGrid* g, int r, int c = 2) {
  const QModelIndex idx = g->model()->index(r - g->FixedRows(), c);
  g->scrollTo(idx);
  doubleClick(g->viewport(), g->visualRect(idx).center());
}

inline QStringList column(const FlexGrid* g, int c) {
  QStringList out;
  for (int r = g->FixedRows(); r < g->Rows(); ++r) out << g->TextMatrix(r, c);
  return out;
}

}  // namespace fx
