#pragma once
// What the document library's fuzz targets start with: a folder of the run's own for the registry,
// settings and files, a QApplication on the offscreen platform, COM, and message boxes answered
// with their default button.

#include "FuzzFolder.h"

#include "com/objbase.h"
#include "win32/debug.h"

#include <QApplication>

#include <string>

namespace lw::test
{

inline std::string StartDocumentRun(char** argv, const char* name)
{
    const std::string folder = FuzzFolder(name);
    KeepSettingsIn(folder);
    static int qtArgc = 1;
    static QApplication app(qtArgc, argv);
    ::CoInitialize(nullptr);
    lw::SetMessageBoxHandler(
        [](HWND, const char*, const char*, UINT type, void*) { return lw::DefaultMessageBoxAnswer(type); },
        nullptr);
    return folder;
}

} // namespace lw::test
