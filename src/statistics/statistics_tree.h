#pragma once
#include <QString>
#include <QStringList>

#include "contracts/department_rules.h"

class QTreeWidget;
class QTreeWidgetItem;
struct LoginContextT;

// The department tree of the statistics windows: the department rules' trees with a tick box
// on every node.

// Builds the tree once for a window: the full tree in `order` when the post holds the
// company-wide right, the tree of its department scope when it does not. Failures show the
// description in a box titled with the executable's name. Returns the right (false when the
// check failed).
bool loadStatisticsTree(QTreeWidget* tree, const LoginContextT& login, DeptTreeOrder order);

// Gives every node of the tree a tick box, unticked.
void addTickBoxes(QTreeWidget* tree);

// Ticks or unticks every node, roots and children alike.
void setAllTicks(QTreeWidget* tree, bool ticked);

// The codes of the ticked nodes in node order: each node's text before its first blank,
// trimmed. Every ticked node counts on its own, whatever its parent's tick. Nodes whose key is
// in `skipKeys` are no departments (the type tree's category roots).
QStringList tickedCodes(const QTreeWidget* tree, const QStringList& skipKeys = {});
