#pragma once
// What the tests of a new contract or a supplement whose save stays unknown start from, in this
// process or in a second one: the types and department, the filled windows, the boxes' words.
#include <QDate>
#include <QTest>

#include "contracts/record_editor.h"
#include "contracts/renewal_panel.h"
#include "editor_helpers.h"
#include "support/record_editor_fixture.h"
#include "support/test_db.h"

namespace UnknownSaveFixture {

inline void seed() {
  TestDb::run(
      "INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 公用, 字) VALUES "
      "('T01', '采购合同', '付款合同', 1, 'CG'), ('T02', '服务合同', '收款合同', 1, 'FW')");
  TestDb::run("INSERT INTO 职能部门new (职能部门编号, 职能部门名称) VALUES ('D01', '总部')");
}

// The contract in force a supplement or renewal is made on; its id.
inline qint64 contractInForce() {
  return TestDb::insertRow(QStringLiteral("合同信息"), {{"合同编号", "HT-1"},
                                                        {"合同名称", "保洁服务"},
                                                        {"合同类型", "T01"},
                                                        {"对应部门", "D01"},
                                                        {"合同状态", "履行中"},
                                                        {"合同金额", "1200.00"},
                                                        {"合同起始日期", QDate(2023, 1, 1)},
                                                        {"合同终止日期", QDate(2023, 12, 31)}});
}

// A new contract filled for 确定; automatic numbering when `number` is empty.
inline FrmContractInfo* newContract(const QString& number) {
  using namespace EditorTest;
  FrmContractInfo* w = RecordEditorFixture::open(QStringLiteral("新增"));
  type(w->Text1[0], QStringLiteral("办公用品采购"));
  if (!number.isEmpty()) type(w->Text1[1], number);
  chooseType(w, QStringLiteral("T01"));
  type(w->Text1[5], QStringLiteral("2024/1/5"));
  type(w->Text1[6], QStringLiteral("2024/12/31"));
  if (number.isEmpty()) QTest::mouseClick(w->Check1, Qt::LeftButton);
  return w;
}

// The renewal or supplement panel of contract `id` (HT-1), filled for 确定 (automatic number).
inline FrmContractInfo* panelOf(bool supplement, qint64 id) {
  FrmContractInfo* w = RecordEditorFixture::open(QStringLiteral("修改"), QStringLiteral("HT-1"), id);
  (supplement ? w->Command31 : w->Command20)->click();
  RenewalPanel* panel = w->Picture6;
  panel->Check3->setChecked(true);
  panel->Text5[0]->setText(supplement ? QStringLiteral("补") : QStringLiteral("续"));
  panel->Text5[2]->setText(QStringLiteral("2024/1/1"));
  panel->Text5[3]->setText(QStringLiteral("2024/12/31"));
  panel->Text5[4]->setText(QStringLiteral("1"));
  if (supplement) {
    panel->Command30->click();
    panel->List2->setCurrentRow(0);
    QTest::keyClick(panel->List2, Qt::Key_Return);
  }
  return w;
}

// The list's 新增 while the editor holds a save whose answer was lost.
inline const QString kLeaveUnknown = QStringLiteral("与数据库的连接中断，无法确认当前合同是否已经保存。是否离开当前合同？");

inline QString what(const QString& number) { return QStringLiteral("合同 ") + number + QLatin1Char(' '); }
// The save as the login and a later run name it: the new contract's or the supplement's name and amount.
inline QString named(const QString& number, bool supplement) {
  return what(number) + QStringLiteral("（合同编号：") + number + QStringLiteral("，合同名称：") +
         (supplement ? QStringLiteral("补，金额：1.00元）") : QStringLiteral("办公用品采购，金额：0.00元）"));
}
inline QString check(const QString& number) {
  return QStringLiteral("请在连接恢复后，在合同列表中查找编号为 ") + number +
         QStringLiteral(" 的合同：找到了就不要重新保存，找不到再重新保存。");
}

}  // namespace UnknownSaveFixture
