/*
 * Writes test rows straight into the organisation, contract and plan tables, and reads and clicks
 * the widgets that show them. The row helpers build on each other through codes and IDs:
 * contract() takes the codes given to type() and dept(), and instalment() returns the ID that
 * receiptRecord() and paymentRecord() need. Trees and grids are turned into short strings so that
 * a test can compare a whole widget at once. Recorded stands in for the export window and the
 * record editor while it lives.
 */
#pragma once
#include <QAbstractButton>
#include <QDate>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>
#include <QVariantMap>

#include "common/flex_grid.h"
#include "common/openers.h"
#include "common/statistics_openers.h"
#include "contracts/department_rules.h"
#include "db/connection.h"
#include "support/windows.h"
#include "support/test_db.h"

// Rows of the organisation and contract tables for the statistics tests.
namespace fx {

using TestDb::run;

using TestDb::day;

inline void dept(const QString& code, const QString& name, const QString& category = QStringLiteral("职能部门"),
                 const QString& ended = QString()) {
  run(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, app部门类别, 终止日期) VALUES (?, ?, ?, ?)"),
      {code, db::textOrNull(name), db::textOrNull(category), day(ended)});
}

// parent "" = a link that names no parent
inline void parentLink(const QString& code, const QString& parent, const QString& start = QStringLiteral("2020-01-01"),
                       const QString& ended = QString()) {
  run(QStringLiteral("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES (?, ?, ?, ?)"),
      {code, db::textOrNull(parent), day(start), day(ended)});
}

// The values follow the column order, so gyd is bound first although deptCode leads the
// parameters.
inline void office(const QString& deptCode, const QString& gyd) {
  run(QStringLiteral("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号) VALUES (?, ?)"), {db::textOrNull(gyd), deptCode});
}

inline void grant(const QString& deptCode, const QString& post) {
  run(QStringLiteral("INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('Pactora', ?, ?)"),
      {deptCode, post});
}

// shared: 1, 0 or Null (-1)
inline void type(const QString& code, const QString& name, const QString& category, int shared = 1) {
  // A negative value is bound as a Null of type int, which keeps the column's type known to the
  // driver.
  run(QStringLiteral("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用) VALUES (?, ?, ?, ?)"),
      {code, name, category, shared < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(shared)});
}

inline void offer(const QString& deptCode, const QString& typeCode) {
  run(QStringLiteral("INSERT INTO 合同使用部门设置 (部门, 合同类型编号) VALUES (?, ?)"), {deptCode, typeCode});
}

// A contract: number, type, department, state, amount ("" = Null) and further columns.
inline qint64 contract(const QString& no, const QString& typeCode, const QString& deptCode, const QString& state,
                       const QString& amount, const QVariantMap& more = {}) {
  // The map sorts by column name, and an entry in more replaces a default of the same name, so a
  // test can override even the contract's name.
  QVariantMap all = {{QStringLiteral("合同编号"), no},       {QStringLiteral("合同名称"), QStringLiteral("合同") + no},
                     {QStringLiteral("合同类型"), typeCode}, {QStringLiteral("对应部门"), deptCode},
                     {QStringLiteral("合同状态"), state},    {QStringLiteral("合同金额"), db::textOrNull(amount)}};
  for (auto it = more.begin(); it != more.end(); ++it) all.insert(it.key(), it.value());
  QStringList cols;
  QVariantList values;
  // Names and values are taken in one pass, so each value stays at the position of its column.
  for (auto it = all.begin(); it != all.end(); ++it) {
    cols << it.key();
    values << it.value();
  }
  db::DbError e;
  const qint64 id = db::insertReturningId(QStringLiteral("合同信息"), cols, values, QStringLiteral("id"), &e);
  // A row that cannot be written ends the whole test program, since later checks would only fail
  // for the wrong reason.
  if (id < 0) qFatal("contract %s: %s", qPrintable(no), qPrintable(e.description));
  return id;
}

// An instalment of a receipt (收款) or payment (付款) plan; returns its ID.
inline qint64 instalment(bool receipt, const QString& no, const QString& due, const QString& amount,
                         const QString& balance = QString()) {
  // The one character picks the table and its columns: for a receipt 收 gives 合同收款计划表 with 收款日期 and
  // 收款金额.
  const QString side = receipt ? QStringLiteral("收") : QStringLiteral("付");
  db::DbError e;
  const qint64 id = db::insertReturningId(QStringLiteral("合同%1款计划表").arg(side),
                                          {QStringLiteral("合同编号"), QStringLiteral("%1款日期").arg(side),
                                           QStringLiteral("%1款金额").arg(side), QStringLiteral("余额")},
                                          {no, day(due), amount, db::textOrNull(balance)}, QStringLiteral("ID"), &e);
  if (id < 0) qFatal("instalment %s: %s", qPrintable(no), qPrintable(e.description));
  return id;
}

