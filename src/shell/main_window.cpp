#include "shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <memory>

#include "common/unknown_saves.h"
#include "common/forms.h"
#include "common/layout.h"
#include "common/openers.h"
#include "common/twips.h"
#include "db/connection.h"
#include "db/own_schema.h"
#include "db/wait_hook.h"
#include "platform/launcher_windows.h"
#include "platform/program_folder.h"
#include "platform/prompt.h"
#include "platform/settings_store.h"
#include "platform/shell_open.h"
#include "platform/wait_cursor.h"
#include "shell/about_window.h"
#include "shell/app_control.h"
#include "shell/launcher_logout.h"
#include "shell/login_context.h"
#include "shell/login_window.h"
#include "shell/mdi_child.h"
#include "shell/oa_handback.h"
#include "shell/work_window.h"

// ---- banner strip ----

namespace {
constexpr int kSliceX = 8850;  // where the repeatable slice of the banner starts
constexpr int kSliceW = 300;
constexpr int kRightEndW = 4000;  // the strip's last part, holding the banner's right end
constexpr int kMaxTiles = 10000;
}  // namespace

std::vector<BannerCopy> bannerCopies(int stripWidthTw, int pictureWidthTw) {
  std::vector<BannerCopy> ops;
  for (int i = 1; i <= kMaxTiles && stripWidthTw - kRightEndW > i * kSliceW + kSliceX; ++i)
    ops.push_back({kSliceX, kSliceW, i * kSliceW + kSliceX, kSliceW});
  ops.push_back({kSliceX, pictureWidthTw - kSliceX, stripWidthTw - kRightEndW, kRightEndW});
  return ops;
}

QImage bannerPicture() {
  const int w = twips::toPx(kBannerPictureWidthTw), h = twips::toPx(kBannerPictureHeightTw);
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  // the background varies only from top to bottom, so the repeated slice and the squeezed right
  // end join without a seam
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(0x2b, 0x57, 0x97));
  g.setColorAt(0.55, QColor(0x1d, 0x3f, 0x72));
  g.setColorAt(1, QColor(0x12, 0x2a, 0x4f));
  p.fillRect(img.rect(), g);
  p.setPen(QColor(0x6f, 0x9c, 0xd8));
  p.drawLine(0, h - 3, w, h - 3);

  // a left emblem: three overlapping rounded squares
  p.setRenderHint(QPainter::Antialiasing);
  const QColor emblem[] = {QColor(0xf2, 0xa9, 0x3b), QColor(0x5c, 0xb8, 0x5c), QColor(0xe8, 0xee, 0xf7)};
  for (int i = 0; i < 3; ++i) {
    p.setPen(Qt::NoPen);
    p.setBrush(emblem[i]);
    p.drawRoundedRect(QRectF(14 + i * 9, 10 + i * 4, 22, 22), 4, 4);
  }
  QFont big = QApplication::font();
  big.setPixelSize(26);
  big.setBold(true);
  p.setFont(big);
  p.setPen(Qt::white);
  p.drawText(QRectF(70, 0, 200, h - 4), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Pactora"));
  QFont small = QApplication::font();
  small.setPixelSize(14);
  p.setFont(small);
  p.setPen(QColor(0xc9, 0xd8, 0xee));
  p.drawText(QRectF(200, 0, 300, h - 4), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tessaly系统2011版"));

  // the right end: a fan of thin arcs, which may be squeezed
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 6; ++i) {
    p.setPen(QPen(QColor(0x9f, 0xc0, 0xe8, 40 + i * 25), 1.5));
    p.drawEllipse(QPointF(w - 60, h + 10), 40.0 + i * 22, 40.0 + i * 12);
  }
  p.end();
  return img;
}

BannerStrip::BannerStrip(QWidget* parent) : QWidget(parent), picture_(bannerPicture()) {
  setFixedHeight(picture_.height());
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void BannerStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  redraw();
}

void BannerStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.drawPixmap(0, 0, drawn_);
}

void BannerStrip::redraw() {
  drawn_ = QPixmap(size());
  drawn_.fill(palette().window().color());
  QPainter p(&drawn_);
  p.drawImage(0, 0, picture_);
  // the copies are laid out in twips; picture and strip are in pixels
  const double px = 1.0 / twips::kPerPixel;
  for (const BannerCopy& c : bannerCopies(twips::fromPx(width()), twips::fromPx(picture_.width()))) {
    const QRectF target(c.dstX * px, 0, c.dstWidth * px, height());
    const QRectF source(c.srcX * px, 0, c.srcWidth * px, picture_.height());
    p.drawImage(target, picture_, source);
  }
  update();
}

