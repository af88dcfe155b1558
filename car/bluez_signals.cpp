/*
 * Turns D-Bus signals into calls on the Departure. Three matches share one CarSignals as their
 * callback data: BlueZ's property changes, BlueZ's removed objects and logind's sleep signal. Each
 * handler reads its message in wire order, drops what concerns neither the car nor an adapter,
 * tells the departure first and calls heard after it, so that the listener finds the new state. A
 * message that cannot be read is passed over with 0.
 */
#include "car/bluez_signals.h"

#include <optional>
#include <string_view>

namespace kivlode::car {
namespace {

constexpr std::string_view kDevice = "org.bluez.Device1";
constexpr std::string_view kAdapter = "org.bluez.Adapter1";

// BlueZ names a device's object /org/bluez/ADAPTER/dev_00_11_22_33_44_55.
bool IsCarPath(std::string_view path, const std::string& address)
{
    // The leading slash keeps the name a whole path element, and since the end alone is compared,
    // the car is recognised on whichever adapter it is, hci0 or hci1.
    std::string name = "/dev_" + address;
    for (char& c : name) {
        if (c == ':')
            c = '_';
    }
    return path.starts_with("/org/bluez/") && path.ends_with(name);
}

// /org/bluez/hci0/dev_00_11_22_33_44_55 gives /org/bluez/hci0, the form in which the adapter's own
// signals carry its path, so the departure can compare the two.
std::string AdapterOf(std::string_view device_path)
{
    return std::string(device_path.substr(0, device_path.rfind('/')));
}

// The boolean property `wanted` of a PropertiesChanged's dictionary, when
// it changed.
std::optional<bool> ChangedFlag(sd_bus_message* message, std::string_view wanted)
{
    std::optional<bool> found;
    if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0)
        return found;
    // Entering gives 0 at the end of the array, which ends the loop.
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* name = nullptr;
        int value = 0;
        if (sd_bus_message_read(message, "s", &name) < 0)
            return std::nullopt;
        // The value has to be read or skipped before the entry can be left; otherwise the next
        // entry could not be entered.
        if (name == wanted && sd_bus_message_read(message, "v", "b", &value) >= 0)
            found = value != 0;
        else if (sd_bus_message_skip(message, "v") < 0)
            return std::nullopt;
        sd_bus_message_exit_container(message);
    }
    return found;
}

int OnPropertiesChanged(sd_bus_message* message, void* data, sd_bus_error*)
{
    auto* signals = static_cast<CarSignals*>(data);
    const char* interface = nullptr;
    const char* path = sd_bus_message_get_path(message);
    if (!path || sd_bus_message_read(message, "s", &interface) < 0)
        return 0;
    if (interface == kDevice && IsCarPath(path, signals->address)) {
        // Empty when some other property of the device changed, such as its signal strength; that
        // says nothing of the link.
        const std::optional<bool> connected = ChangedFlag(message, "Connected");
        if (!connected)
            return 0;
        if (*connected)
            signals->departure->Connected();
        else
            signals->departure->Disconnected(AdapterOf(path));
        signals->heard(signals->address + (*connected ? " connected" : " disconnected"));
    } else if (interface == kAdapter) {
        const std::optional<bool> powered = ChangedFlag(message, "Powered");
        if (!powered)
            return 0;
        signals->departure->AdapterPowered(path, *powered);
        signals->heard(std::string("adapter ") + path + (*powered ? " powered on" : " powered off"));
    }
    return 0;
}

int OnInterfacesRemoved(sd_bus_message* message, void* data, sd_bus_error*)
{
    auto* signals = static_cast<CarSignals*>(data);
    const char* path = nullptr;
    if (sd_bus_message_read(message, "o", &path) < 0 || sd_bus_message_enter_container(message, 'a', "s") < 0)
        return 0;
    const char* interface = nullptr;
    // One signal can list several interfaces of the removed object; the read gives 0 after the
    // last.
    while (sd_bus_message_read(message, "s", &interface) > 0) {
        if (interface == kDevice && IsCarPath(path, signals->address)) {
            signals->departure->Removed();
            signals->heard(signals->address + " was removed");
        } else if (interface == kAdapter) {
            signals->departure->AdapterRemoved(path);
            signals->heard(std::string("adapter ") + path + " was removed");
        }
    }
    return 0;
}

int OnPrepareForSleep(sd_bus_message* message, void* data, sd_bus_error*)
{
    auto* signals = static_cast<CarSignals*>(data);
    int sleeping = 0;
    if (sd_bus_message_read(message, "b", &sleeping) < 0)
        return 0;
    // logind sends true before the suspend and false after the resume.
    signals->departure->Sleeping(sleeping != 0);
    signals->heard(sleeping ? "the machine is going to sleep" : "the machine woke up");
    return 0;
}

}  // namespace

int WatchCarSignals(sd_bus* bus, CarSignals* signals)
{
    // With null slots the matches last as long as the bus, so signals must live that long too. The
    // path is left open here because devices and adapters send their changes from their own
    // objects, while removals come from the object manager at "/". The first failure skips the
    // remaining matches and is returned.
    int added = sd_bus_match_signal(bus, nullptr, "org.bluez", nullptr, "org.freedesktop.DBus.Properties",
                                    "PropertiesChanged", OnPropertiesChanged, signals);
    if (added >= 0)
        added = sd_bus_match_signal(bus, nullptr, "org.bluez", "/", "org.freedesktop.DBus.ObjectManager",
                                    "InterfacesRemoved", OnInterfacesRemoved, signals);
    if (added >= 0)
        added = sd_bus_match_signal(bus, nullptr, "org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "PrepareForSleep", OnPrepareForSleep, signals);
    return added;
}

}  // namespace kivlode::car
