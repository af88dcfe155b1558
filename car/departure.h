#pragma once
// What the car's signals mean: a disconnect is the car leaving only once it
// has stayed away for the wait, and only when neither the machine (an
// adapter powered off, a suspend) nor the user (the device removed) made it.
// A disconnect just after a resume is the link lost while the machine
// slept, wherever the car was left: not a departure either.
#include <set>
#include <string>

namespace kivlode::car {

class Departure {
public:
    // The car's device, on the adapter at that object path.
    void Disconnected(const std::string& adapter);
    void Connected();
    void Removed();
    void AdapterPowered(const std::string& adapter, bool powered);
    void AdapterRemoved(const std::string& adapter);
    void Sleeping(bool sleeping);
    // The machine has been awake long enough for a lost link to have shown.
    void Settled();

    // Whether a disconnect is being waited out.
    bool Waiting() const { return waiting_; }
    // Whether the machine has just woken and not settled yet.
    bool Waking() const { return waking_; }

    // The wait is over: true when the car has left (once per disconnect).
    bool WaitEnded();

private:
    bool waiting_ = false;
    bool sleeping_ = false;
    bool waking_ = false;
    std::string adapter_;
    std::set<std::string> adapters_off_;
};

}  // namespace kivlode::car