// ---- main window ----

namespace {
// The client area with the banner strip above it: the strip takes the top of the area, so
// child windows, their centring and the background picture all begin below it.
class ClientArea : public QMdiArea {
 public:
  explicit ClientArea(QWidget* parent) : QMdiArea(parent), banner_(new BannerStrip(this)) {
    banner_->setObjectName(QStringLiteral("Picture1"));
    setViewportMargins(0, banner_->height(), 0, 0);
  }
  BannerStrip* banner() const { return banner_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QMdiArea::resizeEvent(event);
    const QRect r = contentsRect();
    banner_->setGeometry(r.left(), r.top(), r.width(), banner_->height());
  }

 private:
  BannerStrip* banner_;
};

// The contact address is a setting: only a web address is handed to the browser.
bool isWebAddress(const QUrl& url) {
  return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
         !url.host().isEmpty();
}
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MDIForm1"));
  setWindowTitle(QStringLiteral("Pactora"));

  auto* client = new ClientArea(this);
  mdi_ = client;
  mdi_->setObjectName(QStringLiteral("mdiArea"));
  // a closed window gives the work area back to the one the user came from
  mdi_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  setCentralWidget(mdi_);
  Picture1 = client->banner();
  plainBackground_ = mdi_->background();
  mdi_->viewport()->installEventFilter(this);

  QMenu* pactora = addParent(QStringLiteral("PactoraC"), QStringLiteral("Pactora"));
  connect(addEntry(pactora, QStringLiteral("合同信息"), QStringLiteral("合同信息")), &QAction::triggered, this,
          &MainWindow::合同信息_Click);
  QMenu* stats = addParent(QStringLiteral("统计"), QStringLiteral("统计"));
  connect(addEntry(stats, QStringLiteral("合同收付款统计"), QStringLiteral("合同收付款统计")), &QAction::triggered,
          this, &MainWindow::合同收付款统计_Click);
  connect(addEntry(stats, QStringLiteral("合同到期提醒"), QStringLiteral("合同到期提醒")), &QAction::triggered, this,
          &MainWindow::合同到期提醒_Click);
  connect(addEntry(stats, QStringLiteral("合同汇总统计"), QStringLiteral("合同汇总统计")), &QAction::triggered, this,
          &MainWindow::合同汇总统计_Click);
  connect(addEntry(nullptr, QStringLiteral("其它模块"), QStringLiteral("其它模块")), &QAction::triggered, this,
          &MainWindow::其它模块);
  QMenu* quit = addParent(QStringLiteral("退出系统"), QStringLiteral("退出系统"));
  connect(addEntry(quit, QStringLiteral("退出"), QStringLiteral("退出")), &QAction::triggered, this,
          &MainWindow::退出_Click);
  connect(addEntry(quit, QStringLiteral("注销"), QStringLiteral("注销")), &QAction::triggered, this, &MainWindow::注销);
  QMenu* about = addParent(QStringLiteral("关于"), QStringLiteral("关于"));
  connect(addEntry(about, QStringLiteral("关于软件"), QStringLiteral("关于软件")), &QAction::triggered, this,
          &MainWindow::关于软件_Click);
  connect(addEntry(about, QStringLiteral("联系我们"), QStringLiteral("联系我们")), &QAction::triggered, this,
          &MainWindow::联系我们_Click);

  resize(1100, 720);
}

QMenu* MainWindow::addParent(const QString& name, const QString& caption) {
  QMenu* m = menuBar()->addMenu(caption);
  m->setObjectName(name);
  m->menuAction()->setObjectName(name);
  entries_.push_back(m->menuAction());
  return m;
}

QAction* MainWindow::addEntry(QMenu* menu, const QString& name, const QString& caption) {
  QAction* a = menu ? menu->addAction(caption) : menuBar()->addAction(caption);
  a->setObjectName(name);
  entries_.push_back(a);
  return a;
}

QAction* MainWindow::entry(const QString& name) const {
  for (QAction* a : entries_)
    if (a->objectName() == name) return a;
  return nullptr;
}

void MainWindow::enableAllEntries() {
  for (QAction* a : entries_) a->setEnabled(true);
}

