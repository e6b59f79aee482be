// The window's flow: opening, activation and exit, its states, the type list, the numbering
// option, the calendars and the focus. Its controls are built in record_editor_build.cpp, loaded
// in record_editor_load.cpp, saved in record_editor_save.cpp; the counterparty is in
// counterparty_chooser.cpp.

#include "contracts/record_editor.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

#include "common/approval_openers.h"
#include "common/flex_grid.h"
#include "common/forms.h"
#include "common/twips.h"
#include "contracts/contract_record.h"
#include "contracts/department_rules.h"
#include "contracts/record_editor_parts.h"
#include "contracts/record_store.h"
#include "contracts/renewal_panel.h"
#include "platform/prompt.h"
#include "shell/login_context.h"
#include "shell/work_window.h"

using namespace RecordEditorParts;

// ---------------------------------------------------------------------------------------------
// Opening, activation, exit

void registerRecordEditorWindow() {
  // Callers open the editor through this hook and need not know the window class.
  Openers::ContractRecordOpen = [](const Openers::ContractRecordRequest& request) { FrmContractInfo::open(request); };
}

FrmContractInfo* FrmContractInfo::open(const Openers::ContractRecordRequest& request) {
  // When applyRequest() refuses, the window still comes up, but with the contract it already held,
  // and activated() then leaves unsaved edits untouched.
  bool created = false;
  FrmContractInfo* w = WorkWindow::get<FrmContractInfo>(&created);
  if (!w->applyRequest(request)) {
    WorkWindow::showFollowingChanges(w, false, [w] { w->activated(); });
    return w;
  }
  WorkWindow::showChild(w, false, created, WorkWindow::Activation::Once);
  return w;
}

namespace {
QString pendingLeaveQuestion() {
  return QStringLiteral("与数据库的连接中断，无法确认当前合同是否已经保存。是否离开当前合同？");
}
}  // namespace

// Returns false when the window keeps its present contract, either because it is the same one with
// edits or because the user declined to leave it. Nothing has been changed by then.
bool FrmContractInfo::applyRequest(const Openers::ContractRecordRequest& r) {
  // Mode, number and id must all agree, and a new contract never counts as the same. Viewing a
  // contract that is open for editing is therefore a change and asks about unsaved edits. This has
  // to be worked out before tag_ is overwritten below.
  const bool sameContract =
      r.tag != k新增 && tag_ != k新增 && r.tag == tag_ && Text1[1]->text() == r.contractNo && tagOf(Text1[1]) == r.id;
  if (hasUnsavedChanges()) {
    // the same contract in the same mode keeps what the user typed
    if (sameContract) return false;
    // a save whose answer was lost is not unsaved: it is kept on the desk and looked up later
    if (!Prompt::askYesNo(keptUnknown_ ? pendingLeaveQuestion()
                                       : QStringLiteral("当前合同的修改尚未保存，是否放弃这些修改？")))
      return false;
  }
  if (r.tag == k新增 || !sameContract) {
    // Comes before the reset, which wipes the number, the id and the boxes of the contract being
    // left.
    leavePendingContract();
    resetToCreatedState();
  }
  tag_ = r.tag;
  // The request's values go in after the reset, because the reset clears these same tags and
  // texts.
  setTagOf(Text3, r.deptCode);
  Text3->setText(r.deptText);
  if (r.tag != k新增) {
    Text1[1]->setText(r.contractNo);
    setTagOf(Text1[1], r.id);
    Text1[1]->setReadOnly(r.lockNumber);
  }
  // Filling the boxes for a request is not an edit by the user.
  dirty_ = false;
  return true;
}

