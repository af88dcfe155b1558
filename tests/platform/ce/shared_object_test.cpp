// Named events and mutexes that every process of the program shares: made
// for the user whatever the token, and a refusal said in words.
#include "platform/ce/ce.h"
#include "platform/ce/report.h"
#include "platform/ce/wine.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One type of shared object with two ways to make it: createCE is the call under test, createPlain
// the bare Windows call, which takes security attributes of the test's choosing.
struct Kind {
    // Also the suffix of the test's name, so it must be unique and hold only letters, digits or
    // underscores. The access check compares it with "event" and takes anything else for a mutex.
    const char* name;
    HANDLE (*createCE)(LPCWSTR name);
    HANDLE (*createPlain)(SECURITY_ATTRIBUTES* attributes, LPCWSTR name);
    const char* word;  // as the report names it
};

// The lambdas capture nothing, which is what lets them become plain function pointers. Mutexes are
// made without an owner, so no test has to release one.
const Kind kKinds[] = {
    {"event", [](LPCWSTR name) { return CreateEventCE(nullptr, FALSE, FALSE, name); },
     [](SECURITY_ATTRIBUTES* attributes, LPCWSTR name) { return CreateEventW(attributes, FALSE, FALSE, name); },
     "event"},
    {"mutex", [](LPCWSTR name) { return CreateMutexCE(nullptr, FALSE, name); },
     [](SECURITY_ATTRIBUTES* attributes, LPCWSTR name) { return CreateMutexW(attributes, FALSE, name); }, "mutex"},
};

// The process number keeps test runs at the same time apart, and the serial keeps calls within one
// run apart, as in "kivLODE.Test.SharedObject.event.1234.1". Characters are widened one by one, so
// what must be ASCII.
std::wstring UniqueName(const char* what)
{
    static int serial = 0;
    return L"kivLODE.Test.SharedObject." + std::wstring(what, what + strlen(what)) + L"." +
           std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++serial);
}

std::vector<BYTE> UserSid()
{
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    // Called without a buffer, this fails but reports the size needed; the second call fills the
    // buffer.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    // The SID lies inside the user buffer, so its bytes are copied out before that buffer goes.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

std::vector<BYTE> SystemSid()
{
    // Starts at the largest size a SID can have; the call then sets size to the length used, and
    // the rest is cut off.
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    CreateWellKnownSid(WinLocalSystemSid, nullptr, sid.data(), &size);
    sid.resize(size);
    return sid;
}

// GoogleTest finds this by the type's namespace and prints the name in place of the struct's raw
// bytes.
void PrintTo(const Kind& kind, std::ostream* out)
{
    *out << kind.name;
}

class SharedObject : public ::testing::TestWithParam<Kind> {};

TEST_P(SharedObject, IsMadeForTheUserAndTheSystemAndSharedByName)
{
    const std::wstring name = UniqueName(GetParam().name);
    HANDLE made = GetParam().createCE(name.c_str());
    ASSERT_NE(made, nullptr) << GetLastError();

    // The list points into the descriptor, so only the descriptor is freed, and not before the
    // loop below is done with the entries.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(made, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr) << "no access list: anyone may open it";
    ASSERT_EQ(dacl->AceCount, 2u);
    // The order counts: entry 0 must be the user and entry 1 the system.
    const std::vector<std::vector<BYTE>> expected = {UserSid(), SystemSid()};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)))
            << "entry " << i << ", last error " << GetLastError();
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        // SidStart is the first part of the SID stored at the end of the entry, so its address
        // serves as the SID's.
        EXPECT_TRUE(EqualSid(&ace->SidStart, const_cast<BYTE*>(expected[i].data()))) << "entry " << i;
        // Full access, in the generic or the object's own form.
        const DWORD all = std::string(GetParam().name) == "event" ? EVENT_ALL_ACCESS : MUTEX_ALL_ACCESS;
        EXPECT_TRUE(ace->Mask == GENERIC_ALL || (ace->Mask & all) == all) << std::hex << ace->Mask;
    }
    LocalFree(descriptor);

    // Windows keeps the integrity label that lets a normal process write to
    // what an elevated one made; Wine keeps none on kernel objects.
    if (!kivlode::ce::RunningUnderWine()) {
        ASSERT_EQ(GetSecurityInfo(made, SE_KERNEL_OBJECT, LABEL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                  nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        LPWSTR text = nullptr;
        ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                         LABEL_SECURITY_INFORMATION, &text, nullptr))
            << "last error " << GetLastError();
        // A medium label with no-write-up: processes below medium level cannot write to the
        // object, those at medium or above may.
        EXPECT_NE(std::wstring(text).find(L"(ML;;NW;;;ME)"), std::wstring::npos) << text;
        LocalFree(text);
        LocalFree(descriptor);
    }

    // The first handle is still open, so the name exists and this call must open the same object.
    // The last error is read before CloseHandle could change it.
    HANDLE opened = GetParam().createCE(name.c_str());
    ASSERT_NE(opened, nullptr) << GetLastError();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(opened);
    CloseHandle(made);
}

// Where the reports go: a log folder of the test's own.
class LogFolder {
public:
    // The variable is set before ProblemLogPath is asked, so the log deleted here is the one in
    // the test's folder and not the user's.
    LogFolder()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"kivlode_shared_object_test_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        SetEnvironmentVariableW(L"LOCALAPPDATA", folder_.c_str());
        DeleteFileW(kivlode::ce::ProblemLogPath().c_str());
    }
    // From the inside out, since RemoveDirectoryW takes only empty folders.
    ~LogFolder()
    {
        DeleteFileW(kivlode::ce::ProblemLogPath().c_str());
        RemoveDirectoryW((folder_ + L"\\kivLODE").c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    // Read as binary, so line ends stay as written. A log that was never written gives an empty
    // string.
    std::string Contents() const
    {
        std::ifstream in(kivlode::ce::ProblemLogPath().c_str(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::wstring folder_;
};

TEST_P(SharedObject, ThatRefusesThisProcessIsAnErrorInWords)
{
    LogFolder log;
    // As one made by a process whose default security shuts this one out.
    PSECURITY_DESCRIPTOR nobody = nullptr;
    // "D:P" is an access list without entries, which grants nobody anything; a missing list would
    // let everyone in.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P", SDDL_REVISION_1, &nobody, nullptr))
        << "last error " << GetLastError();
    SECURITY_ATTRIBUTES refusing{sizeof refusing, nobody, FALSE};
    const std::wstring name = UniqueName(GetParam().name);
    // The creator's own handle is good whatever the list says. It stays open until the end of the
    // test, because the object would vanish with its last handle.
    HANDLE other = GetParam().createPlain(&refusing, name.c_str());
    ASSERT_NE(other, nullptr) << GetLastError();

    // Cleared so that an older error cannot pass for this one. The check after the call also shows
    // that writing the report leaves the error code in place for the caller.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetParam().createCE(name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The name is plain ASCII, so it can be narrowed character by character. The text after the
    // semicolon is left open.
    const std::string expected = std::string("kivLODE: the shared ") + GetParam().word + " \"" +
                                 std::string(name.begin(), name.end()) + "\" cannot be opened: access denied; ";
    EXPECT_NE(log.Contents().find(expected), std::string::npos) << log.Contents();

    CloseHandle(other);
    LocalFree(nobody);
}

// Runs both tests once for each kind, with names ending in /event and /mutex.
INSTANTIATE_TEST_SUITE_P(Kinds, SharedObject, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return info.param.name; });

}  // namespace
