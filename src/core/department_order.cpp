/*
 * Compares department codes, names and parent links, each rule falling through to the next only on
 * a tie.
 */
#include "core/department_order.h"

QString deptKey(const QString& code) { return kDeptKeyPrefix + code; }

bool deptCodeLess(const QString& a, const QString& b, DeptTreeOrder order) {
  if (order == DeptTreeOrder::ByCodeLength && a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool deptNameBefore(const QString& a, const QString& b) {
  if (a.isEmpty() != b.isEmpty()) return !a.isEmpty();
  return a < b;
}

bool deptLinkBefore(const DeptLink& a, const DeptLink& b) {
  if (a.present != b.present) return a.present;
  // A valid start beats an invalid one, and of two valid starts the later wins, even over a link
  // marked current.
  if (a.start != b.start) {
    if (a.start.isValid() != b.start.isValid()) return a.start.isValid();
    return a.start > b.start;
  }
  if (a.current != b.current) return a.current;
  if (a.end != b.end) return a.end > b.end;
  return a.parent < b.parent;  // "" (no parent) first
}
