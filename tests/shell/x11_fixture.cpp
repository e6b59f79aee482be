/*
 * Starts a private Xvfb process, points DISPLAY at it and opens one Xlib connection that the
 * window methods share. The constructor stops at the first step that fails and leaves the reason
 * in why_, so the connection stays null. The window methods use the connection unchecked, so
 * callers must see ok() true first. The destructor closes the connection, puts DISPLAY back and
 * then ends the server.
 */
#include "x11_fixture.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#ifdef PACTORA_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

X11Fixture::X11Fixture() {
#ifndef PACTORA_HAVE_X11
  why_ = QStringLiteral("built without X11");
#else
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) {
    why_ = QStringLiteral("Xvfb is not installed");
    return;
  }
  // the server picks a free display and writes its number to our pipe
  server_ = new QProcess;
  QProcess* server = server_;
  server->setProgram(xvfb);
  server->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
  server->setProcessChannelMode(QProcess::SeparateChannels);
  server->start();
  if (!server->waitForStarted(60000)) {
    why_ = QStringLiteral("Xvfb did not start");
    return;
  }
  QByteArray number;
  // a busy machine may take a while to start it: each wait ends as soon as its bytes come
  for (QDeadlineTimer d(60000); !number.contains('\n') && server->waitForReadyRead(int(d.remainingTime()));)
    number += server->readAllStandardOutput();
  // The number arrives with a line end: "99\n" becomes "99" here and DISPLAY becomes ":99".
  number = number.trimmed();
  if (number.isEmpty()) {
    why_ = QStringLiteral("Xvfb named no display");
    return;
  }
  // qgetenv returns an empty array for an unset and for an empty variable alike, so this flag
  // tells the destructor whether to restore or to unset.
  hadDisplay_ = qEnvironmentVariableIsSet("DISPLAY");
  oldDisplay_ = qgetenv("DISPLAY");
  // A non-empty number_ marks that DISPLAY was changed; after an earlier failure the destructor
  // leaves the variable alone.
  number_ = number;
  qputenv("DISPLAY", ":" + number);
  display_ = XOpenDisplay(nullptr);
  if (!display_) why_ = QStringLiteral("cannot connect to Xvfb");
#endif
}

X11Fixture::~X11Fixture() {
#ifdef PACTORA_HAVE_X11
  // Closed while the server still runs, because Xlib by default exits the process on a broken
  // connection.
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
  if (!number_.isEmpty()) {
    if (hadDisplay_)
      qputenv("DISPLAY", oldDisplay_);
    else
      qunsetenv("DISPLAY");
  }
#endif
  if (server_) {
    server_->terminate();
    if (!server_->waitForFinished(3000)) server_->kill();
    server_->waitForFinished(1000);
    delete server_;
  }
}

unsigned long X11Fixture::createWindow(const QString& title, bool utf8Title) {
#ifdef PACTORA_HAVE_X11
  Display* d = static_cast<Display*>(display_);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 100, 80, 0, 0, 0);
  if (utf8Title) {
    const QByteArray text = title.toUtf8();
    // With format 8 the length counts bytes, so it is the size of the UTF-8 text and not of the
    // title.
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.constData()), int(text.size()));
  } else {
    XStoreName(d, w, title.toLatin1().constData());
  }
  XMapWindow(d, w);
  XSync(d, False);
  return w;
#else
  Q_UNUSED(title);
  Q_UNUSED(utf8Title);
  return 0;
#endif
}

QList<unsigned long> X11Fixture::stacking() const {
  QList<unsigned long> out;
#ifdef PACTORA_HAVE_X11
  Display* d = static_cast<Display*>(display_);
  XSync(d, False);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n) != 0) {
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a;
      // XQueryTree lists children bottom to top, and skipping those not viewable keeps that order.
      if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable) out << children[i];
    }
    if (children) XFree(children);
  }
#endif
  return out;
}

void X11Fixture::setClientList(const QList<unsigned long>& windows) {
#ifdef PACTORA_HAVE_X11
  Display* d = static_cast<Display*>(display_);
  // Xlib reads format 32 data as an array of longs, even where a long has 64 bits, so the elements
  // must be unsigned long.
  std::vector<unsigned long> data(windows.begin(), windows.end());
  XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
  XSync(d, False);
#else
  Q_UNUSED(windows);
#endif
}
