#include "shell/login_window.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/controls.h"
#include "db/connection.h"
#include "platform/prompt.h"
#include "platform/settings_store.h"
#include "shell/app_control.h"
#include "shell/login_context.h"
#include "shell/main_window.h"

namespace {
const QString kSwitch = QStringLiteral("切换");

// Posts held (g) with the post (p), its department (d), their categories (pc, dc) and the
// employee (e): what a login reads.
const QString kPostsHeld = QStringLiteral(
    "FROM 岗位员工new g "
    "INNER JOIN 岗位信息new p ON g.岗位代号 = p.岗位代号 "
    "INNER JOIN 职能部门new d ON p.职能部门代号 = d.职能部门编号 "
    "INNER JOIN 岗位类别 pc ON p.岗位类别代号 = pc.岗位类别编号 "
    "INNER JOIN 职能部门类别 dc ON d.职能部门类别代号 = dc.部门类别代号 "
    "INNER JOIN 员工档案 e ON g.员工代号 = e.工号 ");

// The login finishes closing itself once the main window is up; it only has to be out of sight
// before the reminder and any box of the main window's load appear.
std::function<void()> outOfSight(FrmLogin* login) {
  return [w = QPointer<FrmLogin>(login)] {
    if (w && w->isVisible()) w->hide();
  };
}
}  // namespace

