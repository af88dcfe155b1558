#include "cli/limit_task.h"

#include <lmcons.h>
#include <taskschd.h>
#include <wrl/client.h>

#include <memory>

#include "cli/limit_clock.h"
#include "cli/place_text.h"
#include "platform/ce/utf8.h"

namespace {

// The Task Scheduler's own answer when there is no such task.
constexpr HRESULT TASK_NOT_FOUND = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

using Microsoft::WRL::ComPtr;
using BstrText = std::unique_ptr<OLECHAR, decltype(&SysFreeString)>;

BstrText Bstr(const std::wstring& text)
{
    return BstrText(SysAllocString(text.c_str()), &SysFreeString);
}

// The root folder of a connected Task Scheduler.
HRESULT OpenRootFolder(ComPtr<ITaskService>* service, ComPtr<ITaskFolder>* folder)
{
    HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(result) && result != RPC_E_CHANGED_MODE)
        return result;
    result = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                              reinterpret_cast<void**>(service->GetAddressOf()));
    if (FAILED(result))
        return result;
    const VARIANT none{};
    result = (*service)->Connect(none, none, none, none);
    if (FAILED(result))
        return result;
    const BstrText root = Bstr(L"\\");
    return (*service)->GetFolder(root.get(), folder->GetAddressOf());
}

// The text in an XML element or attribute, whatever the path holds.
std::wstring XmlEscaped(const std::wstring& text)
{
    std::wstring escaped;
    for (const wchar_t c : text) {
        switch (c) {
        case L'&':
            escaped += L"&amp;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        case L'"':
            escaped += L"&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::wstring TimeTriggerXml(LONGLONG at)
{
    return L"<TimeTrigger><StartBoundary>" + kivlode::ce::FromUtf8(IsoUtcText(UtcOfUnix(at))) +
           L"</StartBoundary><Enabled>true</Enabled></TimeTrigger>";
}

}  // namespace

// The Task Scheduler's own XML, as Wine's object model makes no time trigger
// and takes no logon type. Only while the user is logged on, so the bubble
// is seen; a reminder missed while the machine slept still counts once it
// wakes. The command is the program's own path, quoted, and the word
// remind: nothing from outside.
std::wstring LimitTaskXml(const ParkingLimit& limit, const std::wstring& program)
{
    return L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
           L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
           L"<RegistrationInfo><Description>kivLODE: the parking time limit's reminders</Description>"
           L"</RegistrationInfo>"
           L"<Principals><Principal id=\"Author\"><LogonType>InteractiveToken</LogonType></Principal></Principals>"
           L"<Settings><StartWhenAvailable>true</StartWhenAvailable>"
           L"<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
           L"<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries></Settings>"
           L"<Triggers>" +
           TimeTriggerXml(limit.remindUtc) +
           (limit.limitUtc != limit.remindUtc ? TimeTriggerXml(limit.limitUtc) : L"") +
           L"</Triggers>"
           L"<Actions Context=\"Author\"><Exec><Command>" +
           XmlEscaped(L"\"" + program + L"\"") + L"</Command><Arguments>remind</Arguments></Exec></Actions></Task>";
}

namespace {

// Whether the registered task holds the triggers and the command it was
// given: a Task Scheduler may take the XML and drop what it cannot run.
bool KeptWhole(IRegisteredTask* registered, LONG triggerCount, const std::wstring& program)
{
    ComPtr<ITaskDefinition> definition;
    ComPtr<ITriggerCollection> triggers;
    ComPtr<IActionCollection> actions;
    ComPtr<IAction> action;
    ComPtr<IExecAction> exec;
    LONG count = 0;
    BSTR path = nullptr;
    const bool read =
        SUCCEEDED(registered->get_Definition(definition.GetAddressOf())) &&
        SUCCEEDED(definition->get_Triggers(triggers.GetAddressOf())) && SUCCEEDED(triggers->get_Count(&count)) &&
        SUCCEEDED(definition->get_Actions(actions.GetAddressOf())) &&
        SUCCEEDED(actions->get_Item(1, action.GetAddressOf())) &&
        SUCCEEDED(action->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(exec.GetAddressOf()))) &&
        SUCCEEDED(exec->get_Path(&path));
    const bool whole =
        read && count == triggerCount && path != nullptr && std::wstring(path) == L"\"" + program + L"\"";
    SysFreeString(path);
    return whole;
}

}  // namespace

std::wstring LimitTaskName()
{
    wchar_t user[UNLEN + 1];
    DWORD size = UNLEN + 1;
    const std::wstring name = GetUserNameW(user, &size) ? std::wstring(user) : L"";
    // A task's name takes no backslash; a user's name has none, but make sure.
    std::wstring safe;
    for (const wchar_t c : name)
        safe += c == L'\\' || c == L'/' || c < L' ' ? L'_' : c;
    return L"kivLODE parking limit (" + safe + L")";
}

HRESULT ScheduleLimitReminders(const ParkingLimit& limit)
{
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return HRESULT_FROM_WIN32(length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER);
    ComPtr<ITaskService> service;
    ComPtr<ITaskFolder> folder;
    HRESULT result = OpenRootFolder(&service, &folder);
    if (FAILED(result))
        return result;
    const BstrText name = Bstr(LimitTaskName());
    const std::wstring path(program, length);
    const BstrText xml = Bstr(LimitTaskXml(limit, path));
    const VARIANT none{};
    ComPtr<IRegisteredTask> registered;
    result = folder->RegisterTask(name.get(), xml.get(), TASK_CREATE_OR_UPDATE, none, none,
                                  TASK_LOGON_INTERACTIVE_TOKEN, none, registered.GetAddressOf());
    if (FAILED(result))
        return result;
    if (KeptWhole(registered.Get(), limit.limitUtc != limit.remindUtc ? 2 : 1, path))
        return S_OK;
    // A task that never runs, or runs something else, is worse than none.
    folder->DeleteTask(name.get(), 0);
    return LIMIT_TASK_NOT_KEPT;
}

HRESULT DeleteLimitReminders()
{
    ComPtr<ITaskService> service;
    ComPtr<ITaskFolder> folder;
    HRESULT result = OpenRootFolder(&service, &folder);
    if (FAILED(result))
        return result;
    const BstrText name = Bstr(LimitTaskName());
    result = folder->DeleteTask(name.get(), 0);
    return result == TASK_NOT_FOUND ? S_OK : result;
}
