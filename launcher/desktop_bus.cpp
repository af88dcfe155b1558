/*
 * Finds the user's session bus and uses it to look for the freedesktop notification service or to
 * post to it. Each probe or post opens a connection of its own in a Bus on the stack, which closes
 * on return, so the functions share no state. A caller takes the address from SessionBusAddress
 * and passes it on; an empty one makes the other two return false.
 */
#include "launcher/desktop_bus.h"

#include "launcher/settings.h"

#include <cstdint>
#include <sys/stat.h>
#include <systemd/sd-bus.h>

namespace kivlode::launcher {
namespace {

constexpr uint64_t kCallTimeoutUs = 5'000'000;
constexpr const char* kService = "org.freedesktop.Notifications";

// The pointer stays null when the address is empty or a setup step fails, so it must be tested
// before a call. A message bus expects a Hello first; sd_bus_set_bus_client has sd_bus_start send
// it.
struct Bus {
    sd_bus* bus = nullptr;
    explicit Bus(const std::string& address)
    {
        if (address.empty() || sd_bus_new(&bus) < 0)
            return;
        if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
            sd_bus_start(bus) < 0) {
            sd_bus_unref(bus);
            // Null again, so the destructor does not release the same connection twice.
            bus = nullptr;
        }
    }
    ~Bus() { sd_bus_flush_close_unref(bus); }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;
};

// A failed call leaves owned at 0, so an error reads as no owner. sd-bus stores a "b" in an int,
// hence its type.
bool NameHasOwner(sd_bus* bus)
{
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int owned = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           &error, &reply, "s", kService) >= 0)
        sd_bus_message_read(reply, "b", &owned);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return owned;
}

bool IsActivatable(sd_bus* bus)
{
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    bool found = false;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ListActivatableNames", &error, &reply, "") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "s") > 0) {
        // Points into the reply, so it is valid only until the reply is released.
        const char* name = nullptr;
        while (!found && sd_bus_message_read(reply, "s", &name) > 0)
            found = std::string(name) == kService;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return found;
}

}  // namespace

std::string SessionBusAddress()
{
    if (std::string address = Variable("DBUS_SESSION_BUS_ADDRESS"); !address.empty())
        return address;
    const std::string runtime = Variable("XDG_RUNTIME_DIR");
    struct stat info;
    if (!runtime.empty() && stat((runtime + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
        return "unix:path=" + runtime + "/bus";
    return "";
}

bool NotificationServiceAnswers(const std::string& address)
{
    Bus bus(address);
    if (!bus.bus)
        return false;
    sd_bus_set_method_call_timeout(bus.bus, kCallTimeoutUs);
    return NameHasOwner(bus.bus) || IsActivatable(bus.bus);
}

bool Notify(const std::string& address, const std::string& summary, const std::string& body, bool critical)
{
    Bus bus(address);
    if (!bus.bus)
        return false;
    sd_bus_set_method_call_timeout(bus.bus, kCallTimeoutUs);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const uint8_t urgency = critical ? 2 : 1;
    // These arguments must match the signature by hand, as the compiler does not check them: 0u
    // replaces no earlier notification, 0 is the length of the empty actions array, 2 the number
    // of hints (each a key, a type and a value), and -1 leaves the expiry to the service.
    const int called =
        sd_bus_call_method(bus.bus, kService, "/org/freedesktop/Notifications", kService, "Notify", &error, &reply,
                           "susssasa{sv}i", "kivLODE", 0u, "kivlode", summary.c_str(), body.c_str(), 0, 2, "urgency",
                           "y", urgency, "desktop-entry", "s", "kivlode", -1);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return called >= 0;
}

}  // namespace kivlode::launcher
