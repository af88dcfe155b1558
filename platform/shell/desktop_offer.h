// What the desktop's notification service makes of a notification beyond
// the phone's bubble: the urgency of an error, and for a bubble that tells
// of a recorded place the actions Open map and Undo, a click opening the
// guidance window.
#pragma once

#include "platform/shell/notification_store.h"

namespace kivlode::shell {

// Sets the offer of the notification (clsid, id), for its next update,
// which shows it. Under Wine only: elsewhere no desktop service shows
// notifications, and the record stays the phone's. S_OK; E_FAIL when the
// store's lock could not be had or the record not written;
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when there is no such notification.
HRESULT OfferOnDesktop(const CLSID& clsid, DWORD id, const DesktopOffer& offer);

}  // namespace kivlode::shell
