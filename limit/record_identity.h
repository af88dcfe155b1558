#pragma once
// How a parking limit names the record it belongs to: the record's UTC
// time and place, so a record made by any other way is another record.
#include <string>
#include <string_view>

namespace kivlode::limit {

// "2027-01-03 18:00:07 47.250000 8.500000", from the UTC time as
// "YYYY-MM-DD HH:MM:SS" and the degrees, which it rounds to six decimals
// as every word shows them.
std::string RecordIdentity(std::string_view utc, double latitude, double longitude);

}  // namespace kivlode::limit
