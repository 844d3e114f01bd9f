#pragma once
// What the document library's fuzz targets start with: a folder of the run's own for the registry,
// settings and files, a QApplication on the offscreen platform, COM, and message boxes answered
// with their default button.

#include "FuzzFolder.h"
#include "LumwiseDoc.h"

#include "com/objbase.h"
#include "win32/debug.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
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

// One input of a reader's target: the bytes go into the file of the run's folder and are read into a
// document with the format, a second time when the first read took them (so that what the first
// left behind is used once more). Inputs above a MiB are skipped: the readers' bounds are reached
// with small ones.
template <class Format>
int ReadInputTwice(const std::string& folder, const char* name, const uint8_t* data, size_t size)
{
    if (size > (size_t(1) << 20))
        return 0;
    const std::string path = folder + "/" + name;
    WriteInput(path, data, size);
    Format format;
    {
        CLumwiseDoc doc;
        doc.m_bAutoDelete = FALSE;
        if (format.ReadDocument(&doc, path.c_str()))
            format.ReadDocument(&doc, path.c_str());
    }
    QCoreApplication::processEvents();
    return 0;
}

} // namespace lw::test
