#include "platform/shell/desktop_offer.h"

#include "platform/ce/wine.h"

namespace kivlode::shell {

HRESULT OfferOnDesktop(const CLSID& clsid, DWORD id, const DesktopOffer& offer)
{
    if (!kivlode::ce::RunningUnderWine())
        return S_OK;
    StoreLock lock;
    if (!lock.held())
        return E_FAIL;
    const NotificationKey key{clsid, id};
    std::optional<NotificationRecord> record = ReadRecord(key);
    if (!record)
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    record->desktop = offer;
    // The host is not told: the update that follows shows the offer.
    return WriteRecord(*record, IsPending(key)) ? S_OK : E_FAIL;
}

}  // namespace kivlode::shell
