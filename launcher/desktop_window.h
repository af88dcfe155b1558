#pragma once
// Wine's virtual desktop, the window that holds the phone screen on Linux,
// as the user's desktop should see the program: titled kivLODE, with the
// program's icon, its class the one the desktop entries name.
#include <string>

struct _XDisplay;

namespace kivlode::launcher {

// The class the desktop entries name as StartupWMClass.
inline constexpr const char* kWindowClass = "kivLODE";

class DesktopWindowNamer {
public:
    // Watches the display ($DISPLAY) for the desktop windows of the prefix;
    // names those already there.
    explicit DesktopWindowNamer(const std::string& prefix);
    ~DesktopWindowNamer();
    DesktopWindowNamer(const DesktopWindowNamer&) = delete;
    DesktopWindowNamer& operator=(const DesktopWindowNamer&) = delete;

    // To poll: readable when the display has news; -1 without a display.
    int Descriptor() const;
    // Names the desktop windows that have appeared since.
    void Handle();

private:
    void Consider(unsigned long window);

    _XDisplay* display_ = nullptr;
    std::string prefix_;
};

}  // namespace kivlode::launcher
