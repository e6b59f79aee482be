#pragma once
#include <QString>
#include <functional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

// The chart of accounts as a tree, built in memory from one read of its rows. Every window that
// shows subjects as a tree (the accounting-subject browser, the invoicing setup's subject chooser,
// the budget-subject picker) builds it here, so a broken chart looks the same everywhere.
namespace SubjectTree {

struct Row {
  QString code;    // 科目代号
  QString name;    // 科目名称 (Null as empty)
  QString parent;  // 上级科目代号 (Null as empty)
};

struct Node {
  Row row;
  int parent = -1;            // index into Forest::nodes, -1 at the root
  std::vector<int> children;  // in the order of the rows
};

struct Forest {
  std::vector<Node> nodes;              // one per distinct code, in the order of the rows
  std::vector<int> roots;               // in the order of the rows
  int find(const QString& code) const;  // -1 when absent
};

// Rows keep their order; a code given twice keeps its first row. A node goes under the node of
// its parent code; an empty parent, a parent code that names no row, or a parent chain that
// comes back to the node itself (the cycle is broken at its first row) leaves it at the root.
Forest build(const std::vector<Row>& rows);

// Adds the forest to `tree`: an item per node with the text "code name", under the item of its
// parent, in the forest's order. `fill` gives each item what else the window keeps on it. The
// items are handed back by node index.
std::vector<QTreeWidgetItem*> addTo(QTreeWidget* tree, const Forest& forest,
                                    const std::function<void(QTreeWidgetItem*, const Row&)>& fill);

}  // namespace SubjectTree
