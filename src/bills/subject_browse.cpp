/*
 * Shows the chart of accounts from 财务科目 as a tree and hands the picked subject to the window that
 * asked for it. load() rebuilds the tree, showNode copies a node's data into the two read-only
 * boxes, and choose sends what the boxes show. The tag has to be set before "选择" is clicked, since
 * it alone picks the receiver. The tree owns the items that added_ points to, so those pointers
 * last only until the next rebuild.
 */
#include "bills/subject_browse.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bills/subject_mapping.h"
#include "common/controls.h"
#include "common/forms.h"
#include "common/layout.h"
#include "common/openers.h"
#include "common/payments_openers.h"

namespace SubjectBrowse {

bool readChart(std::vector<SubjectTree::Row>* rows, db::DbError* error) {
  const db::Dialect d = db::dialect();
  // The dialect supplies the length and ordering expressions. Length comes first, so "2001" sorts
  // before "100101" and a parent with a shorter code precedes its children.
  db::Query q(QStringLiteral("SELECT 科目代号, 科目名称, 上级科目代号 FROM 财务科目 ORDER BY %1, %2")
                  .arg(d.length(QStringLiteral("科目代号")), d.binaryOrder(QStringLiteral("科目代号"))));
  if (!q.exec()) {
    if (error) *error = q.error();
    return false;
  }
  // Cleared only once the query has succeeded; on failure the caller's rows stay as they were.
  rows->clear();
  while (q.next()) rows->push_back({q.text(0), q.text(1), q.text(2)});
  return true;
}

}  // namespace SubjectBrowse

namespace {
constexpr int kCodeRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;
constexpr int kKeyRole = Qt::UserRole + 2;
// Holds the parent's code.
constexpr int kTagRole = Qt::UserRole + 3;
}  // namespace

FrmSubjectBrowse::FrmSubjectBrowse(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frm会计科目浏览"));
  setWindowTitle(QStringLiteral("会计科目浏览"));
  auto* root = new QVBoxLayout(this);
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName(QStringLiteral("TreeView1"));
  TreeView1->setHeaderHidden(true);
  TreeView1->setColumnCount(1);
  root->addWidget(TreeView1, 1);
  const char* const labels[] = {"代码", "名称"};
  for (int i = 0; i < 2; ++i) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QString::fromUtf8(labels[i]), this);
    label->setObjectName(QStringLiteral("Label1_%1").arg(i));
    Text1[i] = new QLineEdit(this);
    Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
    Text1[i]->setReadOnly(true);
    row->addWidget(label);
    row->addWidget(Text1[i], 1);
    root->addLayout(row);
  }
  auto* buttons = new QHBoxLayout;
  Command1 = Controls::button(this, QStringLiteral("Command1"), QStringLiteral("选择"));
  Controls::makeDefault(Command1);  // Enter in the tree picks
  Command2 = Controls::button(this, QStringLiteral("Command2"), QStringLiteral("取消"));
  buttons->addStretch();
  buttons->addWidget(Command1);
  buttons->addWidget(Command2);
  root->addLayout(buttons);
  resize(380, 480);

  connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { showNode(item); });
  // Expanding a branch puts its subject into the boxes even when another node is current, and "选择"
  // then takes that subject.
  connect(TreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { showNode(item); });
  connect(Command1, &QPushButton::clicked, this, &FrmSubjectBrowse::choose);
  connect(Command2, &QPushButton::clicked, this, &QWidget::close);
}

void FrmSubjectBrowse::load() {
  CenterInMdi(this);
  会计科目树加载();
  // Empty after a failed read or with an empty table; the boxes are then cleared so that no
  // subject from an earlier showing remains. setCurrentItem does not emit itemClicked, hence the
  // direct call of showNode.
  if (!added_.empty()) {
    TreeView1->setCurrentItem(added_.front());
    showNode(added_.front());
  } else {
    Text1[0]->clear();
    Text1[1]->clear();
  }
}

void FrmSubjectBrowse::会计科目树加载() {
  TreeView1->clear();
  // Clearing the tree deleted these items, so the pointers go at once, before the early return
  // below.
  added_.clear();
  std::vector<SubjectTree::Row> rows;
  db::DbError error;
  if (!SubjectBrowse::readChart(&rows, &error)) {
    db::showError(error);
    return;
  }
  added_ =
      SubjectTree::addTo(TreeView1, SubjectTree::build(rows), [](QTreeWidgetItem* item, const SubjectTree::Row& r) {
        item->setData(0, kCodeRole, r.code);
        item->setData(0, kNameRole, r.name);
        item->setData(0, kKeyRole, QStringLiteral("$") + r.code);
        item->setData(0, kTagRole, r.parent);
      });
  TreeView1->collapseAll();
}

// Searches added_ from the front, "1001" as "$1001"; the prefix must match the one set in 会计科目树加载.
QTreeWidgetItem* FrmSubjectBrowse::node(const QString& code) const {
  const QString key = QStringLiteral("$") + code;
  for (QTreeWidgetItem* item : added_)
    if (item->data(0, kKeyRole).toString() == key) return item;
  return nullptr;
}

void FrmSubjectBrowse::showNode(QTreeWidgetItem* item) {
  // The current item is only tested for presence; the subject shown is the argument's.
  if (!item || !TreeView1->currentItem()) return;
  Text1[0]->setText(item->data(0, kCodeRole).toString());
  Text1[1]->setText(item->data(0, kNameRole).toString());
}

void FrmSubjectBrowse::choose() {
  // With nothing current the dialog stays open and hands nothing back.
  if (!TreeView1->currentItem()) return;
  const QString code = Text1[0]->text(), name = Text1[1]->text();
  if (tag_ == QStringLiteral("合同付款")) {
    Openers::call(Openers::SubjectBrowseHandback合同付款, code, name);
  } else if (tag_ == QStringLiteral("会计科目转换")) {
    // If no mapping window is found the choice is dropped, and this dialog still closes.
    if (FrmSubjectMapping* mapping = Forms::find<FrmSubjectMapping>()) mapping->setAccountingSubject(code, name);
  }
  close();
}
