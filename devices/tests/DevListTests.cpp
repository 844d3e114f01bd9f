// The device list: its layout, the load handshake with the test plug-in, one document per input,
// stop, close check and unload, the callback and the lookups.
#include "BufRef.h"
#include "DevTestUtil.h"
#include "IdsDoc.h"
#include "LumwiseDoc.h"
#include "Tintset/Tintset.h"
#include "VkProfile.h"

#include <cstddef>
#include <gtest/gtest.h>

using devtest::Boxes;
using devtest::Folders;
using devtest::Plugin;

namespace
{

// Runs the device framework against a real plug-in library and checks it mostly through the log
// that the plug-in keeps of the codes it receives. A test writes a configuration, starts the
// devices from it, and compares the list entries, the documents and the logged calls. The fixture
// holds the temporary folders and a library handle of its own, so the log can still be read after
// the framework has unloaded its entries. List, listener and document hooks are shared by the
// process, so the fixture's teardown resets them after each of its tests.
TEST(DevListLayout, RecordsHaveTheDocumentedOffsets)
{
    // Two text fields of 260 bytes end at 520, two four-byte counts follow, and the pointer at 528
    // closes a record of 536 bytes.
    EXPECT_EQ(offsetof(SDEVLIST, szProfile), 0u);
    EXPECT_EQ(offsetof(SDEVLIST, szConfiguration), 260u);
    EXPECT_EQ(offsetof(SDEVLIST, nAllocated), 520u);
    EXPECT_EQ(offsetof(SDEVLIST, nDevices), 524u);
    EXPECT_EQ(offsetof(SDEVLIST, pEntries), 528u);
    EXPECT_EQ(sizeof(SDEVLIST), 536u);

    // The four text fields are 260 bytes apart: 16, 276, 536, 796, and then 1056, which is already
    // a multiple of eight for the first procedure pointer. Plug-ins and framework share these
    // records, so a field inserted in the middle moves all that follow it.
    EXPECT_EQ(offsetof(_SDEVENTRY, hLib), 0u);
    EXPECT_EQ(offsetof(_SDEVENTRY, nDeviceId), 8u);
    EXPECT_EQ(offsetof(_SDEVENTRY, szName), 16u);
    EXPECT_EQ(offsetof(_SDEVENTRY, szLibrary), 276u);
    EXPECT_EQ(offsetof(_SDEVENTRY, szIniFile), 536u);
    EXPECT_EQ(offsetof(_SDEVENTRY, szSection), 796u);
    EXPECT_EQ(offsetof(_SDEVENTRY, pfnDevProc), 1056u);
    EXPECT_EQ(offsetof(_SDEVENTRY, pfnDataProc), 1064u);
    EXPECT_EQ(offsetof(_SDEVENTRY, nParams), 1072u);
    EXPECT_EQ(offsetof(_SDEVENTRY, pParams), 1080u);
    EXPECT_EQ(offsetof(_SDEVENTRY, nInputs), 1088u);
    EXPECT_EQ(offsetof(_SDEVENTRY, pDocs), 1096u);
    EXPECT_EQ(offsetof(_SDEVENTRY, nListeners), 1104u);
    EXPECT_EQ(offsetof(_SDEVENTRY, ppfnListeners), 1112u);
    EXPECT_EQ(sizeof(_SDEVENTRY), 1120u);

    EXPECT_EQ(offsetof(SDEVPARAM, pszName), 0u);
    EXPECT_EQ(offsetof(SDEVPARAM, refList), 8u);

    EXPECT_EQ(offsetof(DEV_INPUT_INFO, nPixelType), 0u);
    EXPECT_EQ(offsetof(DEV_INPUT_INFO, nDims), 4u);
    EXPECT_EQ(offsetof(DEV_INPUT_INFO, pSizes), 8u);
    EXPECT_EQ(offsetof(DEV_INPUT_INFO, ppszLabels), 16u);
    EXPECT_EQ(offsetof(DEV_INPUT_INFO, pData), 24u);
    EXPECT_EQ(offsetof(DEV_INPUT_INFO, szDocName), 40u);
    // Both records keep the sizes and the labels at the same offsets, so code that reads these two
    // fields finds them in either one.
    EXPECT_EQ(offsetof(DEV_INPUT_FORMAT, pSizes), offsetof(DEV_INPUT_INFO, pSizes));
    EXPECT_EQ(offsetof(DEV_INPUT_FORMAT, ppszLabels), offsetof(DEV_INPUT_INFO, ppszLabels));
    EXPECT_EQ(offsetof(DEV_INFO, pszName), 8u);
}

TEST(DevListPlugins, LibraryFieldsNameFilesOfThePluginFolderOnly)
{
    const CString folder = lw::DevicesGetPluginFolder();
    EXPECT_EQ(folder, CString(lw::GetProgramFolder().c_str()) + "plugins/");
    // A caller's own program folder holds its own plug-ins.
    lw::SetDevicesProgramFolder("/tmp/elsewhere/");
    EXPECT_EQ(lw::DevicesGetPluginFolder(), CString("/tmp/elsewhere/plugins/"));
    // The error argument may be null when the caller wants no text.
    EXPECT_EQ(lw::DevicesPluginPath("QzLauncher", nullptr), CString("/tmp/elsewhere/plugins/QzLauncher.so"));
    // Null returns to the default folder. The cases below compare with the path read at the start,
    // so they need this reset.
    lw::SetDevicesProgramFolder(nullptr);
    // A bare name gets ".so", a ".dll" ending in either case is replaced by it, and an existing
    // ".so" stays. A field with a folder in it, or an empty one, gives an empty path and an error
    // text.
    struct Case {
        const char* field;
        const char* file; // null: refused
    } cases[] = {
        {"devtestplugin", "devtestplugin.so"},
        {"devtestplugin.dll", "devtestplugin.so"},
        {"Trevix.DLL", "Trevix.so"},
        {"x.so", "x.so"},
        {"../devtestplugin.so", nullptr},
        {"/usr/lib/libc.so.6", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        CString error;
        CString path = lw::DevicesPluginPath(c.field, &error);
        if (c.file) {
            EXPECT_EQ(path, folder + c.file) << c.field;
        } else {
            EXPECT_TRUE(path.IsEmpty()) << c.field;
            EXPECT_FALSE(error.IsEmpty()) << c.field;
        }
    }
}

// The member order matters: folders is built first and redirects the plug-in folder, from which
// plugin then loads its library. Destruction runs the other way round, after TearDown has already
// stopped the devices.
class DevListTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_NE(plugin.module, nullptr) << "the test plug-in is missing"; }
    void TearDown() override
    {
        // Some tests have called this themselves already, so an exit with nothing loaded has to be
        // accepted. It also runs when an ASSERT has ended a test early, which keeps loaded devices
        // out of the next one.
        DevicesExit();
        DevicesSetListenProc(nullptr);
        lw::SetDeviceDocHooks({});
    }