inline void receiptRecord(qint64 planId, const QString& amount) {
  run(QStringLiteral("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额) VALUES (?, ?)"), {planId, amount});
}

// voided is 0 for a valid payment, 1 for a void one, and may be Null for a row without the flag.
inline void paymentRecord(qint64 planId, const QString& amount, const QVariant& voided = 0) {
  run(QStringLiteral("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额, 作废) VALUES (?, ?, ?)"),
      {planId, amount, voided});
}

// The tree as "code[children],code…" in node order.
inline QString dump(const QTreeWidgetItem* item) {
  // Works depth first, and a leaf has no brackets: R with the children P1 and P2 gives "R[P1,P2]".
  QString s = nodeCode(item);
  if (item->childCount() == 0) return s;
  QStringList kids;
  for (int i = 0; i < item->childCount(); ++i) kids << dump(item->child(i));
  return s + QLatin1Char('[') + kids.join(QLatin1Char(',')) + QLatin1Char(']');
}

inline QString dump(const QTreeWidget* tree) {
  QStringList roots;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) roots << dump(tree->topLevelItem(i));
  return roots.join(QLatin1Char(','));
}

// The grid's rows below the header, each as its cells joined by "|".
inline QStringList rows(const FlexGrid* g, int lastCol = -1) {
  QStringList out;
  // lastCol is inclusive: 2 reads columns 0 to 2, three cells, and a negative value reads the full
  // width.
  const int cols = lastCol < 0 ? g->Cols() : lastCol + 1;
  for (int r = 1; r < g->Rows(); ++r) {
    QStringList cells;
    for (int c = 0; c < cols; ++c) cells << g->TextMatrix(r, c);
    out << cells.join(QLatin1Char('|'));
  }
  return out;
}

inline QStringList column(const FlexGrid* g, int c) {
  QStringList out;
  for (int r = 1; r < g->Rows(); ++r) out << g->TextMatrix(r, c);
  return out;
}

// The walk does not stop at a match, so of two nodes with one key the later is returned. A missing
// key ends the program, so callers need no null check.
inline QTreeWidgetItem* node(QTreeWidget* tree, const QString& key) {
  QTreeWidgetItem* n = nullptr;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if (nodeKey(*it) == key) n = *it;
  if (!n) qFatal("no node %s", qPrintable(key));
  return n;
}

// A user's click on a node's tick box.
inline void tickNode(QTreeWidget* tree, const QString& key) {
  QTreeWidgetItem* n = node(tree, key);
  // An item under a collapsed parent has no visible rectangle, and one scrolled out of view cannot
  // be hit, so both are settled before the rectangle is read.
  tree->expandAll();
  tree->scrollToItem(n);
  const QRect r = tree->visualItemRect(n);
  // the box sits at the start of the row, after the indentation
  QStyleOptionViewItem opt;
  opt.initFrom(tree);
  opt.rect = r;
  // Without this feature the style lays out the row as if it had no tick box and gives no usable
  // rectangle for it.
  opt.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, tree);
  // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
  // tree itself.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
}

// A user's click on a grid cell (grid row numbers, the header row being 0).
using TestWindows::clickCell;

inline void doubleClickCell(FlexGrid* g, int r, int c) {
  // The model does not count the fixed rows: with one header row, grid row 3 is model row 2.
  const QModelIndex idx = g->model()->index(r - g->FixedRows(), c);
  g->scrollTo(idx);
  const QPoint p = g->visualRect(idx).center();
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, p);
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, p);
}

// Clicks a check box or option button on its indicator.
inline void tick(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

// What the windows hand to the export window and the record editor.
struct Recorded {
  struct Export {
    FlexGrid* grid;
    QString title, sheet, subtitle;
    QStringList rows;  // the grid's rows, header first, as handed over
  };
  std::vector<Export> exports;
  std::vector<Openers::ContractRecordRequest> records;
  // The openers are global and the lambdas keep this pointer, so the object must stay alive and in
  // place while windows can call them.
  Recorded() {
    Openers::GridExportShow = [this](const Openers::GridExportRequest& r) {
      QStringList all;
      // The texts are copied at the moment of the call, because the grid behind the pointer may be
      // refilled by a later run. Row 0 is included here, unlike in rows().
      for (int row = 0; row < r.grid->Rows(); ++row) {
        QStringList cells;
        for (int c = 0; c < r.grid->Cols(); ++c) cells << r.grid->TextMatrix(row, c);
        all << cells.join(QLatin1Char('|'));
      }
      exports.push_back({r.grid, r.title, r.sheetName, r.subtitle, all});
    };
    Openers::ContractRecordOpen = [this](const Openers::ContractRecordRequest& r) { records.push_back(r); };
  }
  // Leaves the openers empty instead of putting back what they held before.
  ~Recorded() {
    Openers::GridExportShow = {};
    Openers::ContractRecordOpen = {};
  }
};

}  // namespace fx
