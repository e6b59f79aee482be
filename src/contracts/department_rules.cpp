/*
 * Works out which departments a login may work with and fills department trees to match. 部门工作表
 * reduces departments and their links to one sorted entry per code, and fillDeptTree with
 * addChildren nests that flat list. 部门范围 gives the scope as data and 部门范围树加载 as a tree; both ask
 * for the special right first, then the department's category, then a region's projects. Nodes are
 * recognised by the key under kDeptKeyRole, so each new node must carry it. Queries report failure
 * to their caller, while 部门范围树加载 shows it to the user itself.
 */
#include "contracts/department_rules.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

#include "contracts/contract_record.h"
#include "core/department_order.h"
#include "platform/prompt.h"
#include "shell/login_context.h"

namespace {

const QString k职能部门 = QStringLiteral("职能部门");
const QString k分公司区域 = QStringLiteral("分公司区域");
const QString k管理项目 = QStringLiteral("管理项目");

// The icon is made on the first call, not at start-up, because the style is available only once
// the application object exists.
QIcon deptIcon() {
  static const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
  return icon;
}

}  // namespace

QString nodeKey(const QTreeWidgetItem* node) { return node ? node->data(0, kDeptKeyRole).toString() : QString(); }

// A key without the prefix is returned whole, and a null node gives an empty code.
QString nodeCode(const QTreeWidgetItem* node) {
  const QString key = nodeKey(node);
  return key.startsWith(kDeptKeyPrefix) ? key.mid(kDeptKeyPrefix.size()) : key;
}

// The iterator wants a non-const tree, hence the cast; nothing is changed here. It walks parents
// before children, and the first node with the key is returned.
QTreeWidgetItem* findDeptNode(const QTreeWidget* tree, const QString& key) {
  if (!tree) return nullptr;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
    if (nodeKey(*it) == key) return *it;
  return nullptr;
}

// Constructing the item with its parent or tree attaches it after the existing siblings and hands
// over ownership, so the returned pointer must not be deleted and dies when the tree is cleared.
QTreeWidgetItem* addDeptNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& key, const QString& text) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, text);
  item->setData(0, kDeptKeyRole, key);
  item->setData(0, kDeptImageRole, 1);
  item->setIcon(0, deptIcon());
  return item;
}

// The nodes are copied out completely before the target is cleared, so even copying a tree onto
// itself keeps its content.
void copyDeptTree(const QTreeWidget* from, QTreeWidget* to) { fillDeptTree(to, deptNodesOf(from)); }

DeptNodes deptNodesOf(const QTreeWidget* tree) {
  DeptNodes nodes;
  if (!tree) return nodes;
  QHash<const QTreeWidgetItem*, int> index;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
    const QTreeWidgetItem* src = *it;
    // A parent is visited before its children, so its position is already known when a child looks
    // it up; a top-level node finds nothing and gets -1. A root with two children gives the
    // parents -1, 0, 0.
    index.insert(src, int(nodes.size()));
    nodes.push_back({src->text(0), src->data(0, kDeptKeyRole), src->data(0, kDeptImageRole), src->icon(0),
                     index.value(src->parent(), -1)});
  }
  return nodes;
}

// made runs in step with nodes, so a parent index points to the item built from that entry. This
// needs parents to stand before their children in the list.
void fillDeptTree(QTreeWidget* to, const DeptNodes& nodes) {
  to->clear();
  std::vector<QTreeWidgetItem*> made;
  made.reserve(nodes.size());
  for (const DeptNode& n : nodes) {
    // An index that is negative or not built yet makes a top-level node instead of reading past
    // the end.
    QTreeWidgetItem* parent = n.parent >= 0 && size_t(n.parent) < made.size() ? made[size_t(n.parent)] : nullptr;
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(to);
    item->setText(0, n.text);
    item->setData(0, kDeptKeyRole, n.key);
    item->setData(0, kDeptImageRole, n.image);
    item->setIcon(0, n.icon);
    made.push_back(item);
  }
}

