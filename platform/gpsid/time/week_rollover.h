// GPS week-number rollover. A receiver counts weeks in ten bits, so one
// made for an earlier era dates its fixes whole 1024-week eras early
// (2007-05-20 for 2027-01-03); gpsd moves such dates forward, and so does
// the NMEA path, so that both store the same date.
#pragma once

#include <cstdint>

#include "platform/gpsid/time/plausible_date.h"  // BuildDay

namespace kivlode::gpsid {

constexpr int64_t kGpsEraDays = 1024 * 7;

// The day of a fix (days from 1970-01-01) moved forward by whole eras while
// it lies more than half an era before referenceDay: the one date of the
// 1024 weeks around the reference that the receiver's count can stand for.
// A later day is never moved.
int64_t ResolveWeekRollover(int64_t fixDay, int64_t referenceDay);

// The day to judge a fix's era by: the later of the machine's day and the
// build's. The machine's day counts only while it is a date a fix may carry
// (a clock that is unset or decades on is not), and the build's keeps the
// judgement right on a machine whose clock is behind.
int64_t RolloverReferenceDay(int64_t machineDay, int64_t buildDay);

}  // namespace kivlode::gpsid
