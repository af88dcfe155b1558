#include "platform/shell/shell.h"

HRESULT RegistryGetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* data)
{
    if (data == nullptr)
        return E_INVALIDARG;
    // Read into a local first so a value of another type or size never
    // overwrites the caller's field.
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    LSTATUS status = RegGetValueW(root, subKey, valueName, RRF_RT_ANY, &type, &value, &size);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    if (type != REG_DWORD || size != sizeof(value))
        return HRESULT_FROM_WIN32(ERROR_DATATYPE_MISMATCH);
    *data = value;
    return S_OK;
}
