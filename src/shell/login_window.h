#pragma once
#include <QDialog>
#include <QStringList>
#include <optional>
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

  // Loading: when the command line holds exactly the ten login values of a current post, all
  // of them as the database has them, logs in without a dialog with the database's values and
  // keeps the command line as LaunchCommandLine; otherwise LaunchCommandLine stays empty.
  // Returns true when the dialog must be shown.
  bool load(const QString& commandLine);
  // The user switch (重新登录): mode "切换", loaded without a command line, the post list hidden
  // and the password empty.
  void prepareSwitch();

  // The launcher's command line among the program's arguments (without the program itself):
  // the one argument it passes; empty when there are none or several.
  static QString launchArgument(const QStringList& arguments);

  // This dialog has ended the program (cancel, or a failed connection at a confirmation).
  bool programEnded() const { return programEnded_; }

  QLineEdit* TxtUser;      // the user
  QLineEdit* txtPassword;  // the password
  QPushButton* cmdOK;      // "确定"
  QPushButton* cmdCancel;  // "取消"
  QLabel* Label1;          // the version, "V1.0版"
  QLabel* Label2;          // "请您选择要登录的岗位"
  QListWidget* List1;      // the user's posts, shown under Label2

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
  void endProgram();
  // The ten values as the database has them when they name a current post of an employee who
  // has not left; empty when they do not; nullopt (after the error box) when the check failed.
  static std::optional<QStringList> verifiedLaunch(const QStringList& ten);

  QString tag_;
  bool programEnded_ = false;
  std::vector<QStringList> entries_;
};
using frmLogin = FrmLogin;
