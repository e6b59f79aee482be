/*
 * Maintains the mappings from invoice subjects to accounting subjects. Selecting a row in the list
 * makes showSelected read that mapping from the store into the boxes; save and remove write
 * through the store and then reload the list. The caption of Command1 is the only record of the
 * mode: "取消" while a new mapping is entered, "新增" otherwise. Code and name travel as one text
 * joined by a space, both in the list and in Text3, and are split again with codeOf and nameOf.
 */
#include "bills/subject_mapping.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTime>
#include <QVBoxLayout>

#include "bills/subject_mapping_store.h"
#include "common/controls.h"
#include "common/layout.h"
#include "common/openers.h"
#include "core/code_name.h"
#include "platform/prompt.h"
#include "shell/login_context.h"

using namespace SubjectMappingStore;

namespace {
// These captions double as state, since newMode compares the button's text with kCancel. Set the
// caption through these constants only, or save takes the wrong branch.
const QString kNew = QStringLiteral("新增");
const QString kCancel = QStringLiteral("取消");

}  // namespace

FrmSubjectMapping::FrmSubjectMapping(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm会计科目转换"));
  setWindowTitle(QStringLiteral("会计科目转换"));
  auto* root = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  auto* label3 = new QLabel(QStringLiteral("发票科目明细"), this);
  label3->setObjectName(QStringLiteral("Label3"));
  List1 = new QListWidget(this);
  List1->setObjectName(QStringLiteral("List1"));
  left->addWidget(label3);
  left->addWidget(List1, 1);
  body->addLayout(left, 1);

  auto* form = new QGridLayout;
  auto label = [this](const char* name, const char* caption) {
    auto* l = new QLabel(QString::fromUtf8(caption), this);
    l->setObjectName(QString::fromUtf8(name));
    return l;
  };
  Text1 = new QLineEdit(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setMaxLength(50);
  Text2 = new QLineEdit(this);
  Text2->setObjectName(QStringLiteral("Text2"));
  Text2->setMaxLength(100);
  Text3 = new QLineEdit(this);
  Text3->setObjectName(QStringLiteral("Text3"));
  // Filled only by showSelected and setAccountingSubject, so it keeps the "code name" form that
  // save takes apart.
  Text3->setReadOnly(true);
  Command5 = Controls::button(this, QStringLiteral("Command5"), QStringLiteral("…"));
  Text4 = new QPlainTextEdit(this);
  Text4->setObjectName(QStringLiteral("Text4"));
  form->addWidget(label("Label1", "发票科目代号"), 0, 0);
  form->addWidget(Text1, 0, 1, 1, 2);
  form->addWidget(label("Label2", "发票科目名称"), 1, 0);
  form->addWidget(Text2, 1, 1, 1, 2);
  form->addWidget(label("Label5", "会计科目"), 2, 0);
  form->addWidget(Text3, 2, 1);
  form->addWidget(Command5, 2, 2);
  form->addWidget(label("Label4", "备    注"), 3, 0, Qt::AlignTop);
  form->addWidget(Text4, 3, 1, 1, 2);
  body->addLayout(form, 2);
  root->addLayout(body, 1);

  auto* buttons = new QHBoxLayout;
  Command1 = Controls::button(this, QStringLiteral("Command1"), kNew);
  Command2 = Controls::button(this, QStringLiteral("Command2"), QStringLiteral("确定"));
  Command3 = Controls::button(this, QStringLiteral("Command3"), QStringLiteral("删除"));
  Command4 = Controls::button(this, QStringLiteral("Command4"), QStringLiteral("退出"));
  buttons->addStretch();
  for (QPushButton* b : {Command1, Command2, Command3, Command4}) buttons->addWidget(b);
  root->addLayout(buttons);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  // Object names count from 1 and the array from 0: panels[1] is StatusBar1_2. Panels 1 and 3 take
  // the spare width for the department and post names.
  for (int i = 0; i < 6; ++i)
    panels[size_t(i)] = Controls::statusPanel(StatusBar1, QStringLiteral("StatusBar1_%1").arg(i + 1), QString(),
                                              i == 1 || i == 3 ? 1 : 0);
  panels[0]->setText(QStringLiteral("部门"));
  panels[2]->setText(QStringLiteral("岗位"));
  root->addWidget(StatusBar1);
  resize(600, 400);

  // a selection moved with the keys shows its mapping as a click does: the boxes always belong
  // to the selected code, which a save rewrites
  connect(List1, &QListWidget::itemClicked, this, [this] { showSelected(); });
  // Clearing the selection reports row -1, which must not load anything. A click on the row that
  // is already current changes no row, so itemClicked is needed as well.
  connect(List1, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0) showSelected();
  });
  Controls::onClicked(this, {{Command1, &FrmSubjectMapping::toggleNew},
                             {Command2, &FrmSubjectMapping::save},
                             {Command3, &FrmSubjectMapping::remove}});
  connect(Command4, &QPushButton::clicked, this, &QWidget::close);
  // The tag makes the subject browser return its choice through setAccountingSubject.
  connect(Command5, &QPushButton::clicked, this,
          [] { Openers::call(Openers::SubjectBrowseOpen, QStringLiteral("会计科目转换")); });
}