// One matching row is enough for the right. nullopt is kept apart from false so that callers can
// stop on a failed query instead of treating it as a refusal.
std::optional<bool> 专项审核权限检查(const QString& deptCode, const QString& postCode, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT COUNT(*) FROM 专项审核权限表 WHERE 类型 = ? AND 部门代号 = ? AND 岗位代号 = ?"));
  q.bind(QStringLiteral("Pactora")).bind(deptCode).bind(postCode);
  // COUNT yields one row even when nothing matches, so a missing row is handled as an error.
  if (!q.exec() || !q.next()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  return q.value(0).toLongLong() > 0;
}

std::optional<QList<DeptEntry>> 部门工作表(DeptTreeOrder order, db::DbError* error) {
  // every active department with all its links; the latest link is chosen below, so that ties
  // and duplicate codes come out the same on every engine
  db::Query q(
      QStringLiteral("SELECT d.职能部门编号, d.职能部门名称, l.职能部门编号, l.上级部门编号, l.起始日期, l.终止日期 "
                     "FROM 职能部门new d LEFT JOIN 上级部门new l ON l.职能部门编号 = d.职能部门编号 "
                     "WHERE d.终止日期 IS NULL"));
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  struct Dept {
    QString code, name;
    DeptLink link;
  };
  QHash<QString, int> index;
  std::vector<Dept> depts;
  // The join returns a department once per link, so rows with a known code are merged into the
  // entry that index points to.
  while (q.next()) {
    const QString code = q.text(0);
    auto it = index.find(code);
    if (it == index.end()) {
      it = index.insert(code, int(depts.size()));
      depts.push_back(Dept{code, q.text(1), {}});
    }
    // Taken only after the push_back above, which may move the vector's storage; a reference held
    // from an earlier row could dangle.
    Dept& d = depts[size_t(*it)];
    if (deptNameBefore(q.text(1), d.name)) d.name = q.text(1);
    DeptLink l;
    // A department without any link still comes through the LEFT JOIN, with nulls in the link
    // columns.
    l.present = !q.value(2).isNull();
    if (l.present) {
      l.parent = q.text(3);
      l.start = db::toDate(q.value(4));
      // No end date means the link is still in force. The date itself is kept as well, for
      // deptLinkBefore to rank the links.
      l.current = q.value(5).isNull();
      l.end = db::toDate(q.value(5));
    }
    if (deptLinkBefore(l, d.link)) d.link = l;
  }
  std::stable_sort(depts.begin(), depts.end(),
                   [order](const Dept& a, const Dept& b) { return deptCodeLess(a.code, b.code, order); });
  QList<DeptEntry> work;
  work.reserve(qsizetype(depts.size()));
  for (const Dept& d : depts) work.append(DeptEntry{d.code, d.name, d.link.parent});
  return work;
}

namespace {

// Adds the entries under code and then, for each, its own children, with siblings in the order of
// work. Given A, B under A and C under B, the call for A adds B, and the call for B adds C. The
// set is shared by all levels, so a code gets one node at most.
void addChildren(QTreeWidget* tree, const QList<DeptEntry>& work, const QString& code, QTreeWidgetItem* parentNode,
                 QSet<QString>& added) {
  for (const DeptEntry& e : work) {
    if (e.parent.isEmpty() || e.parent != code || added.contains(e.code)) continue;
    // Marked before going deeper: with links that form a circle, the recursion would otherwise not
    // end.
    added.insert(e.code);
    QTreeWidgetItem* node = addDeptNode(tree, parentNode, deptKey(e.code), codeNameText(e.code, e.name));
    addChildren(tree, work, e.code, node, added);
  }
}

QSet<QString> codesIn(const QTreeWidget* tree) {
  QSet<QString> codes;
  for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) codes.insert(nodeCode(*it));
  return codes;
}

}  // namespace