QMdiSubWindow* FrmContractInfo::subWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void FrmContractInfo::activated() {
  if (QMdiSubWindow* sub = subWindow(); sub && !sub->isMaximized()) {
    // maximising moves the focus about on its own: that is not the user entering a box
    Flag arranging(arranging_);
    // While arranging_ is held, fieldFocused() does not empty the number box.
    WorkWindow::maximise(this, false);
  }
  if (tag_ == k新增) {
    // a typed number stays; the automatic option starts unticked again
    if (Check1->isChecked()) {
      Check1->setChecked(false);
      // Called by hand so that the automatic placeholder is replaced by the prompt. It overwrites
      // the number box, which is why it runs only when the option was ticked.
      Check1_Click();
    }
    Text1[1]->setReadOnly(false);
    Frame1->setEnabled(false);
    Frame2->setEnabled(false);
    Command2->setEnabled(true);
    Command5->setEnabled(true);
    return;
  }
  // A reload would overwrite typed text, so it happens only when there are no unsaved changes.
  if (!hasUnsavedChanges()) 读取合同信息();
}

// Edits count only while Command2 is enabled. The state actions that disable it thereby also end
// the question about unsaved changes.
bool FrmContractInfo::hasUnsavedChanges() const { return dirty_ && Command2->isEnabled(); }

void FrmContractInfo::markDirty() {
  // Code that fills boxes holds loading_, so that its own changes are not taken for the user's.
  if (!loading_) dirty_ = true;
}

void FrmContractInfo::Command6_Click() {
  if (tag_ != k查看) Openers::call(Openers::ContractListRefresh);
  WorkWindow::closeChild(this);
}

// ---------------------------------------------------------------------------------------------
// Window states

std::optional<qint64> FrmContractInfo::idOfContract() const {
  // An empty or non-numeric tag gives nullopt, which keeps "no id" apart from an id of 0.
  bool ok = false;
  const qint64 id = tagOf(Text1[1]).toLongLong(&ok);
  return ok ? std::optional<qint64>(id) : std::nullopt;
}

QString FrmContractInfo::tagOf(const QWidget* w) { return Controls::tag(w); }

void FrmContractInfo::setTagOf(QWidget* w, const QString& tag) { Controls::setTag(w, tag); }

// Field 7 is the multi-line text and lives in its own widget, Text1_7. Loops over all 15 fields
// have to go through boxText() and setBoxText() for that reason.
QString FrmContractInfo::boxText(int index) const { return index == 7 ? Text1_7->toPlainText() : Text1[index]->text(); }

void FrmContractInfo::setBoxText(int index, const QString& text) {
  if (index == 7)
    Text1_7->setPlainText(text);
  else
    Text1[index]->setText(text);
}

QDate FrmContractInfo::dateOfText(const QString& text) { return dateOfEntry(text); }

// Clears what is displayed but leaves the widgets' tags alone; the ids and codes kept there are
// cleared by resetToCreatedState().
void FrmContractInfo::清空界面() {
  Flag loading(loading_);
  for (int i = 0; i < 15; ++i) setBoxText(i, QString());
  Text2->clear();
  for (QLineEdit* box : Text4) box->clear();
  Label1[18]->clear();
  Picture4->hide();
  Picture5->hide();
  MonthView1->hide();
  for (QPushButton* b :
       {Command3, Command5, Command8, Command9, Command10, Command11, Command16, Command18, Command19, Command20})
    b->setEnabled(false);
  Command15->hide();
  Command26->hide();
  Command12->hide();
  Command23->show();
  Command9->setText(k提交);
}

void FrmContractInfo::applyCreatedEnabling() {
  for (QPushButton* b : {Command6, Command1, Command4, Command17, Command29}) b->setEnabled(true);
  for (QPushButton* b : {Command2, Command3, Command9, Command10, Command5, Command7, Command11, Command8, Command16,
                         Command18, Command19, Command20, Command31})
    b->setEnabled(false);
  Command10->hide();
  // Enabled although hidden, so that a later show() is all it takes to make them usable.
  for (QPushButton* b : {Command13, Command14, Command15, Command26, Command12}) {
    b->hide();
    b->setEnabled(true);
  }
  // This caption is read back as state: fieldFocused() offers the calendar buttons only under it,
  // and Command9_Click() decides by it between submitting and showing the flow.
  Command9->setText(k提交);
  setTagOf(Command9, QString());
  Command18->setText(QStringLiteral("合同生效"));
  Command7->setText(QStringLiteral("收付款计划"));
  Frame1->setEnabled(true);
  Frame2->setEnabled(true);
}