void FrmSubjectMapping::load() {
  CenterInMdi(this);
  panels[1]->setText(LoginContext().DeptName + QLatin1Char(' '));
  panels[3]->setText(LoginContext().PostName + QLatin1Char(' '));
  panels[4]->setText(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
  // Set once per load; the panel does not run on as a clock.
  panels[5]->setText(QTime::currentTime().toString(QStringLiteral("HH:mm")));
  科目转换列表();
}

bool FrmSubjectMapping::newMode() const { return Command1->text() == kCancel; }

// An item can be current without being selected, so both are tested. An empty result means that no
// mapping is chosen.
QString FrmSubjectMapping::selectedCode() const {
  const QListWidgetItem* item = List1->currentItem();
  if (!item || !item->isSelected()) return QString();
  return codeOf(item->text());
}

void FrmSubjectMapping::科目转换列表() {
  std::vector<Mapping> rows;
  db::DbError error;
  // Emptied before the read, so after a database error the list is empty rather than out of date.
  List1->clear();
  if (!SubjectMappingStore::list(&rows, &error)) {
    db::showError(error);
    return;
  }
  // selectedCode and remove get the code back from this text, so its form must stay "code name".
  for (const Mapping& m : rows) List1->addItem(m.发票科目代号 + QLatin1Char(' ') + m.发票科目名称);
  // the cleared list has no current row, so this shows the first mapping
  if (List1->count() > 0) List1->setCurrentRow(0);
}

// Goes back to the store because the list text carries neither the accounting subject nor the
// remark.
void FrmSubjectMapping::showSelected() {
  const QString code = selectedCode();
  if (code.isEmpty()) return;
  db::DbError error;
  const std::optional<Mapping> m = SubjectMappingStore::find(code, &error);
  if (error.isSet()) {
    // the boxes must not keep another mapping for this selection
    Text1->clear();
    Text2->clear();
    Text3->clear();
    Text4->clear();
    db::showError(error);
    return;
  }
  if (m) {
    Text1->setText(m->发票科目代号);
    Text2->setText(m->发票科目名称);
    Text3->setText(m->会计科目代号 + QLatin1Char(' ') + m->会计科目名称);
    Text4->setPlainText(m->备注);
  }
  // The code of a stored mapping is not editable, and showing one always ends the entry of a new
  // one.
  Text1->setReadOnly(true);
  Command1->setText(kNew);
}

void FrmSubjectMapping::emptyBoxes() {
  Text1->clear();
  Text2->clear();
  Text3->clear();
  Text4->clear();
  // This reports row -1, which the handler ignores, so the boxes stay empty and the caption keeps
  // its value.
  List1->setCurrentRow(-1);
  List1->clearSelection();
}

void FrmSubjectMapping::toggleNew() {
  if (!newMode()) {
    Command1->setText(kCancel);
    emptyBoxes();
    Text1->setReadOnly(false);
    Text1->setFocus();
  } else {
    // Only the caption changes here. Nothing is selected after emptyBoxes, so a save with filled
    // boxes answers "没有可以修改的科目!" until a row is picked.
    Command1->setText(kNew);
  }
}

// Fills the box only; nothing is stored until save runs.
void FrmSubjectMapping::setAccountingSubject(const QString& code, const QString& name) {
  Text3->setText(code + QLatin1Char(' ') + name);
}

void FrmSubjectMapping::save() {
  const QString code = Text1->text().trimmed();
  if (Text1->text().isEmpty() || code.isEmpty()) return Prompt::info(QStringLiteral("发票科目代号不能为空!"));
  if (Text2->text().trimmed().isEmpty()) return Prompt::info(QStringLiteral("发票科目名称不能为空!"));
  if (Text3->text().trimmed().isEmpty()) return Prompt::info(QStringLiteral("会计科目不能为空!"));
  // A space inside the code would blur the border to the name: in "66 01 差旅费" the code could end
  // after "66" or after "01".
  if (code.contains(QLatin1Char(' '))) return Prompt::info(QStringLiteral("发票科目代号不能包含空格!"));
  Mapping m;
  m.发票科目代号 = code;
  m.发票科目名称 = Text2->text().trimmed();
  m.会计科目代号 = codeOf(Text3->text());
  m.会计科目名称 = nameOf(Text3->text());
  m.备注 = Text4->toPlainText().trimmed();
  db::DbError error;
  if (newMode()) {
    bool found = false;
    // The return value tells whether the query worked, found whether the code is taken; the two
    // lead to different messages.
    if (!SubjectMappingStore::exists(code, &found, &error)) return db::showError(error);
    if (found) return Prompt::info(QStringLiteral("发票科目代号已经存在!"));
    if (!SubjectMappingStore::insert(m, LoginContext().UserCode, &error)) return db::showError(error);
    // The reload selects the first row, and showSelected then sets "新增" and locks Text1. The lines
    // after it undo that so the next mapping can be typed at once; run before the reload, they
    // would have no lasting effect.
    科目转换列表();
    Command1->setText(kCancel);
    emptyBoxes();
    Text1->setReadOnly(false);
    return;
  }
  // The row to update comes from the list selection, not from Text1, so without a selection there
  // is nothing to change.
  const QString selected = selectedCode();
  if (selected.isEmpty()) return Prompt::info(QStringLiteral("没有可以修改的科目!"));
  int changed = 0;
  if (!SubjectMappingStore::update(selected, m, LoginContext().UserCode, &changed, &error)) return db::showError(error);
  // The reload moves the selection to the first mapping, whichever one was edited.
  科目转换列表();
  Command1->setText(kNew);
  // Told after the reload, so the list behind the message is already current.
  if (changed == 0) Prompt::info(QStringLiteral("没有可以修改的科目!"));
}

void FrmSubjectMapping::remove() {
  const QListWidgetItem* item = List1->currentItem();
  if (!item || !item->isSelected()) return Prompt::info(QStringLiteral("没有可以删除的信息!"));
  // Copied now because the reload below deletes the list item.
  const QString text = item->text();
  const QString code = codeOf(text);
  if (Prompt::show(QStringLiteral("是否要删除  发票科目为= ") + text + QStringLiteral("的信息？"),
                   Prompt::Icon::Information, QString(), Prompt::Buttons::YesNo) != Prompt::Answer::Yes)
    return;
  int changed = 0;
  db::DbError error;
  if (!SubjectMappingStore::remove(code, &changed, &error)) return db::showError(error);
  科目转换列表();
  Command1->setText(kNew);
  // The reload has just selected the first mapping. Dropping that selection means a second click
  // on "删除" gets "没有可以删除的信息!" instead of offering the next mapping for deletion.
  emptyBoxes();
  if (changed == 0) return Prompt::info(QStringLiteral("没有可以删除的信息!"));
  Prompt::info(QStringLiteral("删除成功!"));
}
