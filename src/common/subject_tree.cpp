/*
 * Turns a flat list of rows into a forest linked by index, then mirrors it as tree widget items.
 * build sets the parents first, cuts cycles next and derives roots and child lists last, so both
 * lists follow the final parents. addTo relies on this: an item has the same index as its node.
 */
#include "common/subject_tree.h"

#include <QHash>
#include <QTreeWidget>

#include "core/code_name.h"

namespace SubjectTree {

int Forest::find(const QString& code) const {
  for (int i = 0; i < int(nodes.size()); ++i)
    if (nodes[i].row.code == code) return i;
  return -1;
}

Forest build(const std::vector<Row>& rows) {
  Forest f;
  QHash<QString, int> byCode;
  for (const Row& r : rows) {
    if (byCode.contains(r.code)) continue;
    byCode.insert(r.code, int(f.nodes.size()));
    f.nodes.push_back(Node{r, -1, {}});
  }
  const int n = int(f.nodes.size());
  // A second pass, because a parent's row may come after its child's.
  for (int i = 0; i < n; ++i) {
    const QString& p = f.nodes[i].row.parent;
    if (p.isEmpty()) continue;
    const auto it = byCode.constFind(p);
    if (it != byCode.constEnd() && *it != i) f.nodes[i].parent = *it;
  }
  // Break every cycle at its first node in row order. 0 unvisited, 1 on the walk, 2 done.
  std::vector<int> state(n, 0);
  for (int start = 0; start < n; ++start) {
    if (state[start]) continue;
    std::vector<int> walk;
    int v = start;
    while (v >= 0 && state[v] == 0) {
      state[v] = 1;
      walk.push_back(v);
      v = f.nodes[v].parent;
    }
    // State 1 can only mean this walk, since earlier walks were set to 2.
    if (v >= 0 && state[v] == 1) {  // came back onto this walk: v .. end is a cycle
      int first = v;
      // Scans back only as far as v, leaving out the lead-in. With parents 0→2, 1→2, 2→1 the walk
      // is 0, 2, 1 and v is 2; first becomes 1, so node 1 turns root.
      for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        if (*it < first) first = *it;
        if (*it == v) break;
      }
      f.nodes[first].parent = -1;
    }
    for (int w : walk) state[w] = 2;
  }
  for (int i = 0; i < n; ++i) {
    if (f.nodes[i].parent < 0)
      f.roots.push_back(i);
    else
      f.nodes[f.nodes[i].parent].children.push_back(i);
  }
  return f;
}

std::vector<QTreeWidgetItem*> addTo(QTreeWidget* tree, const Forest& forest,
                                    const std::function<void(QTreeWidgetItem*, const Row&)>& fill) {
  std::vector<QTreeWidgetItem*> items(forest.nodes.size(), nullptr);
  for (size_t i = 0; i < forest.nodes.size(); ++i) {
    const Row& r = forest.nodes[i].row;
    items[i] = new QTreeWidgetItem(QStringList{codeNameText(r.code, r.name)});
    if (fill) fill(items[i], r);
  }
  // children first, so that each subtree is whole before it enters the tree
  for (size_t i = 0; i < forest.nodes.size(); ++i)
    for (int child : forest.nodes[i].children) items[i]->addChild(items[size_t(child)]);
  QList<QTreeWidgetItem*> roots;
  for (int root : forest.roots) roots << items[size_t(root)];
  // The tree owns the items from here; the returned pointers last only as long as they do.
  tree->addTopLevelItems(roots);
  return items;
}

}  // namespace SubjectTree
