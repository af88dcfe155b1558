#pragma once
// BlueZ's and logind's signals on the system bus, told to the departure.
#include "car/departure.h"

#include <functional>
#include <string>
#include <systemd/sd-bus.h>

namespace kivlode::car {

struct CarSignals {
    std::string address;  // upper case, as BlueZ names the device's object
    Departure* departure = nullptr;
    // After each signal the departure was told, what it said.
    std::function<void(const std::string&)> heard;
};

// Subscribes to them; a negative errno when the bus refused.
int WatchCarSignals(sd_bus* bus, CarSignals* signals);

}  // namespace kivlode::car