    // A configuration of these lines and the path of its default profile.
    CString Configure(const std::string& lines)
    {
        // The same name is used for each call, so a second Configure in one test replaces the
        // lines of the first.
        folders.WriteConfiguration("Rig", lines);
        CDevicesProfile profile;
        EXPECT_TRUE(profile.SetQziPath("Rig"));
        return profile.GetQziPath();
    }

    // No index check is made, and the table is gone after DevicesExit. Take a fresh reference
    // after each start instead of keeping one.
    static _SDEVENTRY& Entry(UINT i) { return DevicesGetList()->pEntries[i]; }
    static CLumwiseDoc* Doc(UINT i, UINT j) { return Entry(i).pDocs[j]; }

    Folders folders;
    Plugin plugin;
};

TEST_F(DevListTest, LoadsDevicesThenModulesWithTheCodesInOrder)
{
    Boxes boxes;
    // MODULE1 stands between the two devices on purpose: the list must come out as Test Camera,
    // Second, Tool. The blanks after the commas are dropped, while the one inside the quotes
    // stays.
    CString profile = Configure("DEVICE1=\"Test Camera\", devtestplugin, cam\n"
                                "MODULE1=Tool,devtestplugin.dll,module\n"
                                "DEVICE2=Second,devtestplugin,two,-\n");
    ASSERT_EQ(DevicesInit(nullptr, profile, nullptr), 1);
    EXPECT_EQ(bDevicesInitOk, 1);
    EXPECT_TRUE(boxes.texts.empty());

    SDEVLIST* list = DevicesGetList();
    EXPECT_STREQ(list->szProfile, profile);
    EXPECT_STREQ(list->szConfiguration, "Rig");
    ASSERT_EQ(list->nDevices, 3u);
    // Room is taken for a hundred entries at once, so three devices leave 97 free.
    EXPECT_EQ(list->nAllocated, 100u);
    EXPECT_STREQ(Entry(0).szName, "Test Camera");
    EXPECT_STREQ(Entry(0).szLibrary, "devtestplugin");
    EXPECT_STREQ(Entry(0).szSection, "cam");
    EXPECT_STREQ(Entry(0).szIniFile, profile);
    EXPECT_STREQ(Entry(1).szName, "Second");
    EXPECT_STREQ(Entry(2).szName, "Tool");
    EXPECT_STREQ(Entry(2).szLibrary, "devtestplugin.dll");

    // These are the codes a device gets while it loads, in this order, with 5 sent twice. The two
    // lines with "-" precede them for each entry.
    const char* load[] = {" 3", " 4", " 5", " 5", " 22", " 9", " 12", " 2", " 20", " 23"};
    std::string expected;
    for (const char* device : {"cam", "two"}) {
        expected += "- 3\n- 0\n";
        for (const char* code : load)
            expected += std::string(device) + code + "\n";
    }
    // Documents come after both devices have loaded. Each input takes the run 10, 14, 16 before
    // the next input starts, so "two" with its two inputs has two runs. The starts, 13(1,input),
    // follow when all documents exist.
    expected += "cam 10(0)\ncam 14(DocInfo-0)\ncam 16(0)\n";
    expected += "two 10(0)\ntwo 14(DocInfo-0)\ntwo 16(0)\ntwo 10(1)\ntwo 14(DocInfo-1)\ntwo 16(1)\n";
    expected += "cam 13(1,0)\ntwo 13(1,0)\ntwo 13(1,1)\n";
    // The module is loaded after the devices have been started, and it is not sent 5 or 12. It has
    // no inputs, yet it still gets one start, 13(1,0).
    expected += "- 3\n- 0\nmodule 3\nmodule 4\nmodule 22\nmodule 9\nmodule 2\nmodule 20\nmodule 23\n";
    expected += "module 13(1,0)\n";
    // Code 27 closes the sequence and goes to all three entries in list order, once everything is
    // running.
    expected += "cam 27\ntwo 27\nmodule 27\n";
    EXPECT_EQ(plugin.Take(), expected);

    // One document per input, marked as device documents, of the input's format.
    EXPECT_EQ(Entry(0).nInputs, 1u);
    EXPECT_EQ(Entry(1).nInputs, 2u);
    EXPECT_EQ(Entry(2).nInputs, 0u);
    EXPECT_EQ(Entry(2).nParams, 0u);
    ASSERT_NE(Doc(0, 0), nullptr);
    ASSERT_NE(Doc(1, 1), nullptr);
    EXPECT_NE(Doc(1, 0), Doc(1, 1));
    EXPECT_EQ(Doc(0, 0)->GetTitle(), "cam input 1");
    EXPECT_EQ(Doc(1, 1)->GetTitle(), "two input 2");
    EXPECT_EQ(Doc(0, 0)->m_bDeviceDoc, 1);
    EXPECT_EQ(Doc(0, 0)->m_aSize[2], 32);
    EXPECT_EQ(Doc(0, 0)->m_aSize[3], 16);
    // The getter hands over a counted COM reference, which has to be released here.
    IColorSchemeCollection* schemes = nullptr;
    Doc(0, 0)->get_ColorSchemes(&schemes);
    EXPECT_NE(schemes, nullptr);
    if (schemes)
        schemes->Release();

    // Stop: last first, the layouts handed over last first.
    EXPECT_EQ(DevicesStop(), 1);
    // A stop sends 13(0,0) once per entry, not once per input. Within "two" the document of input
    // 1 goes before that of input 0.
    EXPECT_EQ(plugin.Take(), "module 13(0,0)\ntwo 13(0,0)\ntwo 15(DocInfo-1)\ntwo 15(DocInfo-0)\n"
                             "cam 13(0,0)\ncam 15(DocInfo-0)\n");
    // Stopping ends the documents but keeps the entries, so the libraries are still loaded until
    // the exit.
    EXPECT_EQ(DevicesGetList()->nDevices, 3u);

    EXPECT_EQ(DevicesExit(), 1);
    // The exit stops each entry again before its code 1. No 15 appears this time, because the
    // documents went with the earlier stop.
    EXPECT_EQ(plugin.Take(), "module 13(0,0)\nmodule 1\ntwo 13(0,0)\ntwo 1\ncam 13(0,0)\ncam 1\n");
    EXPECT_EQ(bDevicesInitOk, 0);
    // The list record itself outlives the exit, so the pointer taken before it can still be read;
    // what it held is cleared.
    EXPECT_EQ(list->nDevices, 0u);
    EXPECT_EQ(list->nAllocated, 0u);
    EXPECT_EQ(list->pEntries, nullptr);
}

