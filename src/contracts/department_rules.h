#pragma once
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

#include "core/department_order.h"
#include "db/connection.h"

class QTreeWidget;
class QTreeWidgetItem;
struct LoginContextT;

// Which departments a post works with, over the suite's organisation tables. Read-only.

// A department tree node keeps its key ("$" + code) and image index in item data; its text is
// "code name" in column 0.
inline constexpr int kDeptKeyRole = Qt::UserRole;
inline constexpr int kDeptImageRole = Qt::UserRole + 1;

QString nodeKey(const QTreeWidgetItem* node);   // "" for null
QString nodeCode(const QTreeWidgetItem* node);  // key without "$"
QTreeWidgetItem* findDeptNode(const QTreeWidget* tree, const QString& key);
// Adds one node (image 1) under `parent`, or as a root when parent is null.
QTreeWidgetItem* addDeptNode(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& key, const QString& text);
// Copies every node (key, text, image, parent) into `to`, which is emptied first.
void copyDeptTree(const QTreeWidget* from, QTreeWidget* to);

// A department tree as data, in tree order: a node's parent comes before it.
struct DeptNode {
  QString text;
  QVariant key, image;
  QIcon icon;
  int parent = -1;  // the parent's index; -1 for a root
};
using DeptNodes = std::vector<DeptNode>;
DeptNodes deptNodesOf(const QTreeWidget* tree);  // empty for null
// Fills `to`, which is emptied first.
void fillDeptTree(QTreeWidget* to, const DeptNodes& nodes);

// True when 专项审核权限表 has a "Pactora" row for this very department and post.
// nullopt on a database error (error set); reports nothing itself.
std::optional<bool> 专项审核权限检查(const QString& deptCode, const QString& postCode, db::DbError* error = nullptr);

// One active department of the working list: parent is "" for none.
struct DeptEntry {
  QString code, name, parent;
};

// The working list: every active department once, with the parent of its latest link, in the
// asked order. One statement. Of two links with the same latest 起始日期 the current one wins,
// then the one that ended later, then the smaller parent code (no parent counting as smallest);
// of two active rows with one code the one with the smaller name (empty last) stands.
std::optional<QList<DeptEntry>> 部门工作表(DeptTreeOrder order, db::DbError* error = nullptr);

// Fills `tree` (emptied first) from a working list: each root, then at once its subtree.
void fillDeptTree(QTreeWidget* tree, const QList<DeptEntry>& work);
// Below the node "$" + code, a child for each entry whose parent is `code`, each followed by
// its own children. A department already in the tree is not added again.
void 添加下级部门(QTreeWidget* tree, const QList<DeptEntry>& work, const QString& code);

// Empties the tree and fills it with every active department. false on a database error (the
// tree is left empty; nothing is shown).
bool 部门树加载(QTreeWidget* tree, DeptTreeOrder order = DeptTreeOrder::ByCode, db::DbError* error = nullptr);

// Managed projects of a branch region, in code order, each once: (code, name) as stored.
struct ManagedProject {
  QString code, name;
};
std::optional<QList<ManagedProject>> 管理项目(const QString& regionCode, db::DbError* error = nullptr);

// The trimmed app部门类别 of a department ("" when missing or Null).
std::optional<QString> 部门类别(const QString& deptCode, db::DbError* error = nullptr);

// The departments whose contracts the login post sees (list form).
std::optional<DeptScope> 部门范围(const LoginContextT& login, db::DbError* error = nullptr);

// The same scope as a tree in an empty `tree`; where the scope is every department, the full
// tree in `order`. Traps its errors: the description in a box titled with the executable's
// name; the nodes added so far stay.
void 部门范围树加载(QTreeWidget* tree, const LoginContextT& login, DeptTreeOrder order = DeptTreeOrder::ByCode);

// The contract list's own-subtree rule: the node or a node above it is keyed "$" + deptCode.
bool isInOwnSubtree(const QTreeWidgetItem* node, const QString& deptCode);

// Title of boxes that name the executable: the program's own name (Prompt::appTitle), so that
// every untitled box reads the same whatever the program file is called.
QString executableTitle();
