#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

// How the suite's departments are ordered, keyed and scoped: the parts of the department rules
// that need neither the database nor a tree.

// The tree's sibling order: by code, or by code length and then code (9 before 10).
enum class DeptTreeOrder { ByCode, ByCodeLength };

// A department tree node's key is "$" + code.
inline const QString kDeptKeyPrefix = QStringLiteral("$");
QString deptKey(const QString& code);  // "$" + code

// Order of a text code: plain text compare, or length first.
bool deptCodeLess(const QString& a, const QString& b, DeptTreeOrder order);
// Of two names for one code the smaller wins; an empty one loses to any other.
bool deptNameBefore(const QString& a, const QString& b);

// One link of a department to its parent (上级部门new).
struct DeptLink {
  bool present = false;
  QDate start;
  bool current = false;
  QDate end;
  QString parent;
};
// Whether link a should stand instead of b as a department's latest link.
bool deptLinkBefore(const DeptLink& a, const DeptLink& b);

// Scope of a post: no restriction, or these department codes.
struct DeptScope {
  bool unrestricted = true;
  QStringList codes;
  bool contains(const QString& code) const { return unrestricted || codes.contains(code); }
};
