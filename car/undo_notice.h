#pragma once
// The desktop notification that the place was recorded, with an Undo that
// the recorder hears on the session bus for as long as the notice is up.
#include <cstdint>
#include <functional>
#include <string>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

namespace kivlode::car {

class UndoNotice {
public:
    UndoNotice(sd_event* loop, std::function<void()> undo);
    ~UndoNotice();
    UndoNotice(const UndoNotice&) = delete;
    UndoNotice& operator=(const UndoNotice&) = delete;

    // Posts it, over the one before; false when no session bus is there
    // (none is started for it) or no notification service took it.
    bool Post(const std::string& body);

private:
    bool Connect();
    static int OnActionInvoked(sd_bus_message* message, void* data, sd_bus_error*);
    static int OnClosed(sd_bus_message* message, void* data, sd_bus_error*);

    sd_event* loop_;
    std::function<void()> undo_;
    sd_bus* bus_ = nullptr;
    uint32_t shown_ = 0;  // the notice up now, 0 for none
};

}  // namespace kivlode::car
