// Named events and mutexes as CE has them: one object for every process.
#include "platform/ce/shared_object.h"
#include "platform/ce/ce.h"
#include "platform/ce/report.h"

#include <sddl.h>

#include <string>
#include <vector>

namespace kivlode::ce {
namespace {

std::wstring UserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    // This first call has no buffer and is expected to fail; it stores in size the bytes needed,
    // as the SID that follows TOKEN_USER varies in length. If size stays 0, the result is empty.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    LPWSTR text = nullptr;
    std::wstring sid;
    if (size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
        // The text is copied before LocalFree releases the buffer that ConvertSidToStringSidW
        // allocated.
        sid = text;
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

SECURITY_ATTRIBUTES* MakeSecurity()
{
    const std::wstring sid = UserSid();
    // Without a SID the access list could not name the user, so null leaves the choice to the
    // system's default.
    if (sid.empty())
        return nullptr;
    // Protected, so that nothing inherited widens it; the label lets a
    // medium process write to what an elevated one made.
    const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")(A;;GA;;;SY)S:(ML;;NW;;;ME)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    // Kept for the life of the process, like the objects made with it.
    static SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    return &attributes;
}

void ReportRefused(const wchar_t* kind, LPCWSTR name, DWORD error)
{
    // Printable keeps control characters in the name from breaking the one-line report.
    std::wstring line =
        std::wstring(L"the shared ") + kind + L" \"" + Printable(name) + L"\" cannot be opened: " + ErrorText(error);
    if (error == ERROR_ACCESS_DENIED)
        line +=
            L"; a process of the program that refuses this one made it (one run as another user or as "
            L"administrator): end it and start again";
    ReportProblem(L"", line);
}

}  // namespace

SECURITY_ATTRIBUTES* SharedObjectSecurity()
{
    // Built on first use, once even if threads race here; a null from a failed attempt is kept too
    // and not tried again.
    static SECURITY_ATTRIBUTES* const attributes = MakeSecurity();
    return attributes;
}

}  // namespace kivlode::ce

HANDLE CreateEventCE(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    // A caller's own attributes win, and an unnamed object keeps the default, since no other
    // process can open it by name.
    if (attributes == nullptr && name != nullptr)
        attributes = kivlode::ce::SharedObjectSecurity();
    HANDLE event = CreateEventW(attributes, manualReset, initialState, name);
    if (event == nullptr && name != nullptr) {
        // Reporting may change the last error, so it is saved first and restored for the caller.
        // On success nothing runs after CreateEventW, so ERROR_ALREADY_EXISTS still reaches the
        // caller.
        const DWORD error = GetLastError();
        kivlode::ce::ReportRefused(L"event", name, error);
        SetLastError(error);
    }
    return event;
}

HANDLE CreateMutexCE(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name)
{
    if (attributes == nullptr && name != nullptr)
        attributes = kivlode::ce::SharedObjectSecurity();
    HANDLE mutex = CreateMutexW(attributes, initialOwner, name);
    // As for events: a null handle is reported if named, and returned with CreateMutexW's error
    // intact.
    if (mutex == nullptr && name != nullptr) {
        const DWORD error = GetLastError();
        kivlode::ce::ReportRefused(L"mutex", name, error);
        SetLastError(error);
    }
    return mutex;
}
