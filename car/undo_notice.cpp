/*
 * Posts the notice over the session bus and calls undo_ when its button is pressed. Post connects
 * on demand and keeps the id that the service returns in shown_; the two signal handlers compare
 * against that id and clear it. The handlers run from the sd_event loop given to the constructor,
 * so an Undo is heard only while that loop runs.
 */
#include "car/undo_notice.h"

#include "launcher/desktop_bus.h"

#include <string_view>

namespace kivlode::car {
namespace {

constexpr uint64_t kCallTimeoutUs = 5'000'000;
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr std::string_view kUndoAction = "undo";

}  // namespace

UndoNotice::UndoNotice(sd_event* loop, std::function<void()> undo) : loop_(loop), undo_(std::move(undo)) {}

UndoNotice::~UndoNotice()
{
    sd_bus_flush_close_unref(bus_);
}

bool UndoNotice::Connect()
{
    if (bus_ && sd_bus_is_open(bus_) > 0)
        return true;
    // The call returns null, so bus_ does not point at a closed bus if a step below fails.
    bus_ = sd_bus_flush_close_unref(bus_);
    // The session's own bus, as the launcher's notifications take it.
    const std::string address = launcher::SessionBusAddress();
    sd_bus* bus = nullptr;
    if (address.empty() || sd_bus_new(&bus) < 0)
        return false;
    // The matches hand this to the handlers, so the object must stay where it is while the bus
    // lives. The new bus goes into bus_ only after every step has succeeded; a half-made one is
    // closed here.
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
        sd_bus_attach_event(bus, loop_, SD_EVENT_PRIORITY_NORMAL) < 0 ||
        sd_bus_match_signal(bus, nullptr, kService, kPath, kService, "ActionInvoked", OnActionInvoked, this) < 0 ||
        sd_bus_match_signal(bus, nullptr, kService, kPath, kService, "NotificationClosed", OnClosed, this) < 0) {
        sd_bus_flush_close_unref(bus);
        return false;
    }
    sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
    bus_ = bus;
    return true;
}

bool UndoNotice::Post(const std::string& body)
{
    if (!Connect())
        return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const uint8_t normal_urgency = 1;
    uint32_t id = 0;
    // shown_ goes as the id to replace, and 0 asks for a new notice. The first 2 counts the
    // strings of the action list, a key and its label; the second counts the hints. The last -1
    // leaves the time on screen to the service.
    const int called = sd_bus_call_method(bus_, kService, kPath, kService, "Notify", &error, &reply, "susssasa{sv}i",
                                          "kivLODE", shown_, "kivlode", "kivLODE: the car's place is recorded",
                                          body.c_str(), 2, std::string(kUndoAction).c_str(), "Undo", 2, "urgency", "y",
                                          normal_urgency, "desktop-entry", "s", "kivlode", -1);
    if (called >= 0 && sd_bus_message_read(reply, "u", &id) >= 0)
        shown_ = id;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return called >= 0 && id != 0;
}

int UndoNotice::OnActionInvoked(sd_bus_message* message, void* data, sd_bus_error*)
{
    auto* notice = static_cast<UndoNotice*>(data);
    uint32_t id = 0;
    const char* action = nullptr;
    // The service's signals also tell of other programs' notices, so the id must match as well as
    // the action.
    if (sd_bus_message_read(message, "us", &id, &action) < 0 || id == 0 || id != notice->shown_ ||
        action != kUndoAction)
        return 0;
    // Once: the place recorded before is back, and a second Undo would
    // take away one more.
    notice->shown_ = 0;
    // Called after shown_ is cleared, so that a Post made from within undo_ keeps its new id.
    notice->undo_();
    return 0;
}

int UndoNotice::OnClosed(sd_bus_message* message, void* data, sd_bus_error*)
{
    auto* notice = static_cast<UndoNotice*>(data);
    uint32_t id = 0;
    if (sd_bus_message_read(message, "u", &id) >= 0 && id == notice->shown_)
        notice->shown_ = 0;
    return 0;
}

}  // namespace kivlode::car