// Does nothing when the department has no node yet. Departments already in the tree are skipped,
// so a repeated call with the same list adds no second copy.
void 添加下级部门(QTreeWidget* tree, const QList<DeptEntry>& work, const QString& code) {
  QTreeWidgetItem* parentNode = findDeptNode(tree, deptKey(code));
  if (!parentNode) return;
  QSet<QString> added = codesIn(tree);
  addChildren(tree, work, code, parentNode, added);
}

void fillDeptTree(QTreeWidget* tree, const QList<DeptEntry>& work) {
  tree->clear();
  // The earlier setting is put back rather than true, so a caller that had already suspended
  // painting keeps it suspended.
  const bool updates = tree->updatesEnabled();
  tree->setUpdatesEnabled(false);
  QSet<QString> added;
  for (const DeptEntry& e : work) {
    // Only an empty parent makes a root. A department whose chain of parents does not lead to such
    // a root gets no node.
    if (!e.parent.isEmpty() || added.contains(e.code)) continue;
    added.insert(e.code);
    QTreeWidgetItem* root = addDeptNode(tree, nullptr, deptKey(e.code), codeNameText(e.code, e.name));
    addChildren(tree, work, e.code, root, added);
  }
  tree->setUpdatesEnabled(updates);
}

// The tree is emptied before the query, so after a failure it is empty instead of showing old
// departments.
bool 部门树加载(QTreeWidget* tree, DeptTreeOrder order, db::DbError* error) {
  tree->clear();
  const std::optional<QList<DeptEntry>> work = 部门工作表(order, error);
  if (!work) return false;
  fillDeptTree(tree, *work);
  return true;
}

// Collects the project departments linked to the region now, or whose current link names no
// parent, leaving out the region itself. The query has no ORDER BY, so the choice among duplicates
// and the final order are settled in code.
std::optional<QList<ManagedProject>> 管理项目(const QString& regionCode, db::DbError* error) {
  db::Query q(QStringLiteral(
      "SELECT d.职能部门编号, d.职能部门名称 FROM 上级部门new l "
      "INNER JOIN 职能部门new d ON d.职能部门编号 = l.职能部门编号 "
      "WHERE l.终止日期 IS NULL AND (l.上级部门编号 = ? OR l.上级部门编号 IS NULL) "
      "AND d.职能部门编号 <> ? AND LTRIM(RTRIM(d.app部门类别)) = ? "
      "AND EXISTS (SELECT 1 FROM 设置管理处 g WHERE g.对应部门代号 = d.职能部门编号 AND g.gyd_dh IS NOT NULL)"));
  // The bindings follow the placeholders: the region as parent, the region as the code to leave
  // out, then the category.
  q.bind(regionCode).bind(regionCode).bind(k管理项目);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  QList<ManagedProject> projects;
  QHash<QString, qsizetype> seen;
  while (q.next()) {
    const ManagedProject p{q.text(0), q.text(1)};
    // a project linked twice, or entered twice, counts once
    auto it = seen.find(p.code);
    // seen holds the position in projects, so a later duplicate can still replace the name there;
    // deptNameBefore decides, not the order of rows.
    if (it == seen.end()) {
      seen.insert(p.code, projects.size());
      projects.append(p);
    } else if (deptNameBefore(p.name, projects[*it].name)) {
      projects[*it].name = p.name;
    }
  }
  std::stable_sort(projects.begin(), projects.end(),
                   [](const ManagedProject& a, const ManagedProject& b) { return a.code < b.code; });
  return projects;
}

