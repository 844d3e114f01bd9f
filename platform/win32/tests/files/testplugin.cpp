// A plug-in for the module and version tests.

#include "win32/module.h"
#include "win32/version.h"

QZ_VERSION_RESOURCE(QZ_VERSION_MS(1, 2), QZ_VERSION_LS(3, 4), QZ_VERSION_MS(1, 2), QZ_VERSION_LS(0, 0),
                    VS_FF_PRERELEASE, VFT_DLL, "CompanyName", "Varnok", "FileVersion", "1.2.3.4",
                    "ProductName", "Qz test plug-in");

#define QZ_TESTPLUGIN_API extern "C" __attribute__((visibility("default")))

QZ_TESTPLUGIN_API int QzTestPluginAnswer()
{
    return 42;
}

// The plug-in's own module, as a library finds it.
QZ_TESTPLUGIN_API HMODULE QzTestPluginModule()
{
    return lw::GetModuleOfAddress(reinterpret_cast<const void*>(&QzTestPluginAnswer));
}

// Not exported: GetProcAddress must not find it.
extern "C" int QzTestPluginHidden()
{
    return 7;
}
