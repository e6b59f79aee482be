/*
 * Shows budget subjects as a tree and hands the code and name of the picked one to the caller's
 * function. The opener calls fill, which keeps the request in widget tags and text boxes; the
 * first show then reads those tags as the filter, loads the tree and selects the current subject.
 * A click copies the item into the two boxes, and choosing hands back what the boxes hold. fill
 * must therefore run before the dialog is shown.
 */
#include "payments/budget_subject_picker.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "common/controls.h"
#include "common/layout.h"
#include "core/code_name.h"
#include "payments/budget_subject_tree.h"
#include "platform/prompt.h"
#include "shell/work_window.h"

namespace {
// Each item keeps its node key under this role, so the current subject can be found without
// parsing the item's label.
constexpr int kKeyRole = Qt::UserRole;
}

FrmBudgetSubjectPicker::FrmBudgetSubjectPicker(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm财务科目浏览"));
  setWindowTitle(QStringLiteral("财务科目浏览"));
  Controls::setTag(this, QString());
  auto* grid = new QGridLayout(this);
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  Controls::setTag(TreeView1, QString());
  grid->addWidget(TreeView1, 0, 0, 1, 4);
  const QStringList labels{QStringLiteral("代码"), QStringLiteral("名称")};
  for (int i = 0; i < 2; ++i) {
    Label1[i] = new QLabel(labels[i], this);
    Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
    Text1[i] = new QLineEdit(this);
    Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
    grid->addWidget(Label1[i], 1, i * 2);
    grid->addWidget(Text1[i], 1, i * 2 + 1);
  }
  Command1 = Controls::button(this, QStringLiteral("Command1"), QStringLiteral("选择"));
  Controls::makeDefault(Command1);  // Enter in the tree picks
  Command2 = Controls::button(this, QStringLiteral("Command2"), QStringLiteral("退出"));
  Controls::setTag(Command2, QStringLiteral("yusuan"));
  grid->addWidget(Command1, 2, 2);
  grid->addWidget(Command2, 2, 3);
  resize(420, 480);
  CenterInMdi(this);

  connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { nodeClicked(item); });
  connect(Command1, &QPushButton::clicked, this, [this] { choose(); });
  connect(Command2, &QPushButton::clicked, this, &QDialog::reject);
}

// The tags are the input of 预算科目树加载: department code on the dialog, reimbursement type on the
// first box, category on the second. The tag on Command1 lets showEvent select the current
// subject.
void FrmBudgetSubjectPicker::fill(const Openers::BudgetSubjectPickRequest& r) {
  Controls::setTag(this, r.deptCode);
  Controls::setTag(TreeView1, QString());
  Text1[0]->setText(r.code);
  Controls::setTag(Text1[0], r.reimbursementType);
  Text1[1]->setText(r.name);
  Controls::setTag(Text1[1], r.category);
  Controls::setTag(Command1, QStringLiteral("合同付款"));
  currentCode_ = r.code;
  handBack_ = r.handBack;
}

void FrmBudgetSubjectPicker::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog can be shown more than once, for example after being hidden. Loading again would
  // clear the tree and lose the user's selection.
  if (shown_) return;
  shown_ = true;
  预算科目树加载();
  if (Controls::tag(Command1) == QStringLiteral("合同付款") && Controls::tag(TreeView1).isEmpty() &&
      !currentCode_.isEmpty()) {
    const QString key = BudgetSubjects::nodeKey(currentCode_);
    // The iterator also visits children, so a nested subject is found. Selecting it in code does
    // not emit itemClicked, so the boxes keep the request's code and name. If no key matches,
    // nothing is selected here.
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it) {
      if ((*it)->data(0, kKeyRole).toString() != key) continue;
      TreeView1->setCurrentItem(*it);
      TreeView1->scrollToItem(*it);
      break;
    }
  }
}

void FrmBudgetSubjectPicker::预算科目树加载() {
  // Cleared first, so a failed or empty load leaves an empty tree and not the former one.
  TreeView1->clear();
  // A clock that has been set replaces the current time, which lets the listing be run for a
  // chosen moment.
  BudgetSubjects::Filter f{Controls::tag(this), Controls::tag(Text1[0]), Controls::tag(Text1[1]),
                           clock ? clock() : QDateTime::currentDateTime()};
  db::DbError e;
  const auto listed = BudgetSubjects::listed(f, &e);
  if (!listed) {
    db::showError(e);
    return;
  }
  if (listed->empty()) return;
  const auto chart = BudgetSubjects::chart(&e);
  if (!chart) {
    db::showError(e);
    return;
  }
  const SubjectTree::Forest forest = BudgetSubjects::预算科目树加载(*listed, *chart);
  const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
  SubjectTree::addTo(TreeView1, forest, [&icon](QTreeWidgetItem* item, const SubjectTree::Row& row) {
    item->setData(0, kKeyRole, BudgetSubjects::nodeKey(row.code));
    item->setIcon(0, icon);
  });
}

void FrmBudgetSubjectPicker::nodeClicked(QTreeWidgetItem* item) {
  if (!item) return;
  // An item with children is a group and cannot be picked; the empty code box makes choose() do
  // nothing.
  if (item->childCount() > 0) {
    Text1[0]->clear();
    Text1[1]->clear();
    return;
  }
  const QString text = item->text(0);
  Text1[0]->setText(codeOf(text));
  Text1[1]->setText(nameOf(text));
}

void FrmBudgetSubjectPicker::choose() {
  // Boxes filled from the request are not enough: without a current item in the tree nothing is
  // handed back and the dialog stays open.
  if (!TreeView1->currentItem()) return;
  // an empty code box (a parent was clicked) never wipes the payment's subject
  if (Text1[0]->text().isEmpty()) return;
  // The caller receives the values before the dialog closes, and gets no call when the user leaves
  // with Command2.
  if (handBack_) handBack_(Text1[0]->text(), Text1[1]->text());
  accept();
}

void openBudgetSubjectPicker(const Openers::BudgetSubjectPickRequest& request) {
  if (request.category.isEmpty()) {
    Prompt::show(QStringLiteral("请选择预算项目"));
    return;
  }
  // The picker lives in this function's frame, so it is destroyed on return and the callback must
  // not keep a pointer to it.
  FrmBudgetSubjectPicker picker(request.parent);
  picker.fill(request);
  WorkWindow::run(&picker, {});
}
