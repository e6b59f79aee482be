#pragma once
#include <QDialog>
#include <QStringList>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The first window: the launcher's command line, or employee number, password and post choice.
class FrmLogin : public QDialog {
  Q_OBJECT
 public:
  explicit FrmLogin(QWidget* parent = nullptr);

  // Mode: empty = start-up, "切换" = user switch.
  QString tag() const { return tag_; }
  void setTag(const QString& t) { tag_ = t; }

  // Loading: stores the command line and, when it holds the login values of a current post,
  // logs in without a dialog. Returns true when the dialog must be shown.
  bool load(const QString& commandLine);

  QLineEdit* TxtUser;
  QLineEdit* txtPassword;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;
  QLabel* Label1;
  QLabel* Label2;
  QListWidget* List1;

  // The ten values of each listed post, in the order of the list.
  const std::vector<QStringList>& postEntries() const { return entries_; }

  void cmdOK_Click();
  void cmdCancel_Click();
  void List1_DblClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void takePost(int index);
  void finishLogin();
  static bool commandLineAccepted(const QStringList& ten);

  QString tag_;
  std::vector<QStringList> entries_;
};
using frmLogin = FrmLogin;
