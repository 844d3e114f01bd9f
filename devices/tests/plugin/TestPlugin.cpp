// A plug-in that answers the device protocol, for the framework's tests. Its section name decides
// how it behaves:
//   (any other)  one device with one input of 8-bit data, two parameters;
//   "two"        two inputs;           "module"  no inputs (a module);
//   "fail"       refuses to be made;   "extra3"  makes two extra devices beside itself;
//   "keep"       asks to stay loaded;  "veto"    refuses the close;
//   "titled"     answers the title query.
// Every call is written to a log that the tests read through TestPluginLog.
#include "DevProtocol.h"
#include "mfc/CString.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Implements a scriptable device behind one entry procedure, so that tests can provoke particular
// answers by choosing a section name. DevInit and CreateExtraDev allocate a Device whose address
// becomes the id passed to later calls; Exit removes and frees it. DevProc logs each call before
// answering it, so refused calls are logged too. The log, the saved layouts and the device list
// are globals shared by all devices, and the exported test functions read, clear or use them.
#define PLUGIN_API extern "C" __attribute__((visibility("default")))

namespace
{

// One made device. The input descriptions point at its own sizes array, so it stays at one heap
// address from Make until Exit.
struct Device {
    std::string name;
    std::string section;
    UINT listIndex = 0;
    DEVCALLBACK callback = nullptr;
    int inputs = 1;
    int sizes[4] = {8, 1, 32, 16};
    DEV_INPUT_INFO input[2]{};
    std::vector<unsigned char> data;
};

std::string g_log;
// Keyed by device name, a slash and the layout name, so devices can save layouts of the same name
// separately.
std::map<std::string, std::string> g_layouts;
std::vector<Device*> g_devices;

DEV_INFO NamedInfo(const char* name)
{
    DEV_INFO info{};
    info.pszName = name;
    return info;
}

DEV_INFO g_classInfo = NamedInfo("Class of the device");
DEV_INFO g_gainInfo = NamedInfo("Gain");

void Log(const Device* device, UINT code, LONG_PTR wParam, LONG_PTR lParam)
{
    g_log += (device ? device->name : std::string("-")) + " " + std::to_string(code);
    // Only some calls carry arguments in the log: UpdateEnable writes both, as in "(1,0)",
    // GetInputInfo writes its input index, and SetDoc writes lParam, the input, since the
    // document's address would differ between runs.
    if (code == DevProcCode::UpdateEnable || code == DevProcCode::GetInputInfo || code == DevProcCode::SetDoc)
        g_log += "(" + std::to_string(code == DevProcCode::SetDoc ? lParam : wParam) +
                 (code == DevProcCode::UpdateEnable ? "," + std::to_string(lParam) : "") + ")";
    if (code == DevProcCode::GetConfig || code == DevProcCode::SetConfig)
        g_log += std::string("(") + reinterpret_cast<const char*>(wParam) + ")";
    g_log += "\n";
}

Device* Make(const std::string& section, const std::string& name, UINT listIndex)
{
    auto* device = new Device;
    device->section = section;
    device->name = name;
    device->listIndex = listIndex;
    // The section alone decides the input count, so an extra device made from a section behaves
    // like the first one.
    device->inputs = section == "two" ? 2 : section == "module" ? 0 : 1;
    for (int j = 0; j < device->inputs; ++j) {
        DEV_INPUT_INFO& info = device->input[j];
        info.nPixelType = 2;
        info.nDims = 4;
        info.pSizes = device->sizes;
        snprintf(info.szDocName, sizeof info.szDocName, "%s input %d", name.c_str(), j + 1);
    }
    // One byte per pixel of the 32 by 16 image, all 7.
    device->data.assign(32 * 16, 7);
    g_devices.push_back(device);
    return device;
}

} // namespace

