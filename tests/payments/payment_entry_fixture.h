#pragma once
// Rows and steps shared by the payment window's tests.
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "core/money.h"
#include "common/payments_openers.h"
#include "db/connection.h"
#include "core/payment_rules.h"
#include "payments/payment_window.h"
#include "platform/wait_cursor.h"
#include "shell/login_context.h"
#include "support/login_helper.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/windows.h"

namespace PayFixture {

using TestDb::count;
using TestDb::day;
using TestDb::money;
using TestDb::run;
using TestDb::scalar;

inline qint64 insertId(const QString& table, const QStringList& cols, const QVariantList& values,
                       const QString& id = QStringLiteral("ID")) {
  db::DbError e;
  const qint64 k = db::insertReturningId(table, cols, values, id, &e);
  if (k < 0) qFatal("insert %s: %s", qPrintable(table), qPrintable(e.description));
  return k;
}

inline void contract(const QString& no, const QString& amount, const QVariantMap& more = {}) {
  QVariantMap all = {{"合同编号", no},         {"合同名称", "合同" + no}, {"合同状态", "履行中"},
                     {"合同类型", "P1"},       {"对应部门", "0201"},      {"合同金额", amount},
                     {"对方单位", "绿城园林"}, {"对方开户行", "建行"},    {"对方帐号", "6217"}};
  for (auto it = more.begin(); it != more.end(); ++it) all.insert(it.key(), it.value());
  insertId("合同信息", all.keys(), all.values(), "id");
}

inline qint64 instalment(const QString& no, const QDate& due, const QString& amount, const QStringList& paid = {},
                         const QStringList& voided = {}) {
  const qint64 id =
      insertId("合同付款计划表", {"合同编号", "付款日期", "付款金额", "余额"}, {no, day(due), amount, amount});
  for (const QString& p : paid)
    run("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额, 作废) VALUES (?, ?, 0)", {id, p});
  for (const QString& p : voided)
    run("INSERT INTO 合同付款记录 (合同付款计划ID, 付款金额, 作废) VALUES (?, ?, 1)", {id, p});
  return id;
}

// The clock of the workstation in the tests: 10 May 2024.
inline QDateTime testNow() { return QDateTime(QDate(2024, 5, 10), QTime(9, 30, 15)); }

// 0201 绿化养护部 (category C2) with a head post, two employees (1002 holds two posts), subjects,
// categories, a route for 绿化费 up to 10,000 with the head first and one further step, and
// approved budget plans for 6601: JH2024 (100.00 a month, the workstation's year) and JHS, the plan
// of the server's year that a saving form is checked against (500.00 in January, nothing after,
// so 500.00 whatever the server's month).
inline void fixture() {
  PaymentRules::clock = [] { return testNow(); };
  run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号, app部门类别) VALUES "
      "('0201', '绿化养护部', 'C2', '职能部门'), ('09', '财务部', 'C9', '职能部门')");
  run("INSERT INTO 员工档案 (工号, 姓名) VALUES ('1002', '李娜'), ('1011', '马晓东'), ('9001', '王会计')");
  run("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号, 部门主管, 起始日期) VALUES "
      "('0201A', '部门经理', '0201', '1011', 1, ?), ('0201B', '合同管理员', '0201', '1002', 0, ?), "
      "('0201C', '预算员', '0201', '1002', 0, ?), ('0901', '财务审核', '09', '9001', 0, ?)",
      {day(QDate(2020, 1, 1)), day(QDate(2020, 1, 1)), day(QDate(2020, 1, 1)), day(QDate(2020, 1, 1))});
  run("INSERT INTO 财务科目 (科目代号, 科目名称, 费用类别, 预算, 非预算, 其他, 支出项) VALUES "
      "('6601', '绿化养护费', '绿化费', 1, 1, 1, 1), ('6602', '维修费', '维修费', 1, 1, 1, 1)");
  run("INSERT INTO 科目类别 (类别) VALUES ('维修费'), ('绿化费'), ('办公费')");
  run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 对应科目) VALUES ('P1', '养护合同', '付款合同', "
      "1, '6601')");
  const qint64 route = insertId(
      "报销审批路径设置",
      {"审批路径代号", "审批路径名称", "报销部门类别代号", "报销类别", "金额下限", "金额上限", "本部门主管审批"},
      {"R1", "绿化费审批", "C2", "绿化费", "0", "10000", 1});
  run("INSERT INTO 报销审批路径 (报销审批ID, 审批环节序号, 部门代号, 岗位代号) VALUES (?, 1, '09', '0901')", {route});
  run("INSERT INTO 预算计划 (计划编号, 部门代号, 年度, 审核通过, 审核完成日期) VALUES ('JH2024', '0201', '2024', 1, ?)",
      {db::dialect().dateTimeParam(QDateTime(QDate(2024, 1, 5), QTime(10, 0)))});
  run("INSERT INTO 预算详细 (计划编号, 科目代码, 一月, 二月, 三月, 四月, 五月, 六月, 七月, 八月, 九月, 十月, 十一月, "
      "十二月, 数据来源) "
      "VALUES ('JH2024', '6601', 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, '支出预算')");
  run("INSERT INTO 预算计划 (计划编号, 部门代号, 年度, 审核通过, 审核完成日期) VALUES ('JHS', '0201', ?, 1, ?)",
      {QString::number(db::serverNow().date().year()),
       db::dialect().dateTimeParam(QDateTime(QDate(2024, 1, 5), QTime(10, 0)))});
  run("INSERT INTO 预算详细 (计划编号, 科目代码, 一月, 二月, 三月, 四月, 五月, 六月, 七月, 八月, 九月, 十月, 十一月, "
      "十二月, 数据来源) "
      "VALUES ('JHS', '6601', 500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '支出预算')");
  TestLogin::as("1002", "0201", "0201B", "绿化养护部", "合同管理员");
}

