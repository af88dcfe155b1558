/*
 * Finds the X11 windows that bear Wine's desktop title and belong to one prefix, and gives them
 * the launcher's title, class and icon. The constructor subscribes to the root window's events and
 * then looks at the windows already there. After that the owner polls Descriptor and calls Handle,
 * which hands newly mapped windows to Consider. Without a display, Descriptor gives -1 and Handle
 * returns at once.
 */
#include "launcher/desktop_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace kivlode::launcher {
namespace {

// Wine's explorer names its desktop window so, with the desktop's name.
constexpr std::string_view kWineTitle = "kivLODE - Wine desktop";
constexpr const char* kTitle = "kivLODE";

const unsigned int kIcon[] = {
#include "window_icon.inc"
};

// Compares whole NUL-ended entries, so the prefix must be spelled just as the process received it:
// "/a" does not match "/a/". An environment that cannot be read counts as no match.
bool FromPrefix(unsigned long pid, const std::string& prefix)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string wanted = "WINEPREFIX=" + prefix;
    for (std::string variable; std::getline(file, variable, '\0');) {
        if (variable == wanted)
            return true;
    }
    return false;
}

int IgnoreErrors(Display*, XErrorEvent*)
{
    // A window may go while it is looked at.
    return 0;
}

}  // namespace

DesktopWindowNamer::DesktopWindowNamer(const std::string& prefix) : prefix_(prefix)
{
    display_ = XOpenDisplay(nullptr);
    if (!display_)
        return;
    // Xlib's default handler ends the process on a protocol error. The handler set here holds for
    // the whole process, not just this display.
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display_);
    // Selected before the tree is read, so a window made in between arrives as an event instead of
    // being missed.
    XSelectInput(display_, root, SubstructureNotifyMask);
    Window parent, unused;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, root, &unused, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            Consider(children[i]);
        XFree(children);
    }
    // Requests wait in Xlib's buffer, and the owner may next only poll the descriptor, which sends
    // nothing.
    XFlush(display_);
}

DesktopWindowNamer::~DesktopWindowNamer()
{
    if (display_)
        XCloseDisplay(display_);
}

int DesktopWindowNamer::Descriptor() const
{
    return display_ ? ConnectionNumber(display_) : -1;
}

void DesktopWindowNamer::Handle()
{
    if (!display_)
        return;
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        // Events are also selected on the window itself: once a window manager has moved it into a
        // frame, it is no longer the root's child and the root does not report its mapping.
        if (event.type == CreateNotify) {
            // Wine names the window before it maps it.
            XSelectInput(display_, event.xcreatewindow.window, StructureNotifyMask);
        } else if (event.type == MapNotify) {
            Consider(event.xmap.window);
        }
    }
    XFlush(display_);
}

void DesktopWindowNamer::Consider(unsigned long window)
{
    char* name = nullptr;
    if (!XFetchName(display_, window, &name) || !name)
        return;
    const bool wine_desktop = kWineTitle == name;
    XFree(name);
    if (!wine_desktop)
        return;
    const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // A property that is missing or of another type still returns Success, but with no items,
    // hence the test of count.
    if (XGetWindowProperty(display_, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) != Success ||
        !data || count != 1) {
        XFree(data);
        return;
    }
    const unsigned long pid = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    if (!FromPrefix(pid, prefix_))
        return;

    // This also marks the window as done: its title no longer equals kWineTitle, so a second
    // MapNotify stops at the title test.
    XStoreName(display_, window, kTitle);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kTitle), static_cast<int>(std::strlen(kTitle)));
    // The struct wants non-const pointers, though XSetClassHint only reads them. The first is the
    // instance name, the second the class.
    XClassHint hint = {const_cast<char*>("kivlode"), const_cast<char*>(kWindowClass)};
    XSetClassHint(display_, window, &hint);
    // Format 32 properties are longs on the client side, whatever their size.
    const std::vector<long> icon(std::begin(kIcon), std::end(kIcon));
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_ICON", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()), static_cast<int>(icon.size()));
}

}  // namespace kivlode::launcher
