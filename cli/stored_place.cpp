/*
 * Sorts one reading of the destination record into a state, tested in order: lock not had, nothing
 * found, then damaged or whole by whether any problem text came back.
 */
#include "cli/stored_place.h"

#include "platform/ce/utf8.h"
#include "store/destination_store.h"
#include "store/record_check.h"
#include "store/record_lock.h"
#include "store/record_time.h"

StoredPlaceState ReadStoredPlace(StoredPlace* place)
{
    RecordReading reading;
    if (!ReadDestination(&reading)) {
        place->problem = kivlode::ce::Utf8(DestinationLockProblem());
        return StoredPlaceState::Busy;
    }
    if (FoundCount(reading) == 0)
        return StoredPlaceState::Missing;

    // Copied before the record is judged, so a Damaged place carries values too; check the state
    // first.
    const DestinationFix& record = reading.record;
    place->utc = RecordTime(record);
    place->latitude = record.latitude;
    place->longitude = record.longitude;
    place->uncertaintyCm = reading.uncertaintyCm;
    place->problem = kivlode::ce::Utf8(RecordProblems(reading));
    return place->problem.empty() ? StoredPlaceState::Present : StoredPlaceState::Damaged;
}
