#pragma once
#include <QList>
#include <QString>

class QProcess;

// A throwaway X server (Xvfb) with plain top-level windows, for the launcher-window search.
// No window manager runs: the stacking order shows which window was brought to the front.
class X11Fixture {
 public:
  X11Fixture();
  ~X11Fixture();
  X11Fixture(const X11Fixture&) = delete;
  X11Fixture& operator=(const X11Fixture&) = delete;

  // false when this build has no X11 support or Xvfb cannot be started here (reason in why()).
  bool ok() const { return display_ != nullptr; }
  QString why() const { return why_; }

  // A mapped top-level window titled through WM_NAME (Latin-1) or _NET_WM_NAME (UTF-8).
  unsigned long createWindow(const QString& title, bool utf8Title);
  // The mapped top-level windows, bottom to top.
  QList<unsigned long> stacking() const;
  // What a window manager keeps: the client list on the root window.
  void setClientList(const QList<unsigned long>& windows);

 private:
  void* display_ = nullptr;
  QProcess* server_ = nullptr;
  QByteArray oldDisplay_, number_;
  bool hadDisplay_ = false;
  QString why_;
};
