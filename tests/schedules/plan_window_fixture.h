#pragma once
// The milestone window (合同履行计划) as its tests drive it, in this process or in a second one.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "common/forms.h"
#include "common/openers.h"
#include "db/connection.h"
#include "schedules/performance_plan_window.h"
#include "support/scripted.h"

namespace PlanWindowFixture {

inline const QString kNo = QStringLiteral("HT-001");

// The stored nodes of the contract as "阶段|要求|时间节点" (Null as "null"), in the order added.
inline QStringList storedNodes(const QString& contractNo = kNo) {
  QStringList out;
  db::Query q(QStringLiteral("SELECT 阶段, 要求, 时间节点 FROM 合同履行计划表 WHERE 合同编号 = ? ORDER BY ID"));
  q.bind(contractNo);
  if (!q.exec()) qFatal("read nodes");
  while (q.next())
    out << q.text(0) + "|" + (q.value(1).isNull() ? QStringLiteral("null") : q.text(1)) + "|" +
               db::toDate(q.value(2)).toString(Qt::ISODate);
  return out;
}

inline frm合同履行计划* openPlan(const QString& tag, const QString& no = kNo, const QString& title = QString()) {
  auto* w = Forms::get<frm合同履行计划>();
  w->prepare(Openers::PerformancePlanRequest{tag, no, QStringLiteral("物业服务合同"), title});
  w->show();
  return w;
}

inline void type(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  if (text.isEmpty())
    QTest::keyClick(box, Qt::Key_Backspace);
  else
    typeText(box, text);
}

inline void fill(frm合同履行计划* w, const QString& stage, const QString& requirement, const QString& due) {
  type(w->Text1, stage);
  w->Text2->setPlainText(requirement);
  type(w->Text3, due);
}

// How the boxes name the node 承接查验 whose save stays unknown, and where they send the user to check.
inline QString milestoneWhat() { return QStringLiteral("履行计划的阶段“承接查验”"); }
inline QString milestoneCheck() {
  return QStringLiteral(
      "请在连接恢复后重新打开合同履行计划，核对是否已有该阶段：已经有了就不要重新添加，没有再重新添加。");
}

}  // namespace PlanWindowFixture