// A department that does not exist gives an empty category, not nullopt, and callers then treat it
// like any category without a rule of its own.
std::optional<QString> 部门类别(const QString& deptCode, db::DbError* error) {
  db::Query q(QStringLiteral("SELECT app部门类别 FROM 职能部门new WHERE 职能部门编号 = ?"));
  q.bind(deptCode);
  if (!q.exec()) {
    if (error) *error = q.error();
    return std::nullopt;
  }
  // of duplicate rows, a non-empty category stands
  QString category;
  // The smallest non-empty value wins, so the row order does not matter: "", "B", "A" goes from
  // empty to "B" and ends with "A".
  while (q.next()) {
    const QString c = q.text(0).trimmed();
    if (category.isEmpty() || (!c.isEmpty() && c < category)) category = c;
  }
  return category;
}

// The plain DeptScope{} is returned in the same two cases in which 部门范围树加载 loads the full tree:
// with the special right, and for a 职能部门. Keep the two functions in step when a rule changes.
std::optional<DeptScope> 部门范围(const LoginContextT& login, db::DbError* error) {
  const std::optional<bool> right = 专项审核权限检查(login.DeptCode, login.PostCode, error);
  if (!right) return std::nullopt;
  if (*right) return DeptScope{};
  const std::optional<QString> category = 部门类别(login.DeptCode, error);
  if (!category) return std::nullopt;
  if (*category == k职能部门) return DeptScope{};
  DeptScope own{false, {login.DeptCode}};
  // An unknown or empty category ends here too, with the login's own department alone.
  if (*category != k分公司区域) return own;
  const std::optional<QList<ManagedProject>> projects = 管理项目(login.DeptCode, error);
  if (!projects) return std::nullopt;
  if (projects->isEmpty()) return own;
  DeptScope scope{false, {}};
  for (const ManagedProject& p : *projects) scope.codes << p.code;
  // The region itself is added last, after its projects in code order, because 管理项目 leaves it out.
  scope.codes << login.DeptCode;
  return scope;
}

void 部门范围树加载(QTreeWidget* tree, const LoginContextT& login, DeptTreeOrder order) {
  tree->clear();
  db::DbError e;
  // Holds e by reference, so it shows whatever the latest call wrote there. The general prompt
  // appears only if showConnectionLoss did not deal with the error.
  auto fail = [&] {
    if (!db::showConnectionLoss(e)) Prompt::show(e.description, Prompt::Icon::Information, executableTitle());
  };
  const std::optional<bool> right = 专项审核权限检查(login.DeptCode, login.PostCode, &e);
  if (!right) return fail();
  if (*right) {
    if (!部门树加载(tree, order, &e)) fail();
    return;
  }
  const std::optional<QString> category = 部门类别(login.DeptCode, &e);
  if (!category) return fail();
  if (*category == k职能部门) {
    if (!部门树加载(tree, order, &e)) fail();
    return;
  }
  auto ownRoot = [&] {
    return addDeptNode(tree, nullptr, deptKey(login.DeptCode), codeNameText(login.DeptCode, login.DeptName));
  };
  if (*category != k分公司区域) {
    ownRoot();
    return;
  }
  const std::optional<QList<ManagedProject>> projects = 管理项目(login.DeptCode, &e);
  if (!projects) return fail();
  if (projects->isEmpty()) return;
  QTreeWidgetItem* root = ownRoot();
  // Starts with the login's own code, so that it cannot appear again as a child of its own root.
  QSet<QString> added{login.DeptCode};
  for (const ManagedProject& p : *projects) {
    // 管理项目 compares codes untrimmed, so "P1" and "P1 " arrive as two projects; after trimming, the
    // second is skipped as a duplicate.
    const QString code = p.code.trimmed();
    if (added.contains(code)) continue;
    added.insert(code);
    addDeptNode(tree, root, deptKey(code), codeNameText(code, p.name.trimmed()));
  }
}

// Climbs from the node to its root, so the department's own node counts as inside. A null node
// gives false.
bool isInOwnSubtree(const QTreeWidgetItem* node, const QString& deptCode) {
  const QString own = deptKey(deptCode);
  for (; node; node = node->parent())
    if (nodeKey(node) == own) return true;
  return false;
}

QString executableTitle() { return Prompt::appTitle(); }