TEST_F(DevListTest, LayoutsGoBackToTheDocumentsAtTheNextStart)
{
    Boxes boxes;
    CString profile = Configure("DEVICE1=Cam,devtestplugin,cam\n");
    ASSERT_EQ(DevicesInit(nullptr, profile, nullptr), 1);
    // Keys and value are separated by tabs: the path "history", "pinhole" leads to the value 42.
    char history[] = "history\tpinhole\t42\n";
    char* text = history;
    Doc(0, 0)->m_infoList.SetAllText(text, "history");
    DevicesStop();
    DevicesExit();
    plugin.Take();

    // The second start makes a new document from the same profile, so Doc(0, 0) must be looked up
    // again.
    ASSERT_EQ(DevicesInit(nullptr, profile, nullptr), 1);
    CString pinhole;
    // If the text had been lost between the runs, the default "none" would come back instead of
    // 42.
    Doc(0, 0)->m_infoList.GetText(pinhole, "history\tpinhole", "none");
    EXPECT_EQ(pinhole, "42");
}

TEST_F(DevListTest, TheFourthFieldNamesTheSettingsFile)
{
    Boxes boxes;
    const std::string own = folders.dir.path() + "/own.ini";
    // Four forms of the field are covered: missing, "-", a full path and a bare file name. The
    // first two both lead to the profile itself.
    CString profile = Configure("DEVICE1=\"Cam One\",devtestplugin\n"
                                "DEVICE2=B,devtestplugin,sec,-\n"
                                "DEVICE3=C,devtestplugin,sec," +
                                own +
                                "\n"
                                "DEVICE4=zdrive,devtestplugin,sec,plain.ini\n");
    ASSERT_EQ(DevicesInit(nullptr, profile, nullptr), 1);
    ASSERT_EQ(GetDeviceCount(), 4);
    // A quoted name keeps its blank; without a section the library field is the section.
    EXPECT_STREQ(Entry(0).szName, "Cam One");
    EXPECT_STREQ(Entry(0).szSection, "devtestplugin");
    EXPECT_STREQ(Entry(0).szIniFile, profile);
    EXPECT_STREQ(Entry(1).szIniFile, profile);
    EXPECT_STREQ(Entry(2).szIniFile, own.c_str());
    // Without an application profile file, a bare name is taken as written.
    EXPECT_STREQ(Entry(3).szIniFile, "plain.ini");
    // The written name zdrive does not stay in the list, while B and C, with the same library and
    // section, keep theirs.
    EXPECT_STREQ(Entry(3).szName, "Telka Z-drive");
}

