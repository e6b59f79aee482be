// The record editor's loader: the stored contract into the boxes, with the enabling for its state
// and mode, and its attachment list.

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/flex_grid.h"
#include "core/money.h"
#include "contracts/contract_record.h"
#include "contracts/record_editor.h"
#include "contracts/record_editor_parts.h"
#include "contracts/record_store.h"
#include "platform/wait_cursor.h"

using namespace RecordEditorParts;

namespace {

// The amount's leading number, as the plan button reads it: blanks, a sign, digits and one point;
// 0 when the text starts with none.
bool leadingNumberIsZero(const QString& text) {
  const QString s = text.trimmed();
  qsizetype i = 0;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) ++i;
  const qsizetype digitsFrom = i;
  bool point = false;
  while (i < s.size() && (s[i].isDigit() || (s[i] == u'.' && !point))) {
    if (s[i] == u'.') point = true;
    ++i;
  }
  const QString lead = s.left(i);
  if (i == digitsFrom) return true;
  const std::optional<Money> m = Money::parse(lead, 6);
  return !m || m->isZero();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The loader

void FrmContractInfo::读取合同信息() {
  Flag loading(loading_);
  db::DbError e;
  const std::optional<ContractRecord> found = RecordStore::load(Text1[1]->text(), tagOf(Text1[1]), &e);
  if (e.isSet()) {
    reportDbError(e);
    return;
  }
  loaded_ = found.value_or(ContractRecord());
  if (found) {
    const ContractRecord& c = *found;
    // the department of the contract, whichever department it was opened from
    const QString dept = c.text(ContractCol::对应部门);
    std::optional<QString> deptText;
    if (!dept.isEmpty()) {
      deptText = RecordStore::departmentText(dept, &e);
      if (!deptText) {
        reportDbError(e);
        return;
      }
    }
    applyCreatedEnabling();
    Text1[1]->setText(c.number());
    if (deptText) {
      Text3->setText(*deptText);
      setTagOf(Text3, dept);
    }
    shownState_ = c.isNull(ContractCol::合同状态) ? std::nullopt : std::optional<QString>(c.state());

    showStoredFields(c);
    showQualifiedSupplier(c);
    selectStoredType(c.text(ContractCol::合同类型));
    enableForState(c);
    附件列表(c.id());
    dirty_ = false;
  }

  if (tag_ == k查看) {
    if (Command9->text() == k提交) Command9->setEnabled(false);
    Command2->setEnabled(false);
    Command3->setEnabled(false);
    // the counterparty panel writes at once: not from a window opened to look
    Command4->setEnabled(false);
  }
}

// The stored values into the record's boxes and the counterparty panel.
void FrmContractInfo::showStoredFields(const ContractRecord& c) {
  Text1[0]->setText(c.text(ContractCol::合同名称));
  setTagOf(Text1[1], QString::number(c.id()));
  Text1[2]->setText(c.text(ContractCol::对方单位));
  Text4[0]->setText(c.text(ContractCol::对方单位));
  setTagOf(Text1[2], c.text(ContractCol::合格供方代码));
  Text1[4]->setText(c.isNull(ContractCol::合同金额) ? QStringLiteral("0.00")
                                                    : displayMoney(c.value(ContractCol::合同金额)));
  Text1[5]->setText(displayDate(c.value(ContractCol::合同起始日期)));
  Text1[6]->setText(displayDate(c.value(ContractCol::合同终止日期)));
  Text1_7->setPlainText(c.text(ContractCol::主要条款).replace(QLatin1String("\r\n"), QLatin1String("\n")));
  Text1[8]->setText(c.text(ContractCol::对方签约人));
  Text1[9]->setText(c.text(ContractCol::签约人));
  Text1[10]->setText(displayDate(c.value(ContractCol::合同签订日期)));
  Text1[11]->setText(displayDate(c.value(ContractCol::合同生效日期)));
  Text1[12]->setText(displayDate(c.value(ContractCol::合同中止日期)));
  Text1[13]->setText(c.text(ContractCol::中止原因));
  Text1[14]->setText(c.text(ContractCol::对应续约合同编号));
  Text4[1]->setText(c.text(ContractCol::对方开户行));
  Text4[2]->setText(c.text(ContractCol::对方帐号));
  Text4[3]->setText(c.text(ContractCol::对方税号));
  Label1[18]->setText(c.state());
}

// A qualified supplier: the marker, the chooser on its name, and the bank data the panel offers.
void FrmContractInfo::showQualifiedSupplier(const ContractRecord& c) {
  if (c.flag(ContractCol::是否是合格供方)) {
    setQualifiedMarker(true);
    const QString name = c.text(ContractCol::对方单位);
    if (Text2->text() == name)
      complete(name);
    else
      Text2->setText(name);
    合格供方开户行 = c.text(ContractCol::对方开户行);
    合格供方帐号 = c.text(ContractCol::对方帐号);
    合格供方税号 = c.text(ContractCol::对方税号);
  } else {
    setQualifiedMarker(false);
  }
}

// The buttons and the state frame for the stored state: the flow, the submission, the signing,
// taking effect and ending that the state allows.
void FrmContractInfo::enableForState(const ContractRecord& c) {
  const QString state = c.state();
  for (QPushButton* b : {Command1, Command5, Command17, Command11, Command18, Command19, Command20, Command31,
                         Command29, Command2, Command3, Command9, Command10, Command16})
    b->setEnabled(false);
  Frame1->setEnabled(false);

  auto flowButton = [&] {
    Command9->setText(k流转情况);
    Command9->setEnabled(true);
    setTagOf(Command9, c.text(ContractCol::行政审批编号));
  };
  if (state == ContractState::履行中) {
    Command20->setEnabled(true);
    Command31->setEnabled(true);
    Command19->setEnabled(true);
    Command12->show();
    Command12->setEnabled(true);
    Frame1->setEnabled(true);
    const QDate end = dateOfText(Text1[6]->text());
    const QString endKey = end.isValid() ? end.toString(QStringLiteral("yyyyMMdd")) : Text1[6]->text();
    if (endKey <= QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
      Label1[18]->setText(Label1[18]->text() + ContractState::已到期标记);
  }
  if (state == ContractState::已中止) {
    Command20->setEnabled(true);
    Frame1->setEnabled(true);
  }
  if (state == ContractState::履行中 || state == ContractState::已中止 || state == ContractState::已作废 ||
      c.isNull(ContractCol::合同状态)) {
    flowButton();
  } else if (c.isNull(ContractCol::提交日期)) {
    Command9->setText(k提交);
    Command9->setEnabled(true);
    for (QPushButton* b :
         {Command1, Command4, Command5, Command29, Command17, Command11, Command2, Command16, Command7})
      b->setEnabled(true);
    Command3->show();
    Command10->show();
  } else if (c.isNull(ContractCol::流转结束日期) || !c.flag(ContractCol::流转通过)) {
    flowButton();
  } else {
    flowButton();
    Frame1->setEnabled(true);
    if (Text1[10]->text().isEmpty()) {
      Command18->setText(QStringLiteral("合同签订"));
      Command18->setEnabled(true);
      Command15->show();
      Command3->setEnabled(true);
      // enabled, so shown: a void button that nobody can see cannot be used
      Command10->setEnabled(true);
      Command10->show();
    } else if (Text1[11]->text().isEmpty()) {
      Command18->setText(QStringLiteral("合同生效"));
      Command18->setEnabled(true);
      Command26->show();
    } else {
      Command18->setText(QStringLiteral("合同生效"));
      Command18->setEnabled(false);
      if (Text1[12]->text().isEmpty()) {
        Command12->show();
        Command19->setEnabled(true);
      }
    }
  }

  if (leadingNumberIsZero(Text1[4]->text())) Command7->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Attachments (the list; adding, opening and deleting come with the attachment work)

void FrmContractInfo::附件列表(qint64 id) {
  MSFlexGrid3->setRows(1);
  db::DbError e;
  std::optional<QList<RecordStore::Attachment>> files;
  {
    WaitCursor wait;
    files = RecordStore::attachments(id, &e);
  }
  // the hourglass is off before any box shows
  if (!files) {
    reportDbError(e);
    return;
  }
  WaitCursor wait;
  std::vector<QStringList> rows;
  QVariantList ids;
  for (const RecordStore::Attachment& f : *files) {
    rows.push_back({QString::number(rows.size() + 1), f.name, QStringLiteral("浏览")});
    ids << f.id;
  }
  MSFlexGrid3->setRedraw(false);
  MSFlexGrid3->setDataRows(std::move(rows));
  for (int r = 1; r < MSFlexGrid3->Rows(); ++r) {
    MSFlexGrid3->setRowData(r, ids.value(r - 1));
    MSFlexGrid3->setCellForeColor(r, AttachmentCol::浏览, QColor(0, 0, 255));
  }
  MSFlexGrid3->setRedraw(true);
}
