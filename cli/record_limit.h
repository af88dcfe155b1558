// What record --for / --until ask of the limit, and how a record keeps or
// ends it.
#pragma once

#include <string>

#include "limit/limit_input.h"

enum class LimitKind { None, For, Until };

struct RecordLimit {
    LimitKind kind;
    long seconds;                     // For: how long from the record
    kivlode::limit::ClockTime clock;  // Until: the local time of day
};

// After this run recorded mine (its RecordIdentity): a limit keeps it, with
// its task, replacing the old; no limit ends the old one. Nothing changes
// when the record kept now is another run's. The word's exit code: 0, or 1
// when the limit could not be kept.
int KeepLimitOfRecord(const RecordLimit& limit, const std::string& mine);