TEST_F(DevListTest, AnEmptyDeviceSectionIsFilledFromTheFactoryFile)
{
    Boxes boxes;
    const std::string settings = folders.dir.path() + "/dev.ini";
    // The factory file has the same base name as the settings file and lies beside it: dev.qzc for
    // dev.ini.
    lw::test::WriteFile(folders.dir.path() + "/dev.qzc", "[sec]\nGain=5\n");
    lw::test::WriteFile(settings, "[other]\nx=1\n");
    ASSERT_EQ(DevicesInit(nullptr, Configure("DEVICE1=Cam,devtestplugin,sec," + settings + "\n"), nullptr),
              1);
    std::string text = lw::test::ReadFile(settings);
    EXPECT_NE(text.find("[sec]"), std::string::npos) << text;
    EXPECT_NE(text.find("Gain=5"), std::string::npos) << text;
    // The missing section is added to the file, so sections that were there before must survive.
    EXPECT_NE(text.find("x=1"), std::string::npos) << text;
}

TEST_F(DevListTest, ExtraDevicesComeFromTheirCreator)
{
    Boxes boxes;
    // One line gives three entries here: the creator and two extra devices, which the log calls
    // extra3#1 and extra3#2.
    ASSERT_EQ(DevicesInit(nullptr, Configure("DEVICE1=Multi,devtestplugin,extra3\n"), nullptr), 1);
    ASSERT_EQ(GetDeviceCount(), 3);
    EXPECT_EQ(GetDeviceName(0), "Multi");
    // Entries from the same library are told apart by their device id, so an extra device must not
    // share its creator's.
    EXPECT_EQ(Entry(1).nDeviceId == Entry(0).nDeviceId, false);
    std::string log = plugin.Take();
    // Code 21 goes to the creator before the first extra device receives its own 3.
    EXPECT_NE(log.find("- 3\nextra3 21\nextra3#1 3\n"), std::string::npos) << log;
    // The creator hears ExtraDevCreated after its extra devices.
    EXPECT_NE(log.find("extra3#2 23\nextra3 23\n"), std::string::npos) << log;
}

