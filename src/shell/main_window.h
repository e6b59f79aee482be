#pragma once
#include <QBrush>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QStringList>
#include <vector>

class QAction;
class QMdiArea;
class QMenu;

// One copy onto the banner strip, in twips: the picture's slice [srcX, srcX + srcWidth) at full
// picture height goes to [dstX, dstX + dstWidth) at the strip's height.
struct BannerCopy {
  int srcX = 0;
  int srcWidth = 0;
  int dstX = 0;
  int dstWidth = 0;
  bool operator==(const BannerCopy&) const = default;
};

// The banner picture: 1028 x 54 pixels.
constexpr int kBannerPictureWidthTw = 1028 * 15;
constexpr int kBannerPictureHeightTw = 54 * 15;

// The copies that stretch the banner to a strip `stripWidthTw` wide, drawn over the picture at its
// natural size: the 300-twip slice at 8850 repeated to the right, then the picture's right end
// squeezed into the strip's last 4000 twips.
std::vector<BannerCopy> bannerCopies(int stripWidthTw, int pictureWidthTw = kBannerPictureWidthTw);

// The banner picture, drawn in code.
QImage bannerPicture();

// The banner strip across the top of the main window; redrawn on every resize.
class BannerStrip : public QWidget {
 public:
  explicit BannerStrip(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void redraw();
  QImage picture_;
  QPixmap drawn_;
};

// The main window: the parent of every work window, its menus the entry to all work.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  QMdiArea* mdiArea() const { return mdi_; }

  // The load sequence; showMainWindow() runs it once, when it creates the window. The window that
  // opened it is told to go out of sight before the reminder and any box of the load appear.
  void load(const std::function<void()>& openerOutOfSight = {});

  // Applies the post rights of LoginContext().PostCode to the menu entries.
  void 权限设置();
  // Every menu entry enabled (the super-user).
  void enableAllEntries();

  // Whether the database holds Pactora's own tables and indexes (told once when not).
  void checkOwnObjects();
  // The office-automation hand-back.
  void 行政合同审批同步();
  // Closes every work window, then hands back to the launcher (started by it) or lets another
  // user log in and applies that user's rights.
  void 注销();
  // Brings the launcher's window to the front; a program started alone says it has none.
  void 其它模块();
  // Closes the child windows one by one, the active one first; false when one stays open.
  bool closeChildWindows();

  // The menu entry of that name (what GroupPrivilege.FormName names), or nullptr.
  QAction* entry(const QString& name) const;
  // Every menu entry in menu order, menu-bar parents included.
  const std::vector<QAction*>& entries() const { return entries_; }

  BannerStrip* Picture1;  // the banner strip over the client area

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* addEntry(QMenu* menu, const QString& name, const QString& caption);
  QMenu* addParent(const QString& name, const QString& caption);
  void reminderAtLoad();
  void updateBackground();

  void 合同信息_Click();
  void 合同收付款统计_Click();
  void 合同到期提醒_Click();
  void 合同汇总统计_Click();
  void 退出_Click();
  void 关于软件_Click();
  void 联系我们_Click();

  QMdiArea* mdi_;  // the MDI client area
  std::vector<QAction*> entries_;
  QImage background_;
  QBrush plainBackground_;
};
using MDIForm1 = MainWindow;

// Creates (once, running its load) and shows the main window, brought to the front.
MainWindow* showMainWindow(const std::function<void()>& openerOutOfSight = {});
// The main window when it exists.
MainWindow* mainWindow();