void FrmContractInfo::resetToCreatedState() {
  Flag loading(loading_);
  // Has to come first: it blanks every box, including the number prompt and the amount "0" that
  // are set below.
  清空界面();
  for (QWidget* w : std::initializer_list<QWidget*>{List1, Picture10}) w->hide();
  Picture6->closePanel();
  // Without this, an action on the next contract could send the previous contract's state in its
  // target.
  shownState_.reset();
  Text1[1]->setText(kNumberPrompt);
  Text1[1]->setReadOnly(true);
  Text1[4]->setText(QStringLiteral("0"));
  // These tags hold the contract id, the supplier code and the department, among others. Left in
  // place, they would be taken for the next contract's data.
  for (QWidget* w : std::initializer_list<QWidget*>{Text1[1], Text1[2], Text2, Text3}) setTagOf(w, QString());
  Text3->clear();
  Label1[17]->clear();
  setQualifiedMarker(false);
  合格供方开户行.clear();
  合格供方帐号.clear();
  合格供方税号.clear();
  List1->clearSelection();
  List1->setCurrentRow(-1);
  typeCategory_.clear();
  Check1->setChecked(false);
  Check2->setChecked(true);
  MSFlexGrid3->setRows(1);
  MSFlexGrid1->setRows(1);
  applyCreatedEnabling();
  dirty_ = false;
}

void FrmContractInfo::setQualifiedMarker(bool on) {
  // The tag is what other code reads; the visible label only shows it to the user. Both are
  // changed here so that they cannot differ.
  setTagOf(Label1[16], on ? QStringLiteral("1") : QString());
  Label1[16]->setVisible(on);
}

bool FrmContractInfo::qualifiedMarked() const { return tagOf(Label1[16]) == QLatin1String("1"); }

// ---------------------------------------------------------------------------------------------
// Contract types

void FrmContractInfo::合同类型列表() {
  // The type list and the category list are filled in step, so row i of List1 belongs to entry i
  // of 合同类别列表, and List1_Click() relies on that. On a database error all three stay empty.
  List1->clear();
  List2->clear();
  合同类别列表.clear();
  db::DbError e;
  const std::optional<QList<ContractType>> types =
      offeredContractTypes(LoginContext().DeptCode, LoginContext().PostCode, &e);
  if (!types) {
    reportDescription(e);
    return;
  }
  for (const ContractType& t : *types) {
    List1->addItem(t.itemText());
    List2->addItem(t.itemText());
    List2->item(List2->count() - 1)->setData(Qt::UserRole, t.category);
    合同类别列表 << t.category;
  }
}

QString FrmContractInfo::获取字(const QString& name) const { return RecordStore::typePrefix(name); }

void FrmContractInfo::Command5_Click() {
  // Placed anew at each click, just under the type frame, so the list follows a window that was
  // resized.
  List1->move(typeFrame_->mapTo(this, QPoint(0, typeFrame_->height() + twips::toPx(30))));
  List1->setVisible(!List1->isVisible());
  List1->raise();
  if (List1->isVisible()) List1->setFocus();
}

void FrmContractInfo::List1_Click() {
  const int i = List1->currentRow();
  // Clearing the selection in code leaves no selected row; such a call must not change the type.
  if (i < 0 || !List1->currentItem() || !List1->currentItem()->isSelected()) return;
  Text1[3]->setText(List1->item(i)->text());
  List1->hide();
  typeCategory_ = 合同类别列表.value(i);
  // Only the payment category gets the payment caption; every other value, an empty one included,
  // shows the receipt caption.
  Command7->setText(typeCategory_ == ContractCategory::付款合同 ? QStringLiteral("付款计划")
                                                                : QStringLiteral("收款计划"));
  // A new contract is not stored yet, so its plan button is not enabled here.
  if (tag_ != k新增) Command7->setEnabled(true);
  markDirty();
}