// DEVICE1 is sound in all cases and loads first, so there is something to unload when DEVICE2
// fails.
TEST_F(DevListTest, AFailedLoadUnloadsWhatWasLoaded)
{
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"DEVICE2=Broken,devtestplugin,fail", "initialization of Broken failed"},
        {"DEVICE2=Missing,nosuchplugin", "Error Loading Library nosuchplugin.dll: "},
        {"DEVICE2=Outside,../devtestplugin.so", "Error Loading Library ../devtestplugin.so: plug-in "
                                                "libraries are loaded from the plug-in folder only"},
        {"DEVICE2=NoProc,devnoproc", "Could not find the Module Procedure in devnoproc.dll: "},
        {"DEVICE2=", "device name not found"},
        {"DEVICE2=Nameless", "dll name not found"},
    };
    for (const Case& c : cases) {
        // A new collector per case makes the count of one mean exactly one message for this
        // failure.
        Boxes boxes;
        plugin.Take();
        CString profile = Configure(std::string("DEVICE1=Cam,devtestplugin,cam\n") + c.line + "\n");
        EXPECT_EQ(DevicesInit(nullptr, profile, nullptr), 0) << c.line;
        EXPECT_EQ(bDevicesInitOk, 0);
        EXPECT_EQ(GetDeviceCount(), 0);
        ASSERT_EQ(boxes.texts.size(), 1u) << c.line;
        // A search from the end limited to position 0 is a test for the beginning. The text after
        // it may differ from system to system.
        EXPECT_EQ(boxes.texts[0].rfind(c.message, 0), 0u) << boxes.texts[0];
        std::string log = plugin.Take();
        // The line break belongs to the search text: without it "cam 1" would also be found in
        // "cam 12", which the load sends anyway.
        EXPECT_NE(log.find("cam 1\n"), std::string::npos) << c.line;
        EXPECT_EQ(log.find("cam 10"), std::string::npos) << "no documents after a failed load";
    }
}

TEST_F(DevListTest, TheCloseCheckStopsAtAVetoAndExitMayKeepALibrary)
{
    Boxes boxes;
    CString profile = Configure("DEVICE1=First,devtestplugin,cam\nDEVICE2=Veto,devtestplugin,veto\n"
                                "DEVICE3=Last,devtestplugin,keep\n");
    ASSERT_EQ(DevicesInit(nullptr, profile, nullptr), 1);
    plugin.Take();
    // The flag is set to a known value, as the check after the veto expects it to be still 0.
    g_bSaveAllChangedSettings = 0;
    EXPECT_EQ(DevicesCanClose(), 0);
    // The question goes from the last entry to the first. "keep" agrees, "veto" refuses, and the
    // first device is therefore never asked.
    EXPECT_EQ(plugin.Take(), "keep 34\nkeep 15(DocInfo-0)\nkeep 26\nveto 34\nveto 15(DocInfo-0)\nveto 26\n");
    EXPECT_EQ(g_bSaveAllChangedSettings, 0);
    EXPECT_EQ(GetDeviceCount(), 3);

    // The handle is read before the exit, which frees the entries.
    HMODULE kept = Entry(2).hLib;
    DevicesExit();
    EXPECT_NE(plugin.Take().find("keep 1\n"), std::string::npos);
    // Loading a library again gives the same handle and raises its count, so the handle equals the
    // fixture's own.
    EXPECT_EQ(kept, plugin.module) << "the same library, loaded once more per entry";
}