inline Openers::PaymentEntryRequest request(const QString& no, const QString& amount) {
  Openers::PaymentEntryRequest r;
  r.contractNo = no;
  r.name = "合同" + no;
  r.id = "1";
  r.amount = amount;
  r.deptText = "0201 绿化养护部";
  r.subject = "6601";
  r.loginDeptText = "0201 绿化养护部";
  r.loginDeptCode = "0201";
  r.counterparty = "绿城园林";
  r.bank = "建行";
  r.account = "6217";
  return r;
}

inline FrmPaymentEntry* openWindow(const Openers::PaymentEntryRequest& r) {
  auto* w = Forms::get<FrmPaymentEntry>();
  w->prepare(r);
  w->show();
  QTest::qWait(0);
  QCoreApplication::processEvents();
  if (w->activationCount() != 1) qFatal("the window did not activate once");
  return w;
}

inline void closeAll() {
  Forms::closeAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

using TestWindows::clickCell;

inline void enter(QLineEdit* box, const QString& text) {
  box->selectAll();
  box->del();
  typeText(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}

inline QStringList column(const FlexGrid* g, int c) {
  QStringList out;
  for (int r = 1; r < g->Rows(); ++r) out << g->TextMatrix(r, c);
  return out;
}

// Entries a form needs besides the amounts: category, invoice number.
inline void fillDetails(FrmPaymentEntry* w) {
  w->Combo3->setCurrentIndex(w->Combo3->findText("绿化费"));
  w->Text4->setText("FP-001");
}

// The window of contract `no` (1000.00, one instalment of 1000.00) paying 300.00 of it.
inline FrmPaymentEntry* openFor300(const QString& no) {
  FrmPaymentEntry* w = openWindow(request(no, "1000.00"));
  fillDetails(w);
  w->MSFlexGrid1->setTextMatrix(1, PayCol::本次付款金额, "300.00");
  w->Text1->setText("300.00");
  return w;
}

// Where the boxes on a form whose outcome is unknown send the user to check.
inline QString unknownFormCheck() {
  return QStringLiteral(
      "请在连接恢复后重新打开本合同的付款处理，核对已付金额与报销单：已有本次付款就不要重新保存，"
      "没有再重新保存。");
}

}  // namespace PayFixture
