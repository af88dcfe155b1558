#pragma once
// The autostart entry that starts the recorder (kivlode car writes it):
// once it no longer names the car (kivlode car --off, or another car), the
// recorder that it named ends.
#include <string>
#include <systemd/sd-event.h>

namespace kivlode::car {

// $XDG_CONFIG_HOME/autostart/kivlode-car.desktop.
std::string AutostartEntryPath();

// Whether the entry at path starts the recorder for that address.
bool EntryNamesCar(const std::string& path, const std::string& address);

// When the entry names the car now, ends the loop (exit code 0) once it no
// longer does; a recorder started without one is left alone. A negative
// errno when the folder cannot be watched.
int EndWhenEntryDropsCar(sd_event* loop, const std::string& address);

}  // namespace kivlode::car