// The framework takes a plain function pointer with no object to go with it, so the calls are
// gathered in a static vector, which a test has to clear before use.
class Listener
{
  public:
    static UINT Listen(UINT code, UINT index, LONG_PTR wParam, LONG_PTR)
    {
        heard.push_back({code, index, wParam});
        return 0;
    }
    struct Call {
        UINT code;
        UINT index;
        LONG_PTR wParam;
    };
    static std::vector<Call> heard;
};
std::vector<Listener::Call> Listener::heard;

class CountingRef : public CParamRef
{
  public:
    void CallBack(UINT code) override { codes.push_back(code); }
    std::vector<UINT> codes;
};

TEST_F(DevListTest, CallbacksReachReferencesDocumentsAndListeners)
{
    Boxes boxes;
    ASSERT_EQ(DevicesInit(nullptr,
                          Configure("DEVICE1=Cam,devtestplugin,cam\nDEVICE2=Two,devtestplugin,two\n"),
                          nullptr),
              1);
    Listener::heard.clear();
    // The call returns the listener now in force, not the previous one.
    EXPECT_EQ(DevicesSetListenProc(&Listener::Listen), &Listener::Listen);

    CountingRef ref;
    // The list stores the address of a local object, hence the Remove at the end of the test,
    // before the object dies and the devices exit.
    Entry(1).pParams[1].refList.AddTail(&ref);
    EXPECT_EQ(plugin.fire("two", DevCallbackCode::ParamValueChanged, 1, 0), 0u);
    EXPECT_EQ(plugin.fire("two", DevCallbackCode::ParamInfoChanged, 0, 0), 0u);
    // The first call names parameter 1, where the reference hangs, and the second names parameter
    // 0. So the reference hears one code of the two.
    EXPECT_EQ(ref.codes, std::vector<UINT>{DevCallbackCode::ParamValueChanged});

    // A new input format resizes the input's document to the device's data.
    int sizes[4] = {8, 1, 20, 10};
    DEV_INPUT_FORMAT format{2, 4, sizes, nullptr};
    Doc(1, 1)->SetModifiedFlag(TRUE);
    plugin.fire("two", DevCallbackCode::InputFormatChanged, 1, reinterpret_cast<LONG_PTR>(&format));
    EXPECT_EQ(Doc(1, 1)->m_aSize[2], 20);
    EXPECT_EQ(Doc(1, 1)->m_aSize[3], 10);
    // The flag was set just before the call, so this shows that the new format clears it.
    EXPECT_FALSE(Doc(1, 1)->IsModified());
    // Input 0 was not named in the call and must keep its size.
    EXPECT_EQ(Doc(1, 0)->m_aSize[2], 32);
    plugin.fire("two", DevCallbackCode::NewData, 0, 3);

    // The listener hears all four calls, also the second, for which no reference was waiting.
    ASSERT_EQ(Listener::heard.size(), 4u);
    EXPECT_EQ(Listener::heard[0].code, DevCallbackCode::ParamValueChanged);
    EXPECT_EQ(Listener::heard[0].index, 1u);
    EXPECT_EQ(Listener::heard[3].code, DevCallbackCode::NewData);
    Entry(1).pParams[1].refList.Remove(&ref);
}

