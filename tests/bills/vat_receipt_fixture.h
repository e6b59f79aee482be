/*
 * Builds the database rows, the login and the window steps behind a VAT invoice printed from a
 * receipt. fixture() goes first: it fills the lookup tables, contract C1 and the bill book, then
 * logs in. It adds no plan rows, so instalment() has to supply them before openReceipt() and
 * prepareReceipt(), which needs a row to tick.
 */
#pragma once
// A receipt contract of 翠湖花园项目部 (0201, office 01) with a VAT bill book, and the receipt
// window that prints its VAT invoice: shared by the VAT finishing and documents-out tests.
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "common/flex_grid.h"
#include "common/forms.h"
#include "receipts/receipt_window.h"
#include "shell/login_context.h"
#include "support/controls.h"
#include "support/login_helper.h"
#include "support/windows.h"
#include "support/receipt_windows.h"
#include "vat_fixture.h"

namespace VatReceiptFixture {

using namespace VatFixture;
using TestDb::run;

// Code and name of the 票据类型 row that fixture() inserts, joined by one blank.
const QString kType = QStringLiteral("01 增值税普通发票");

// The balance starts equal to the amount, so nothing is paid yet. Returns the ID of the new row.
inline qint64 instalment(const QString& no, const QDate& due, const QString& amount) {
  return TestDb::insertRow(QStringLiteral("合同收款计划表"),
                           {{"合同编号", no}, {"收款日期", day(due)}, {"收款金额", amount}, {"余额", amount}}, "ID");
}

// A receipt contract of 翠湖花园项目部 (0201, office 01) with a VAT bill book FP01.
inline void fixture() {
  run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, app部门类别) VALUES ('0201', '翠湖花园项目部', "
      "'管理项目')");
  run("INSERT INTO 设置管理处 (gyd_dh, 对应部门代号, Gyd_name, 编号字, 起始编号) VALUES ('01', '0201', "
      "'翠湖花园管理处', 101, 41)");
  run("INSERT INTO 员工档案 (工号, 姓名) VALUES ('1002', '李娜')");
  run("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号) VALUES ('212', '合同管理员', '0201', '1002')");
  run("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用) VALUES ('T1', '物业服务合同', '收款合同', 1)");
  run("INSERT INTO SETUPSFXM (DH, XM, 对应科目, 收费类别) VALUES ('0101', '物业管理费', '6001', '物业服务')");
  run("INSERT INTO 税控盘收费项目设置 (管理处, DH, SKDH, SKXM, 税率, 应税科目) VALUES "
      "('01', '0101', '304050202', '物业管理服务', 6, '222101')");
  run("INSERT INTO 收款方式列表 (收款方式) VALUES ('现金')");
  run("INSERT INTO 票据类型 (票据类型代号, 票据类型, 无票据编号, 定额) VALUES ('01', '增值税普通发票', NULL, 0)");
  book("FP01", "01", "0201", {"00000001", "00000002", "00000003"});
  TestDb::insertRow("合同信息", {{"合同编号", "C1"},
                                 {"合同名称", "合同C1"},
                                 {"合同状态", "履行中"},
                                 {"合同类型", "T1"},
                                 {"对应部门", "0201"},
                                 {"对方单位", "翠湖置业"}});
  // The three codes repeat the employee, department and post rows inserted above; change them
  // together.
  TestLogin::as("1002", "0201", "212", "翠湖花园项目部", "合同管理员");
  LoginContext().UserName = QStringLiteral("李娜");
}

inline FrmReceiptEntry* openReceipt() { return TestWindows::openReceipt("C1", "合同C1"); }

using TestWindows::clickCell;

// Ticks a plan row (1 unless said), opens the invoice panel and picks the charge item.
inline void prepareReceipt(FrmReceiptEntry* w, int row = 1) {
  // This helper must stay void, because a failing QVERIFY or QCOMPARE leaves it with a plain
  // return.
  clickCell(control<FlexGrid>(w, "MSFlexGrid1"), row, PlanCol::选择);
  QVERIFY(w->isTicked(row));
  control<QPushButton>(w, "Command5")->click();
  auto* tree = control<QTreeWidget>(w, "TreeView3");
  if (!tree->isVisible()) control<QPushButton>(w, "Command8")->click();
  // An item under a collapsed parent has no visible rectangle, so the click below would miss it.
  tree->expandAll();
  const QList<QTreeWidgetItem*> found = tree->findItems("物业管理费", Qt::MatchExactly | Qt::MatchRecursive);
  QCOMPARE(found.size(), 1);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
}

inline void choose(QComboBox* combo, const QString& text) {
  const int i = combo->findText(text);
  if (i < 0) qFatal("no entry %s", qPrintable(text));
  // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so the signal
  // is sent by hand.
  combo->setCurrentIndex(i);
  emit combo->activated(i);
}

}  // namespace VatReceiptFixture
