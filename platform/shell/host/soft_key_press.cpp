/*
 * Posts the key's command to the sink window without waiting for it to be handled, then lets the
 * flags decide: STAYOPEN is tested before HIDE, and a key with neither deletes the record under
 * the store lock.
 */
#include "platform/shell/host/soft_key_press.h"

namespace kivlode::shell {

AfterPress PressSoftKey(const NotificationRecord& record, int index)
{
    const SoftKeyRecord& key = record.softKeys[index];
    auto sink = reinterpret_cast<HWND>(record.sink);
    if (sink != nullptr && IsWindow(sink))
        PostMessageW(sink, WM_COMMAND, static_cast<WPARAM>(key.command), 0);
    if (key.flags & NOTIF_SOFTKEY_FLAGS_STAYOPEN)
        return AfterPress::Stay;
    if (key.flags & NOTIF_SOFTKEY_FLAGS_HIDE)
        return AfterPress::Hide;
    StoreLock lock;
    if (lock.held())
        DeleteRecord(NotificationKey{record.clsid, record.id});
    return AfterPress::Dismiss;
}

}  // namespace kivlode::shell