TEST_F(DevListTest, LookupsByName)
{
    Boxes boxes;
    ASSERT_EQ(DevicesInit(nullptr,
                          Configure("DEVICE1=Cam,devtestplugin,cam\nDEVICE2=Titled,devtestplugin,titled\n"
                                    "MODULE1=Tool,devtestplugin,module\n"),
                          nullptr),
              1);
    // The device's display name replaces the line's name.
    EXPECT_EQ(GetDeviceName(1), "Titled Device");
    EXPECT_EQ(GetDeviceName(7), "");

    int device = -1;
    // An impossible start value shows that the lookup really wrote its answer.
    UINT param = 99;
    // The text may run on after the parameter name: "Gain and more text" still finds parameter 1.
    // FindDevParam below wants the whole name and gives -1 for "Gain value".
    EXPECT_EQ(DevicesFind("Cam", "Gain and more text", &device, &param), 1);
    EXPECT_EQ(device, 0);
    EXPECT_EQ(param, 1u);
    EXPECT_EQ(DevicesFind("Titled Device", "Class", &device, &param), 1);
    EXPECT_EQ(device, 1);
    EXPECT_EQ(param, 0u);
    EXPECT_EQ(DevicesFind("cam", "Gain", &device, &param), 0) << "device names are case-sensitive";
    EXPECT_EQ(DevicesFind("", "Gain", &device, &param), 0);

    // This lookup ignores case, unlike DevicesFind, which has just refused "cam" for "Cam".
    EXPECT_EQ(FindDev(DevicesGetList(), "TOOL"), &Entry(2));
    EXPECT_EQ(FindDev(DevicesGetList(), "nothing"), nullptr);
    EXPECT_EQ(FindDevParam(&Entry(0), "gain"), 1);
    EXPECT_EQ(FindDevParam(&Entry(0), "Gain value"), -1);
    EXPECT_EQ(FindDevParamName(0, "CLASS OF THE DEVICE"), 0);
    // An entry index past the end gives -1, the same answer as an unknown name.
    EXPECT_EQ(FindDevParamName(5, "Gain"), -1);
    EXPECT_EQ(ScanForClass("Class titled"), 1);
    EXPECT_EQ(ScanForClass("Class nobody"), -1);

    _SDEVENTRY* item = nullptr;
    EXPECT_EQ(GetDeviceItem(CString("Tool"), &item), 1);
    EXPECT_EQ(item, &Entry(2));
    // With three entries, 3 is the first index past the end. The call then also clears the
    // pointer, so the entry found before cannot be used by mistake.
    EXPECT_EQ(GetDeviceItem(3, &item), 0);
    EXPECT_EQ(item, nullptr);

    // The titled device answers with an empty title: its list name stands in.
    EXPECT_EQ(DevicesGetTitle(0), "Titled Device");
    EXPECT_EQ(DevicesGetTitle(1), "Test line");
    EXPECT_EQ(DevicesGetIcon(), nullptr);
    plugin.Take();
    DevicesPostLoadBarState();
    EXPECT_EQ(plugin.Take(), "cam 28\ntitled 28\nmodule 28\n");
}

TEST_F(DevListTest, TheTableGrowsByAHundredEntries)
{
    Boxes boxes;
    std::string lines;
    // Modules are used because they have no inputs, so the table can be filled without making 101
    // documents.
    for (int i = 1; i <= 101; ++i)
        lines += "MODULE" + std::to_string(i) + "=M" + std::to_string(i) + ",devtestplugin,module\n";
    ASSERT_EQ(DevicesInit(nullptr, Configure(lines), nullptr), 1);
    EXPECT_EQ(GetDeviceCount(), 101);
    // The 101st entry does not fit into the first hundred, so a second hundred is added: 200. The
    // names at 0 and 100 show that the entries on both sides of the step are intact.
    EXPECT_EQ(DevicesGetList()->nAllocated, 200u);
    EXPECT_EQ(GetDeviceName(0), "M1");
    EXPECT_EQ(GetDeviceName(100), "M101");
}