// A type found in the list goes through List1_Click(), so caption and category are set as for a
// click by the user. That also ends in markDirty(), so a caller that is loading has to hold
// loading_.
void FrmContractInfo::selectStoredType(const QString& code) {
  for (int i = 0; i < List1->count(); ++i) {
    if (codeOf(List1->item(i)->text()) == code) {
      List1->setCurrentRow(i);
      List1_Click();
      return;
    }
  }
  // A type this post is not offered: show the stored one, so that a save keeps it and not the
  // type of the contract shown before.
  List1->clearSelection();
  List1->setCurrentRow(-1);
  typeCategory_.clear();
  if (code.isEmpty()) {
    Text1[3]->clear();
    return;
  }
  // If the names cannot be read, the bare code stays in the box and the category stays empty.
  QString text = code;
  if (const std::optional<RecordStore::TypeNames> t = RecordStore::typeNames(code)) {
    text = codeNameText(code, t->name);
    typeCategory_ = t->category;
  }
  Text1[3]->setText(text);
}

// ---------------------------------------------------------------------------------------------
// Numbering option, calendars, day count, focus

void FrmContractInfo::Check1_Click() {
  // An existing contract keeps its number, so the option acts only in new mode.
  if (tag_ != k新增) return;
  Flag loading(loading_);
  if (Check1->isChecked()) {
    Text1[1]->setText(kAutoNumber);
    Text1[1]->setReadOnly(true);
  } else {
    Text1[1]->setText(kNumberPrompt);
    Text1[1]->setReadOnly(false);
  }
}

void FrmContractInfo::calendarButton_Click(int boxIndex) {
  // The tag remembers which box the picked date goes to. A click while the calendar is open only
  // closes it, also when it was opened for another box: a second click then opens it at the new
  // place.
  setTagOf(MonthView1, QString::number(boxIndex));
  if (MonthView1->isVisible()) {
    MonthView1->hide();
    return;
  }
  QPoint at;
  if (boxIndex == 5 || boxIndex == 6) {
    QWidget* frame = boxIndex == 5 ? startFrame_ : endFrame_;
    at = frame->mapTo(this, QPoint(0, frame->height()));
  } else {
    // Boxes other than 5 and 6 get the calendar above them, with its lower edge on the top of the
    // box.
    at = Text1[boxIndex]->mapTo(this, QPoint(0, 0)) - QPoint(0, MonthView1->height());
  }
  MonthView1->move(at);
  MonthView1->show();
  if (boxIndex != 11) MonthView1->raise();
}

void FrmContractInfo::MonthView1_DateClick(const QDate& date) {
  bool ok = false;
  const int index = tagOf(MonthView1).toInt(&ok);
  // The tag must name a single-line box; 7 is left out because Text1 is not used for it.
  if (ok && index >= 0 && index < 15 && index != 7) {
    Text1[index]->setText(QLocale().toString(date, QLocale::ShortFormat));
    markDirty();
  }
  MonthView1->hide();
}

void FrmContractInfo::recomputeDays() {
  const QDate start = dateOfText(Text1[5]->text());
  const QDate end = dateOfText(Text1[6]->text());
  // With a date missing or unreadable the label keeps its last text. Otherwise both end days
  // count: 1 to 31 January gives 30 + 1 = 31 days, and equal dates give 1.
  if (!start.isValid() || !end.isValid()) return;
  // an order the save refuses has no count (it would read "共 -153 天")
  Label1[17]->setText(
      start > end ? QString() : QStringLiteral("共 ") + QString::number(start.daysTo(end) + 1) + QStringLiteral(" 天"));
}

void FrmContractInfo::fieldFocused(int index) {
  // Each calendar button shows only while its own date box was the last one entered; moving to
  // another field hides it.
  const bool submittable = Command9->text() == k提交;
  Command13->setVisible(submittable && index == 5);
  Command14->setVisible(submittable && index == 6);
  // the prompt text goes when the user starts typing a number; a number the save will generate
  // is left alone
  if (index == 1 && tag_ == k新增 && submittable && !Check1->isChecked() && !arranging_) {
    // Removing the prompt is not an edit, so loading_ keeps markDirty() quiet.
    Flag loading(loading_);
    Text1[1]->clear();
  }
}