FrmLogin::FrmLogin(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Tessaly系统"));
  setObjectName(QStringLiteral("frmLogin"));
  setStyleSheet(
      QStringLiteral("FrmLogin { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #dfe9f5, stop:1 #9fb8d8); }"
                     "QLineEdit { lineedit-password-character: 42; }"));

  auto* title = new QLabel(QStringLiteral("Tessaly系统"), this);
  QFont f = title->font();
  f.setPointSize(16);
  f.setBold(true);
  title->setFont(f);
  TxtUser = Controls::named<QLineEdit>(this, QStringLiteral("TxtUser"));
  txtPassword = Controls::named<QLineEdit>(this, QStringLiteral("txtPassword"));
  txtPassword->setEchoMode(QLineEdit::Password);
  TxtUser->setMinimumWidth(230);
  txtPassword->setMinimumWidth(230);
  cmdOK = Controls::button(this, QStringLiteral("cmdOK"), QStringLiteral("确定"));
  // Enter in the password box confirms, in the user box it moves on (see eventFilter)
  Controls::makeDefault(cmdOK);
  cmdCancel = Controls::button(this, QStringLiteral("cmdCancel"), QStringLiteral("取消"));
  Label1 = Controls::named<QLabel>(this, QStringLiteral("Label1"));
  Label2 = Controls::named<QLabel>(this, QStringLiteral("Label2"), QStringLiteral("请您选择要登录的岗位"));
  Label2->hide();
  List1 = Controls::named<QListWidget>(this, QStringLiteral("List1"));
  List1->hide();

  auto* form = new QGridLayout;
  form->addWidget(new QLabel(QStringLiteral("用户名"), this), 0, 0);
  form->addWidget(TxtUser, 0, 1);
  form->addWidget(new QLabel(QStringLiteral("密  码"), this), 1, 0);
  form->addWidget(txtPassword, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* top = new QHBoxLayout;
  top->addWidget(title);
  top->addStretch();
  top->addWidget(Label1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->addWidget(Label2);
  layout->addWidget(List1, 1);
  // the dialog grows when the post list appears
  layout->setSizeConstraint(QLayout::SetFixedSize);

  TxtUser->installEventFilter(this);
  txtPassword->installEventFilter(this);
  Controls::onClicked(this, {{cmdOK, &FrmLogin::cmdOK_Click}, {cmdCancel, &FrmLogin::cmdCancel_Click}});
  connect(List1, &QListWidget::itemDoubleClicked, this, &FrmLogin::List1_DblClick);
}

// The launcher's values are outside input: they count only when all ten name what the database
// holds, for an employee still employed who currently holds that post in that department. The
// super-user never comes this way.
std::optional<QStringList> FrmLogin::verifiedLaunch(const QStringList& ten) {
  if (ten.size() != 10 || ten[0].isEmpty() || isSuperUserCode(ten[0])) return QStringList();
  db::Query q(QStringLiteral("SELECT e.工号, e.姓名, d.职能部门编号, d.职能部门名称, p.岗位代号, p.岗位名称, "
                             "dc.部门类别代号, dc.部门类别名称, pc.岗位类别编号, pc.岗位类别名称 ") +
              kPostsHeld +
              QStringLiteral("WHERE g.员工代号 = ? AND e.姓名 = ? AND d.职能部门编号 = ? AND d.职能部门名称 = ? "
                             "AND p.岗位代号 = ? AND p.岗位名称 = ? AND dc.部门类别代号 = ? AND dc.部门类别名称 = ? "
                             "AND pc.岗位类别编号 = ? AND pc.岗位类别名称 = ? "
                             "AND e.离职日期 IS NULL AND g.离岗日期 IS NULL"));
  for (const QString& v : ten) q.bind(v);
  if (!q.exec()) {
    db::showError(q.error());
    return std::nullopt;
  }
  if (!q.next()) return QStringList();
  QStringList stored;
  for (int i = 0; i < 10; ++i) stored << q.text(i);
  // an engine that ignores trailing blanks may have matched the code with one
  if (isSuperUserCode(stored[0])) return QStringList();
  return stored;
}

QString FrmLogin::launchArgument(const QStringList& arguments) {
  return arguments.size() == 1 ? arguments.front() : QString();
}

bool FrmLogin::load(const QString& commandLine) {
  // only a launch that checks out is one: logout and 其它模块 address the launcher by it
  LaunchCommandLine().clear();
  if (!commandLine.isEmpty()) {
    const QStringList pieces = commandLine.split(QLatin1Char(','));
    // the launcher sends exactly ten values; anything else is no launch
    if (pieces.size() == 10 && ConnectDatabase()) {
      const std::optional<QStringList> stored = verifiedLaunch(pieces);
      if (stored && !stored->isEmpty()) {
        LaunchCommandLine() = commandLine;
        LoginContext().setTen(*stored);
        showMainWindow(outOfSight(this));
        close();
        return false;
      }
    }
  }
  Label1->setText(QStringLiteral("V%1.%2版").arg(PACTORA_VERSION_MAJOR).arg(PACTORA_VERSION_MINOR));
  return true;
}

void FrmLogin::cmdOK_Click() {
  const QString user = TxtUser->text();
  const QString password = txtPassword->text();
  if (user.isEmpty()) {
    Prompt::show(QStringLiteral("用户名不能为空!"), Prompt::Icon::Information);
    return;
  }
  if (password.isEmpty()) {
    Prompt::show(QStringLiteral("密码不能为空!"), Prompt::Icon::Information);
    return;
  }
  LoginContext().clearTen();
  if (!ConnectDatabase()) {
    endProgram();
    return;
  }

  const QString superName = SettingsStore::value(QStringLiteral("SuperUser"), QStringLiteral("Name"));
  const QString superHash = SettingsStore::value(QStringLiteral("SuperUser"), QStringLiteral("PasswordHash"));
  if (!superName.isEmpty() && !superHash.isEmpty() && user == superName && PasswordHash::matches(password, superHash)) {
    LoginContext().UserCode = kSuperUserCode;
    finishLogin();
    return;
  }

  // the super-user's code is no employee's, whatever the employee table holds: it comes only
  // through the super-user setting above, as at the launch
  const auto refused = [] {
    Prompt::show(QStringLiteral("用户名或密码不正确,请重新输入!"), Prompt::Icon::Information);
  };
  if (isSuperUserCode(user)) return refused();
  db::Query check(QStringLiteral("SELECT 工号 FROM 员工档案 WHERE 工号 = ? AND 帐号密码 = ?"));
  check.bind(user).bind(password.trimmed());
  if (!check.exec()) {
    db::showError(check.error());
    return;
  }
  if (!check.next() || isSuperUserCode(check.text(0))) return refused();

  db::Query posts(QStringLiteral("SELECT e.姓名, d.职能部门编号, d.职能部门名称, p.岗位代号, p.岗位名称, "
                                 "dc.部门类别代号, dc.部门类别名称, pc.岗位类别编号, pc.岗位类别名称, g.主要岗位 ") +
                  kPostsHeld + QStringLiteral("WHERE g.员工代号 = ? AND e.离职日期 IS NULL AND g.离岗日期 IS NULL"));
  posts.bind(user);
  if (!posts.exec()) {
    db::showError(posts.error());
    return;
  }
  List1->clear();
  entries_.clear();
  while (posts.next()) {
    const QVariant main = posts.value(9);
    const bool isMain = !main.isNull() && main.toInt() != 0;
    List1->addItem(posts.text(2) + QLatin1Char(' ') + posts.text(4) + QLatin1Char('(') +
                   (isMain ? QStringLiteral("主要") : QStringLiteral("兼职")) + QLatin1Char(')'));
    entries_.push_back({user, posts.text(0), posts.text(1), posts.text(2), posts.text(3), posts.text(4), posts.text(5),
                        posts.text(6), posts.text(7), posts.text(8)});
  }
  if (entries_.empty()) {
    Prompt::show(QStringLiteral("对不起，您没有岗位，请选择系统管理员"));
    return;
  }
  if (entries_.size() == 1) {
    List1->setCurrentRow(0);
    takePost(0);
    return;
  }
  Label2->show();
  List1->show();
}

void FrmLogin::List1_DblClick() {
  const int row = List1->currentRow();
  if (row < 0 || row >= int(entries_.size())) return;  // nothing chosen: nothing to take
  takePost(row);
}

void FrmLogin::takePost(int index) {
  QStringList ten;
  for (const QString& v : entries_[size_t(index)]) ten << v.trimmed();
  LoginContext().setTen(ten);
  finishLogin();
}

void FrmLogin::prepareSwitch() {
  setTag(kSwitch);
  load(QString());
  Label2->hide();
  List1->hide();
  txtPassword->clear();
}

void FrmLogin::finishLogin() {
  if (tag_ != kSwitch) showMainWindow(outOfSight(this));
  accept();
}

void FrmLogin::cmdCancel_Click() { endProgram(); }

void FrmLogin::endProgram() {
  programEnded_ = true;
  AppControl::endProgram();
}

bool FrmLogin::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (edit && (edit == TxtUser || edit == txtPassword)) {
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        if (edit == txtPassword)
          cmdOK_Click();
        else
          focusNextChild();
        return true;
      }
    } else if (event->type() == QEvent::FocusIn) {
      QTimer::singleShot(0, edit, &QLineEdit::selectAll);
      if (edit == TxtUser) {
        Label2->hide();
        List1->hide();
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}
