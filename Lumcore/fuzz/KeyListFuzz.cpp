// Fuzz target of the shortcut-key lists: the input is an ini file whose "Keys" section is read as
// a key list, each entry shown as the key dialog shows it, the list written into a second file and
// read from there once more.

#include "KeyList.h"

#include "FuzzApplication.h"

#include "win32/file.h"

#include <cstdint>
#include <string>

namespace
{

// Longer files only make the runs slower.
constexpr size_t kMaxInput = 1 << 16;

std::string g_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_folder = lw::test::StartDocumentRun(*argv, "keylistfuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string file = g_folder + "/keys.ini", copy = g_folder + "/copy.ini";
    lw::test::WriteInput(file, data, size);
    CKeyList list;
    list.GetProfile("Keys", file.c_str());
    for (int i = 0; i < list.GetSize(); ++i) {
        list[i].Format();
        list[i].GetMultiString(1);
        list.FindKey(list[i].m_dwKey);
    }
    ::DeleteFileA(copy.c_str());
    if (list.SetProfile("Keys", copy.c_str())) {
        CKeyList again(list);
        again.GetProfile("Keys", copy.c_str());
    }
    return 0;
}
