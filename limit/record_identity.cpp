/*
 * Joins time and place into one text, so places equal to six decimals give equal identities.
 */
#include "limit/record_identity.h"

#include <cstdio>

namespace kivlode::limit {

std::string RecordIdentity(std::string_view utc, double latitude, double longitude)
{
    char degrees[64];
    std::snprintf(degrees, sizeof degrees, " %.6f %.6f", latitude, longitude);
    return std::string(utc) + degrees;
}

}  // namespace kivlode::limit