void MainWindow::load(const std::function<void()>& openerOutOfSight) {
  if (!LoginContext().isSuperUser()) 权限设置();
  checkOwnObjects();
  行政合同审批同步();
  if (openerOutOfSight) openerOutOfSight();
  reminderAtLoad();
}

void MainWindow::权限设置() {
  // logout, return to the launcher, quitting and the About menu stay usable for every post;
  // they are set enabled (not just left) so that a user switch starts from the same state
  static const QStringList always = {QStringLiteral("注销"), QStringLiteral("关于"), QStringLiteral("退出"),
                                     QStringLiteral("其它模块")};
  for (QAction* a : entries_) a->setEnabled(always.contains(a->objectName()) || a->text() == QLatin1String("-"));

  // deny rows first, so that an entry any group enables ends enabled; a Null right denies
  db::Query q(
      QStringLiteral("SELECT DISTINCT g.FormName, COALESCE(g.Popedom, 0) AS granted "
                     "FROM 岗位权限设置 r INNER JOIN GroupPrivilege g ON r.组代号 = g.GroupID "
                     "WHERE r.授权 = 1 AND r.岗位代号 = ? "
                     "ORDER BY granted"));
  q.bind(LoginContext().PostCode);
  if (!q.exec()) {
    db::showError(q.error());
    return;
  }
  while (q.next()) {
    if (QAction* a = entry(q.text(0))) a->setEnabled(q.value(1).toInt() != 0);
  }
}

void MainWindow::checkOwnObjects() {
  // said once a login: what the database lacks, and the command that adds it
  db::DbError e;
  const std::optional<QStringList> missing = db::missingOwnObjects(&e);
  db::rememberMissingOwnObjects(missing.value_or(QStringList()));
  // a save writes its key only where the table is known to be there
  db::useSaveKeys(missing && !missing->contains(QStringLiteral("合同保存标记")));
  if (!missing) {
    db::showError(e);
    return;
  }
  if (!db::ownObjectMissing(QStringLiteral("合同保存标记"))) {
    // what this desk could not confirm last time is looked for before old keys go
    UnknownSaves::settleAtLogin(LoginContext().UserCode);
    if (!db::purgeSaveKeys(&e)) db::showError(e);
  }
  if (!missing->isEmpty())
    Prompt::show(db::missingOwnObjectsMessage(*missing), Prompt::Icon::Information, QStringLiteral("提示"));
}

void MainWindow::行政合同审批同步() {
  // its lock table is not there: the message at login said so
  if (db::ownObjectMissing(QStringLiteral("合同同步锁"))) return;
  OaHandback::行政合同审批同步();
}

bool MainWindow::closeChildWindows() {
  while (true) {
    QMdiSubWindow* next = mdi_->activeSubWindow();
    if (!next || !next->isVisible()) {
      next = nullptr;
      for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (sub->isVisible()) {
          next = sub;
          break;
        }
    }
    if (!next) break;
    // a window that keeps itself open (the user would lose something) ends the logout
    if (!next->close()) return false;
  }
  // the closed windows go now, so that nothing finds one of them half gone
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return true;
}

void MainWindow::注销() {
  // a save still waiting for the database ends first: its window must not go from under it
  if (db::waiting()) {
    db::afterWaits([main = QPointer<MainWindow>(this)] {
      if (main) main->注销();
    });
    return;
  }
  if (!closeChildWindows()) return;
  if (!LaunchCommandLine().isEmpty()) {
    QString why;
    if (!LauncherLogout::writeFile(&why)) {
      Prompt::show(why);
      return;
    }
    LauncherWindows::activate(LauncherLogout::kLogoutWindow);
    return;
  }
  // kept until the answer is read (exec would delete a dialog that deletes itself on close)
  const std::unique_ptr<FrmLogin> login(new FrmLogin(this));
  login->prepareSwitch();
  if (login->exec() != QDialog::Accepted) {
    // closed or Esc count as cancelling, which ends the program (unless the dialog already has)
    if (!login->programEnded()) AppControl::endProgram();
    return;
  }
  if (LoginContext().isSuperUser())
    enableAllEntries();
  else
    权限设置();
}

void MainWindow::其它模块() {
  if (!LaunchCommandLine().isEmpty()) {
    LauncherWindows::activate(LauncherLogout::kLauncherWindow);
    return;
  }
  Prompt::show(QStringLiteral("对不起，您不属于多模块系统。"));
}

