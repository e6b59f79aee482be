#pragma once
#include <QDialog>
#include <QString>
#include <array>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

// frm会计科目转换, caption "会计科目转换": invoice subjects mapped to accounting subjects
// (票据科目转换). Controls: List1 (mappings, "code name"), Text1 (code, locked except in new mode),
// Text2 (name), Text3 (accounting subject "code name", always locked, filled by the browser),
// Command5 (opens the browser), Text4 (remark), Command1 "新增"/"取消", Command2 "确定",
// Command3 "删除", Command4 "退出", StatusBar1 with six panels.
class FrmSubjectMapping : public QDialog {
  Q_OBJECT

 public:
  explicit FrmSubjectMapping(QWidget* parent = nullptr);

  void load();
  void 科目转换列表();
  // The accounting-subject browser's pick for the tag "会计科目转换".
  void setAccountingSubject(const QString& code, const QString& name);
  bool newMode() const;

  QListWidget* List1 = nullptr;      // "发票科目明细": the mappings
  QLineEdit* Text1 = nullptr;        // "发票科目代号"
  QLineEdit* Text2 = nullptr;        // "发票科目名称"
  QLineEdit* Text3 = nullptr;        // "会计科目", filled by the subject browser
  QPlainTextEdit* Text4 = nullptr;   // "备    注"
  QPushButton* Command1 = nullptr;   // "新增" / "取消"
  QPushButton* Command2 = nullptr;   // "确定"
  QPushButton* Command3 = nullptr;   // "删除"
  QPushButton* Command4 = nullptr;   // "退出"
  QPushButton* Command5 = nullptr;   // "…": opens the subject browser
  QStatusBar* StatusBar1 = nullptr;  // holds panels
  std::array<QLabel*, 6> panels{};   // "部门", department, "岗位", post, date, time

 private:
  void showSelected();
  void toggleNew();
  void save();
  void remove();
  void emptyBoxes();
  QString selectedCode() const;
};
using Frm会计科目转换 = FrmSubjectMapping;