PLUGIN_API UINT_PTR DevProc(UINT code, UINT_PTR id, LONG_PTR wParam, LONG_PTR lParam)
{
    // For DevInit no device exists yet, so the id must not be read as a Device pointer.
    auto* device = id == kNoDevice || code == DevProcCode::DevInit ? nullptr : reinterpret_cast<Device*>(id);
    Log(device, code, wParam, lParam);
    switch (code) {
    case DevProcCode::DevInit: {
        std::string section = reinterpret_cast<const char*>(wParam);
        if (section == "fail")
            return kNoDevice;
        return reinterpret_cast<UINT_PTR>(Make(section, section, static_cast<UINT>(lParam)));
    }
    case DevProcCode::CreateExtraDev:
        // The extra keeps the section but gets a numbered name such as "extra3#1", which tells it
        // apart in the log, in the layouts and in the GetDevCount answer.
        return reinterpret_cast<UINT_PTR>(
            Make(device->section, device->section + "#" + std::to_string(wParam), static_cast<UINT>(lParam)));
    case DevProcCode::Exit: {
        // Read before the delete below, because the return value depends on the section.
        bool keep = device->section == "keep";
        for (auto it = g_devices.begin(); it != g_devices.end(); ++it)
            if (*it == device) {
                g_devices.erase(it);
                break;
            }
        delete device;
        return keep ? static_cast<UINT_PTR>(-1) : 0;
    }
    case DevProcCode::SetCallback:
        device->callback = reinterpret_cast<DEVCALLBACK>(wParam);
        return 1;
    case DevProcCode::GetParamCount:
        return device->section == "module" ? 0 : 2;
    case DevProcCode::GetParamInfo:
        return reinterpret_cast<UINT_PTR>(wParam == 0 ? &g_classInfo : wParam == 1 ? &g_gainInfo : nullptr);
    // Only parameter 0 writes text. For other indices the call still returns 1 and leaves the
    // caller's buffer as it was.
    case DevProcCode::GetParamValue:
        if (wParam == 0)
            strcpy(reinterpret_cast<char*>(lParam), ("Class " + device->name).c_str());
        return 1;
    case DevProcCode::GetInputCount:
        return static_cast<UINT_PTR>(device->inputs);
    case DevProcCode::GetInputInfo:
        return wParam < device->inputs ? reinterpret_cast<UINT_PTR>(&device->input[wParam]) : 0;
    case DevProcCode::GetDataProc:
        // The unary plus turns the captureless lambda into a plain function pointer, which the
        // cast to an integer needs.
        return reinterpret_cast<UINT_PTR>(
            +[](UINT_PTR id, UINT, UINT) -> void* { return reinterpret_cast<Device*>(id)->data.data(); });
    case DevProcCode::GetConfig: {
        auto found = g_layouts.find(device->name + "/" + reinterpret_cast<const char*>(wParam));
        if (found == g_layouts.end())
            return 0;
        *reinterpret_cast<CString*>(lParam) = found->second.c_str();
        return 1;
    }
    case DevProcCode::SetConfig:
        g_layouts[device->name + "/" + reinterpret_cast<const char*>(wParam)] =
            static_cast<const char*>(*reinterpret_cast<CString*>(lParam));
        return 1;
    case DevProcCode::GetMainTitle:
        if (device->section != "titled")
            return 0;
        // Selector 3 is declined, 0 gives an empty line, and other values give the fixed text.
        if (lParam == 3)
            return 0;
        if (lParam == 0)
            reinterpret_cast<char*>(wParam)[0] = '\0';
        else
            strcpy(reinterpret_cast<char*>(wParam), "Test line");
        return 1;
    // The count includes the device itself. The name is tested as well as the section, so "extra3"
    // reports 3 while "extra3#1" reports 1 and asks for no extras of its own.
    case DevProcCode::GetDevCount:
        *reinterpret_cast<int*>(wParam) = device->section == "extra3" && device->name == "extra3" ? 3 : 1;
        return 0;
    case DevProcCode::GetDisplayName:
        if (device->section == "titled")
            strcpy(reinterpret_cast<char*>(wParam), "Titled Device");
        return 0;
    case DevProcCode::CanClose:
        return device->section == "veto" ? 1 : 0;
    case DevProcCode::UpdateEnable:
    case DevProcCode::SetHwnd:
        return 1;
    default:
        return 0;
    }
}

// Declines the line whose section is "decline".
PLUGIN_API UINT_PTR DevInfoProc(UINT code, UINT_PTR id, LONG_PTR, LONG_PTR)
{
    return code == 0 && id && strcmp(reinterpret_cast<const char*>(id), "decline") == 0 ? 1 : 0;
}

PLUGIN_API const char* TestPluginLog()
{
    // The pointer refers to the live log, so a caller must copy the text before another device
    // call or a reset.
    return g_log.c_str();
}

PLUGIN_API void TestPluginReset()
{
    g_log.clear();
    g_layouts.clear();
}

// The named device reports through its callback as a device thread would.
PLUGIN_API UINT TestPluginFire(const char* name, UINT code, LONG_PTR wParam, LONG_PTR lParam)
{
    // Passes the device's own list index to the callback. The result is -1 as a UINT when no
    // device of that name has a callback set.
    for (Device* device : g_devices)
        if (device->name == name && device->callback)
            return device->callback(code, device->listIndex, wParam, lParam);
    return static_cast<UINT>(-1);
}