// Focus events are only observed and go on to the box. Enter in a line edit is used up here, so
// the box itself does not see it.
bool FrmContractInfo::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == Text1_7) {
      fieldFocused(7);
    } else {
      for (int i = 0; i < 15; ++i)
        if (i != 7 && watched == Text1[i]) fieldFocused(i);
    }
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter moves to the next field, as everywhere in the system; in the counterparty panel to
    // its next box, and from its last box it confirms the panel, as a dialog's 确定 would
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && qobject_cast<QLineEdit*>(watched)) {
      // Enter follows the order of Text4. From the last of these boxes it clicks Command23 instead
      // of moving on, and a box outside Text4 uses the normal tab order.
      const auto box = std::find(Text4.begin(), Text4.end(), watched);
      if (box == Text4.end())
        focusNextChild();
      else if (box + 1 != Text4.end())
        (*(box + 1))->setFocus();
      else
        Command23->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FrmContractInfo::Command25_Click() { Picture10->hide(); }

// ---------------------------------------------------------------------------------------------
// Later work hooks in here.

void FrmContractInfo::Command9_Click() {
  // Collects the contract as the boxes show it and hands it over with three callbacks, through
  // which the receiver reloads this window, marks the route as filed or shows the flow.
  Openers::ContractSubmitRequest r;
  r.submit = Command9->text() == QStringLiteral("提交");
  r.officeNumber = tagOf(Command9);
  // Without a numeric id in the tag this is 0.
  r.contractId = tagOf(Text1[1]).toLongLong();
  r.合同名称 = Text1[0]->text();
  r.合同编号 = Text1[1]->text();
  r.对方单位 = Text1[2]->text();
  r.合同类型 = Text1[3]->text();
  r.合同金额 = Text1[4]->text();
  r.起始日期 = Text1[5]->text();
  r.终止日期 = Text1[6]->text();
  r.合同部门 = Text3->text();
  r.主要条款 = boxText(7);
  r.合格供方 = tagOf(Label1[16]) == QLatin1String("1");
  r.typeCategory = currentTypeCategory();
  // The callbacks may run after the window has been closed. The pointer is then null and each
  // callback does nothing.
  const QPointer<FrmContractInfo> self(this);
  r.changed = [self] {
    if (self) self->读取合同信息();
  };
  r.routeFiled = [self] {
    if (!self) return;
    // Once the route is filed the caption no longer says 提交, so the next click asks for the flow.
    // Disabling Command2 also means that edits no longer count as unsaved.
    self->Command9->setEnabled(false);
    self->Command9->setText(QStringLiteral("流转情况"));
    for (QPushButton* b : {self->Command2, self->Command3, self->Command10}) b->setEnabled(false);
  };
  r.showFlow = [self](const Openers::ContractSubmitRequest::FlowFill& fill) {
    if (!self) return;
    fill(self->MSFlexGrid1, self);
    // over the lower area, 30 twips from its left and 45 twips above its bottom
    const QRect lower = self->Picture3->geometry();
    // With the lower area at y 400 and 200 high, a panel of 250 and 45 twips taken as 3 pixels,
    // the top is 400 + 200 - 250 - 3 = 347. A taller panel is stopped at the window's upper edge.
    const int top = lower.y() + lower.height() - self->Picture10->height() - twips::toPx(45);
    self->Picture10->move(lower.x() + twips::toPx(30), std::max(top, 0));
    self->Picture10->show();
    self->Picture10->raise();
  };
  Openers::call(Openers::ContractSubmit, r);
}
// The state frame's actions are in lifecycle_buttons.cpp, the plan buttons are in plan_buttons.cpp, the attachment
// frame in attachments_panel.cpp and the clause templates in clause_templates.cpp.
