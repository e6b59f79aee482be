/*
 * Fills a department tree, puts tick boxes on it and reads the ticks back as codes. Tick boxes are
 * added after loading, because they are set node by node on the items present at that time.
 */
#include "statistics/statistics_tree.h"

#include <QTreeWidget>

#include "contracts/contract_record.h"
#include "platform/prompt.h"
#include "shell/login_context.h"

bool loadStatisticsTree(QTreeWidget* tree, const LoginContextT& login, DeptTreeOrder order) {
  db::DbError e;
  const std::optional<bool> right = 专项审核权限检查(login.DeptCode, login.PostCode, &e);
  if (!right) {
    // A failed check leaves an empty tree, so no department can be ticked.
    tree->clear();
    Prompt::show(e.description, Prompt::Icon::Information, executableTitle());
    return false;
  }
  if (*right) {
    if (!部门树加载(tree, order, &e)) Prompt::show(e.description, Prompt::Icon::Information, executableTitle());
  } else {
    部门范围树加载(tree, login, order);
  }
  addTickBoxes(tree);
  return *right;
}

void addTickBoxes(QTreeWidget* tree) {
  // Signals are held back so that no handler runs for each node; afterwards the earlier state
  // returns, which may itself have been blocked.
  const bool blocked = tree->blockSignals(true);
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    (*it)->setFlags((*it)->flags() | Qt::ItemIsUserCheckable);
    (*it)->setCheckState(0, Qt::Unchecked);
  }
  tree->blockSignals(blocked);
}

void setAllTicks(QTreeWidget* tree, bool ticked) {
  const bool blocked = tree->blockSignals(true);
  for (QTreeWidgetItemIterator it(tree); *it; ++it) (*it)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
  tree->blockSignals(blocked);
  tree->viewport()->update();
}

QStringList tickedCodes(const QTreeWidget* tree, const QStringList& skipKeys) {
  QStringList codes;
  // The iterator wants a non-const tree; the loop only reads.
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
    if ((*it)->checkState(0) != Qt::Checked) continue;
    if (!skipKeys.isEmpty() && skipKeys.contains(nodeKey(*it))) continue;
    codes << codeOf((*it)->text(0)).trimmed();
  }
  return codes;
}