TEST_F(DevListTest, DocumentsGoThroughTheHooksWhenSet)
{
    static int made = 0, framed = 0, updated = 0, shown = 0;
    // The counters are static so that the lambdas can reach them without a capture. They are
    // cleared here because they keep their values if the test is repeated in one process.
    made = framed = updated = shown = 0;
    lw::DeviceDocHooks hooks;
    hooks.createDocument = [](const char* name, int type, int dims, int* sizes, char** labels, void* data) {
        ++made;
        auto* doc = new CLumwiseDoc;
        doc->SetTitle(name);
        doc->Resize(type, dims, sizes, labels, 0, data, 0);
        return doc;
    };
    hooks.createFrame = [](CLumwiseDoc*) {
        ++framed;
        return static_cast<CFrameWnd*>(nullptr);
    };
    hooks.initialUpdateFrame = [](CFrameWnd*, CLumwiseDoc*) { ++updated; };
    hooks.showImageInfo = [](CLumwiseDoc*) { ++shown; };
    lw::SetDeviceDocHooks(hooks);
    const int showInfo = bLwShowInfoOnStartup;
    bLwShowInfoOnStartup = 1;
    // The count of reports runs on through the process, so the test compares it with its earlier
    // value and not with zero.
    unsigned reported = lw::MissingHookReports("DeviceDocHooks::createDocument");
    Boxes boxes;
    ASSERT_EQ(DevicesInit(nullptr, Configure("DEVICE1=Two,devtestplugin,two\n"), nullptr), 1);
    EXPECT_EQ(made, 2);
    // A frame is asked for once per document. The hook's null answer skips the initial update but
    // not the image information.
    EXPECT_EQ(framed, 2);
    EXPECT_EQ(updated, 0) << "no frame, no initial update";
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(lw::MissingHookReports("DeviceDocHooks::createDocument"), reported);

    // Switched off in the document library, the information is not shown.
    DevicesExit();
    bLwShowInfoOnStartup = 0;
    ASSERT_EQ(DevicesInit(nullptr, Configure("DEVICE1=Two,devtestplugin,two\n"), nullptr), 1);
    bLwShowInfoOnStartup = showInfo;
    // Two more documents are made by the second start, while the number shown stays at 2.
    EXPECT_EQ(made, 4);
    EXPECT_EQ(shown, 2);

    // A document that cannot be made ends the making of documents; the devices still start.
    DevicesExit();
    hooks.createDocument = [](const char*, int, int, int*, char**, void*) {
        return static_cast<CLumwiseDoc*>(nullptr);
    };
    lw::SetDeviceDocHooks(hooks);
    plugin.Take();
    ASSERT_EQ(DevicesInit(nullptr, Configure("DEVICE1=Two,devtestplugin,two\n"), nullptr), 1);
    std::string log = plugin.Take();
    // Code 16 is sent for a finished document, so it is missing here. The start of input 1 still
    // comes, since starting does not depend on documents.
    EXPECT_EQ(log.find("two 16"), std::string::npos);
    EXPECT_NE(log.find("two 13(1,1)"), std::string::npos);
    EXPECT_EQ(Doc(0, 0), nullptr);
}

TEST_F(DevListTest, UnsetDocumentHooksAreReported)
{
    Boxes boxes;
    unsigned before = lw::MissingHookReports("DeviceDocHooks::createDocument");
    unsigned frames = lw::MissingHookReports("DeviceDocHooks::createFrame");
    ASSERT_EQ(DevicesInit(nullptr, Configure("DEVICE1=Cam,devtestplugin,cam\n"), nullptr), 1);
    // The device has one input, so each unset hook is reported once.
    EXPECT_EQ(lw::MissingHookReports("DeviceDocHooks::createDocument"), before + 1);
    EXPECT_EQ(lw::MissingHookReports("DeviceDocHooks::createFrame"), frames + 1);
    EXPECT_NE(Doc(0, 0), nullptr) << "made without a template";
}

TEST_F(DevListTest, OlderProfilesKeepTheirLinesInTheConfigurationSection)
{
    Boxes boxes;
    folders.WriteConfiguration("Old", "");
    CDevicesProfile profile;
    ASSERT_TRUE(profile.SetQziPath("Old"));
    // Written after SetQziPath, so that this text replaces whatever that call has put into the
    // profile.
    lw::test::WriteFile(std::string(profile.GetQziPath()),
                        "[Configuration]\nName=Old\n[Old]\nDEVICE1=Cam,devtestplugin,cam\n");
    ASSERT_EQ(DevicesInit(nullptr, profile.GetQziPath(), nullptr), 1);
    EXPECT_EQ(GetDeviceCount(), 1);
    std::string text = lw::test::ReadFile(std::string(profile.GetQziPath()));
    EXPECT_NE(text.find("[Modules]\nDEVICE1=Cam,devtestplugin,cam"), std::string::npos) << text;
    // The lines move from the section named after the configuration to "Modules". The old section
    // has to go, or the same device would stand in the file twice.
    EXPECT_EQ(text.find("[Old]"), std::string::npos) << text;
}

} // namespace
