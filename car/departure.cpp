/*
 * Judges a disconnect from a few flags: Disconnected sets waiting_, events that explain the lost
 * link clear it, and WaitEnded reads and clears it. Timing is left to the caller.
 */
#include "car/departure.h"

namespace kivlode::car {

void Departure::Disconnected(const std::string& adapter)
{
    if (sleeping_ || waking_ || adapters_off_.count(adapter) || waiting_)
        return;
    waiting_ = true;
    adapter_ = adapter;
}

void Departure::Connected()
{
    waiting_ = false;
}

void Departure::Removed()
{
    waiting_ = false;
}

void Departure::AdapterPowered(const std::string& adapter, bool powered)
{
    if (powered) {
        adapters_off_.erase(adapter);
        return;
    }
    adapters_off_.insert(adapter);
    if (adapter == adapter_)
        waiting_ = false;
}

void Departure::AdapterRemoved(const std::string& adapter)
{
    adapters_off_.erase(adapter);
    if (adapter == adapter_)
        waiting_ = false;
}

void Departure::Sleeping(bool sleeping)
{
    // Computed before sleeping_ is overwritten: a resume counts only after a noted suspend, and a
    // new suspend clears waking_.
    waking_ = !sleeping && sleeping_;
    sleeping_ = sleeping;
    if (sleeping)
        waiting_ = false;
}

void Departure::Settled()
{
    waking_ = false;
}

bool Departure::WaitEnded()
{
    const bool left = waiting_;
    waiting_ = false;
    return left;
}

}  // namespace kivlode::car
