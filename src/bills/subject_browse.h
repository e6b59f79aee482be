#pragma once
#include <QDialog>
#include <QString>
#include <array>
#include <vector>

#include "common/subject_tree.h"
#include "db/connection.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace SubjectBrowse {
// The chart of accounts, shorter codes first, then by code.
bool readChart(std::vector<SubjectTree::Row>* rows, db::DbError* error);
}  // namespace SubjectBrowse

// frm会计科目浏览, caption "会计科目浏览": the chart of accounts as a tree; "选择" takes the shown
// subject. Its tag decides the hand-back: "合同付款" → Openers::SubjectBrowseHandback合同付款,
// "会计科目转换" → the mapping window's Text3; any other tag only closes.
// Controls: TreeView1, Text1_0 (code), Text1_1 (name), Command1 "选择", Command2 "取消".
class FrmSubjectBrowse : public QDialog {
  Q_OBJECT

 public:
  explicit FrmSubjectBrowse(QWidget* parent = nullptr);

  QString tag() const { return tag_; }
  void setTag(const QString& t) { tag_ = t; }

  // Builds the tree (once per showing), selects the first subject and shows it.
  void load();
  void 会计科目树加载();

  QTreeWidget* TreeView1 = nullptr;   // the subjects
  std::array<QLineEdit*, 2> Text1{};  // "代码", "名称" of the chosen subject
  QPushButton* Command1 = nullptr;    // "选择"
  QPushButton* Command2 = nullptr;    // "取消"

  // The node keyed "$" + code, or nullptr.
  QTreeWidgetItem* node(const QString& code) const;

 private:
  void showNode(QTreeWidgetItem* item);
  void choose();

  QString tag_;
  std::vector<QTreeWidgetItem*> added_;  // in the order of adding
};
using Frm会计科目浏览 = FrmSubjectBrowse;
