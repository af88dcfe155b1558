/*
 * Keeps a single process-wide note of the source's condition, cause and origin behind a mutex.
 * Writers replace the whole note or just its condition and cause. The reader copies it into the
 * caller's fixed-size record and leaves that record untouched until something has been noted.
 */
#include "platform/gpsid/source_state.h"

#include <algorithm>
#include <mutex>

namespace kivlode::gpsid {
namespace {

struct Noted {
    bool any = false;
    GPS_SOURCE_CONDITION condition = GPS_SOURCE_WAITING;
    std::wstring cause;
    std::wstring origin;
};

// Never destroyed: a worker may still note while the process runs its exit.
std::mutex& notedGuard = *new std::mutex;
Noted& noted = *new Noted;

}  // namespace

void CopySourceText(const std::wstring& text, WCHAR* out)
{
    // One place is reserved for the terminator, which copy() does not write.
    const size_t length = std::min<size_t>(text.size(), GPS_SOURCE_TEXT_CAPACITY - 1);
    text.copy(out, length);
    out[length] = L'\0';
}

void NoteSourceState(GPS_SOURCE_CONDITION condition, const std::wstring& cause, const std::wstring& origin)
{
    std::lock_guard<std::mutex> lock(notedGuard);
    noted = Noted{true, condition, cause, origin};
}

void NoteSourceCause(GPS_SOURCE_CONDITION condition, const std::wstring& cause)
{
    std::lock_guard<std::mutex> lock(notedGuard);
    // origin is not touched, so it is empty if no full note came first.
    noted.any = true;
    noted.condition = condition;
    noted.cause = cause;
}

bool NotedSourceState(GPS_SOURCE_STATE* state)
{
    std::lock_guard<std::mutex> lock(notedGuard);
    if (!noted.any)
        return false;
    state->dwCondition = noted.condition;
    CopySourceText(noted.cause, state->szCause);
    CopySourceText(noted.origin, state->szOrigin);
    return true;
}

}  // namespace kivlode::gpsid
