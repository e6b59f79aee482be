#include "platform/launcher_windows.h"

#include <QByteArray>
#include <vector>

#ifdef PACTORA_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace LauncherWindows {
namespace {
Handler& handler() {
  static Handler h;
  return h;
}

#ifdef PACTORA_HAVE_X11
// A private connection for the search: it works whatever Qt itself draws on (xcb, offscreen)
// as long as an X display is there.
// A window that goes away during the search raises an X error; Xlib's default handler would end
// the program, so errors are ignored for as long as the connection is open.
int ignoreError(Display*, XErrorEvent*) { return 0; }

class Connection {
 public:
  Connection() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
    display_ = XOpenDisplay(nullptr);
    if (display_) previous_ = XSetErrorHandler(ignoreError);
  }
  ~Connection() {
    if (!display_) return;
    XSync(display_, False);
    XSetErrorHandler(previous_);
    XCloseDisplay(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_ = nullptr;
  XErrorHandler previous_ = nullptr;
};

// A window-list property of the root window; false when the window manager keeps none.
bool windowListProperty(Display* d, Window root, const char* name, std::vector<Window>* out) {
  const Atom property = XInternAtom(d, name, True);
  if (property == 0) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, root, property, 0, 1L << 20, False, XA_WINDOW, &type, &format, &count, &after, &data) !=
          0 ||
      type != XA_WINDOW || format != 32) {
    if (data) XFree(data);
    return false;
  }
  const auto* windows = reinterpret_cast<const unsigned long*>(data);
  for (unsigned long i = 0; i < count; ++i) out->push_back(Window(windows[i]));
  XFree(data);
  return true;
}

std::vector<Window> topLevelWindows(Display* d, Window root) {
  std::vector<Window> windows;
  if (windowListProperty(d, root, "_NET_CLIENT_LIST", &windows)) return windows;
  // no window manager: the mapped children of the root are the top-level windows
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, root, &rootReturn, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable && !a.override_redirect)
        windows.push_back(children[i]);
    }
    if (children) XFree(children);
  }
  return windows;
}

QString titleOf(Display* d, Window w) {
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", True);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", True);
  if (netName != 0 && utf8 != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, netName, 0, 4096, False, utf8, &type, &format, &count, &after, &data) == 0 &&
        type == utf8 && format == 8 && data) {
      const QString title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
      XFree(data);
      return title;
    }
    if (data) XFree(data);
  }
  XTextProperty text;
  if (XGetWMName(d, w, &text) == 0 || !text.value) return QString();
  QString title;
  char** list = nullptr;
  int n = 0;
  if (Xutf8TextPropertyToTextList(d, &text, &list, &n) >= 0 && n > 0 && list) {
    title = QString::fromUtf8(list[0]);
    XFreeStringList(list);
  } else {
    title = QString::fromLatin1(reinterpret_cast<const char*>(text.value), int(text.nitems));
  }
  XFree(text.value);
  return title;
}

bool activateOnX11(const QString& wanted) {
  Connection c;
  Display* d = c.get();
  if (!d) return false;
  const Window root = DefaultRootWindow(d);
  const std::vector<Window> windows = topLevelWindows(d, root);
  QStringList titles;
  for (Window w : windows) titles << titleOf(d, w);
  const int i = choose(titles, wanted);
  if (i < 0) return false;
  const Window target = windows[size_t(i)];

  // a window manager activates on request (and restores a minimised window); without one the
  // window is raised and given the focus directly
  const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = target;
  e.xclient.message_type = active;
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;  // from an application
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XMapRaised(d, target);
  XRaiseWindow(d, target);
  XSync(d, False);
  return true;
}
#endif

}  // namespace

int choose(const QStringList& titles, const QString& title) {
  const int exact = int(titles.indexOf(title));
  if (exact >= 0) return exact;
  for (int i = 0; i < titles.size(); ++i)
    if (titles[i].startsWith(title)) return i;
  return -1;
}

bool activate(const QString& title) {
  if (handler()) return handler()(title);
#ifdef PACTORA_HAVE_X11
  return activateOnX11(title);
#else
  return false;
#endif
}

void setHandler(Handler h) { handler() = std::move(h); }

}  // namespace LauncherWindows