void MainWindow::reminderAtLoad() {
  db::Query q(QStringLiteral("SELECT 启用提醒 FROM 合同提醒设置 WHERE 类型 = ? AND 部门代号 = ? AND 岗位代号 = ?"));
  q.bind(QStringLiteral("普通合同")).bind(LoginContext().DeptCode).bind(LoginContext().PostCode);
  if (!q.exec()) {
    db::showError(q.error());
    return;
  }
  bool show = true;  // a post without a setting gets the reminder
  if (q.next()) {
    const QVariant flag = q.value(0);
    show = !flag.isNull() && flag.toInt() != 0;
  }
  if (show) Openers::call(Openers::ExpiryReminderOpen);
}

void MainWindow::合同信息_Click() {
  WaitCursor wait;
  Openers::call(Openers::ContractListOpen);
}

void MainWindow::合同收付款统计_Click() {
  WaitCursor wait;
  Openers::call(Openers::StatisticsOpen, QStringLiteral("合同收付款统计"));
}

void MainWindow::合同到期提醒_Click() {
  WaitCursor wait;
  Openers::call(Openers::ExpiryReminderOpen);
}

void MainWindow::合同汇总统计_Click() {
  WaitCursor wait;
  Openers::call(Openers::StatisticsOpen, QStringLiteral("合同汇总统计"));
}

void MainWindow::退出_Click() { AppControl::endProgram(); }

void MainWindow::关于软件_Click() {
  // it centres itself when it loads; shown again, it stays where the user put it
  bool loading = false;
  FrmAbout* about = WorkWindow::get<FrmAbout>(&loading, this);
  WorkWindow::showInFront(about);
  // once shown, when its frame is known
  if (loading) CenterInMdi(about, mdi_);
}

void MainWindow::联系我们_Click() {
  const QString text = SettingsStore::value(QStringLiteral("About"), QStringLiteral("ContactUrl")).trimmed();
  const QUrl url(text, QUrl::StrictMode);
  if (text.isEmpty()) {
    Prompt::show(QStringLiteral("没有设置联系网址（设置项 About/ContactUrl），请与系统管理员联系。"),
                 Prompt::Icon::Information);
  } else if (!isWebAddress(url)) {
    // only a web address is opened: anything else could start a program
    Prompt::show(QStringLiteral("联系网址设置不正确（设置项 About/ContactUrl）：") + text, Prompt::Icon::Information);
  } else if (!Shell::openUrl(url.toString(QUrl::FullyEncoded))) {
    Prompt::show(QStringLiteral("无法打开网址：") + url.toString(), Prompt::Icon::Information);
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  AppControl::endProgram();
}

bool MainWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    // The focus comes back to the last focus widget, and when that was hidden meanwhile (a panel
    // closed while a modal window or another program had the activation), to the first widget of
    // the whole focus chain, which may be in another child window: the area would switch to it.
    // The child window the user was in keeps the focus.
    const QWidget* last = focusWidget();
    QMdiSubWindow* sub = mdi_->currentSubWindow();
    if (last && !last->isVisible() && sub && sub->widget()) {
      QWidget* inside = sub->widget();
      QWidget* target = inside;
      // the chain runs through the whole main window and back
      for (QWidget* w = inside->nextInFocusChain(); w && w != inside; w = w->nextInFocusChain())
        if (inside->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
          target = w;
          break;
        }
      target->setFocus(Qt::ActiveWindowFocusReason);
    }
  }
  return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mdi_->viewport() && event->type() == QEvent::Resize) updateBackground();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::updateBackground() {
  mdi_->setBackground(plainBackground_);
  const QSize size = mdi_->viewport()->size();
  if (isMinimized() || size.isEmpty()) return;
  // kept once read; a missing or unreadable file leaves the client area plain, without a word
  if (background_.isNull()) background_.load(ProgramFolder::file(QStringLiteral("MDI.BMP")));
  if (background_.isNull()) return;
  mdi_->setBackground(
      QBrush(QPixmap::fromImage(background_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
}

MainWindow* showMainWindow(const std::function<void()>& openerOutOfSight) {
  const bool created = Forms::find<MainWindow>() == nullptr;
  MainWindow* w = Forms::get<MainWindow>();
  w->show();
  if (created) w->load(openerOutOfSight);
  w->raise();
  w->activateWindow();
  return w;
}

MainWindow* mainWindow() { return Forms::find<MainWindow>(); }
