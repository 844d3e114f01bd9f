// Failure reporting of scriptable members: member messages as error information, the string-table
// form, and the three catch styles, driven through the scriptable test spot of VbaObjectTests.cpp.

#include "VkVbaError.h"

#include "com/combstr.h"
#include "com/comptr.h"
#include "com/comvariant.h"
#include "com/dispatch.h"
#include "com/register.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace vbatest
{
// The caller receives one reference; SetUp hands it to a smart pointer with Attach, which adds
// none.
IDispatch* NewBoundSpot();
const CLSID& SpotClsid();
const char* SpotSourceFile();
const char* SpotTimestamp();
int LiveTestExceptions();
std::string TestExceptionMessage();
} // namespace vbatest

namespace
{

// {7A3E5C10-2B6D-4F1E-8C21-5D00000000F0}: a class nobody registers.
constexpr CLSID kUnregistered = {
    0x7A3E5C10, 0x2B6D, 0x4F1E, {0x8C, 0x21, 0x5D, 0x00, 0x00, 0x00, 0x00, 0xF0}};
// {7A3E5C10-2B6D-4F1E-8C21-5D00000000F1}
constexpr IID kNamedInterface = {
    0x7A3E5C10, 0x2B6D, 0x4F1E, {0x8C, 0x21, 0x5D, 0x00, 0x00, 0x00, 0x00, 0xF1}};

// A copy of the thread's error information. With present false the other fields hold their
// defaults and say nothing about an error.
struct ThreadError {
    bool present = false;
    std::string description;
    std::string source;
    GUID iid = GUID_NULL;
    std::string helpFile;
    DWORD helpContext = 0;
};

// Takes the thread's error information.
ThreadError TakeError()
{
    ThreadError error;
    // GetErrorInfo passes its reference to the caller and clears the thread's slot, so a second
    // call without a new error reports present as false.
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return error;
    error.present = true;
    CComBSTR text;
    info->GetDescription(&text);
    error.description = text.ToUtf8();
    // Emptied before its address is passed again, or the next string would overwrite one that is
    // still owned.
    text.Empty();
    info->GetSource(&text);
    error.source = text.ToUtf8();
    text.Empty();
    info->GetHelpFile(&text);
    error.helpFile = text.ToUtf8();
    info->GetGUID(&error.iid);
    info->GetHelpContext(&error.helpContext);
    info->Release();
    return error;
}

struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// Message boxes, the string loader, the registration and the thread's error information all
// outlive a single test. SetUp therefore replaces or clears what the tests observe, and TearDown
// puts it back, so no test depends on what an earlier one left behind.
class VbaErrorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        SetErrorInfo(0, nullptr);
        boxes.clear();
        oldHandler = lw::SetMessageBoxHandler(&RecordBox, nullptr);
        spot.Attach(vbatest::NewBoundSpot());
        ASSERT_TRUE(spot);
    }
    void TearDown() override
    {
        // Released by hand because the member's destructor would run only after CoUninitialize
        // below.
        spot.Release();
        lw::SetMessageBoxHandler(oldHandler, nullptr);
        lw::SetStringLoader(oldLoader);
        if (registered)
            lw::UnregisterServerClass(vbatest::SpotClsid(), "Varnok.TestSpot.1", "Varnok.TestSpot");
        SetErrorInfo(0, nullptr);
        CoUninitialize();
    }

    static int RecordBox(HWND owner, const char* text, const char* caption, UINT type, void*)
    {
        // Null text or caption becomes an empty string, since a std::string must not be built from
        // a null pointer.
        boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
        return IDOK;
    }

    // Called in the middle of a test where both cases matter: before it the error source is empty,
    // after it the source is the ProgID. The flag is set only on success, so TearDown removes just
    // what was registered.
    void RegisterProgId()
    {
        ASSERT_EQ(lw::RegisterServerClass(vbatest::SpotClsid(), "Varnok.TestSpot.1", "Varnok.TestSpot",
                                          "TestSpot Class", "/nonexistent/libTestSpot.so"),
                  S_OK);
        registered = true;
    }

    // Spot.Fail(style, kind) through IDispatch, without EXCEPINFO: the member's own code comes back and
    // its error information stays with the thread.
    HRESULT Fail(LONG style, LONG kind)
    {
        LPOLESTR names[] = {const_cast<LPOLESTR>(u"Fail")};
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr = spot->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            return hr;
        // DISPPARAMS lists arguments last to first, so kind goes to index 0 and style to index 1.
        CComVariant args[2] = {CComVariant(static_cast<int>(kind)), CComVariant(static_cast<int>(style))};
        VARIANT rgvarg[2] = {args[0], args[1]};
        DISPPARAMS params{rgvarg, nullptr, 2, 0};
        return spot->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                            nullptr);
    }

    // The exception text with file, line and time stamp taken apart.
    static void ExpectExceptionText(const std::string& text, const std::string& quoted)
    {
        std::smatch parts;
        // An empty quoted means the text must have no quoted message. The pattern with a message
        // has one more group in front, which moves the file from group 1 to 2 and the line and
        // time stamp along with it. The dot does not match a line break, so the time stamp ends
        // where the second line starts.
        std::regex shape(quoted.empty()
                             ? "^Exception in (.*), ([0-9]+) @ (.*)\nSave the images and restart Qz-K7\\.$"
                             : "^Exception '(m+)' in (.*), ([0-9]+) @ (.*)\nSave the images and "
                               "restart Qz-K7\\.$");
        ASSERT_TRUE(std::regex_match(text, parts, shape)) << text;
        size_t first = quoted.empty() ? 1 : 2;
        if (!quoted.empty()) {
            EXPECT_EQ(parts[1].str(), quoted);
        }
        EXPECT_EQ(parts[first].str(), vbatest::SpotSourceFile());
        // Only the sign is checked, as the exact line shifts with edits to the file that holds the
        // spot.
        EXPECT_GT(std::stoi(parts[first + 1].str()), 0);
        EXPECT_EQ(parts[first + 2].str(), vbatest::SpotTimestamp());
    }

    // Static because RecordBox, a static member, has no fixture object to write to; SetUp empties
    // it for each test.
    static inline std::vector<Box> boxes;
    lw::MessageBoxHandler oldHandler = nullptr;
    // Read when the fixture is constructed, before a test body can install its own loader.
    lw::StringLoader oldLoader = lw::GetStringLoader();
    bool registered = false;
    CComPtr<IDispatch> spot;
};

TEST_F(VbaErrorTest, MemberMessagesCarryTheClassProgIdAsSource)
{
    // The code passed in comes back unchanged, so a member can report and return in one statement.
    EXPECT_EQ(lw::VkReportError(vbatest::SpotClsid(), "no such view", GUID_NULL, E_INVALIDARG), E_INVALIDARG);
    ThreadError error = TakeError();
    ASSERT_TRUE(error.present);
    EXPECT_EQ(error.description, "no such view");
    EXPECT_EQ(error.source, ""); // the class is in the class table without a ProgID
    EXPECT_EQ(error.iid, GUID_NULL);
    EXPECT_EQ(error.helpFile, "");
    EXPECT_EQ(error.helpContext, 0u);

    RegisterProgId();
    // No code chosen: DISP_E_EXCEPTION; a named interface goes into the error information.
    EXPECT_EQ(lw::VkReportError(vbatest::SpotClsid(), u"wide text", kNamedInterface), DISP_E_EXCEPTION);
    error = TakeError();
    EXPECT_EQ(error.description, "wide text");
    EXPECT_EQ(error.source, "Varnok.TestSpot.1");
    EXPECT_EQ(error.iid, kNamedInterface);

    // A class without registration still gets its message through; only the source stays empty.
    EXPECT_EQ(lw::VkReportError(kUnregistered, "x"), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeError().source, "");
}

TEST_F(VbaErrorTest, StringTableMessagesFallBackToUnknownError)
{
    lw::SetStringLoader(nullptr);
    // With no loader the text falls back, and the code is built from the string number: 105 is
    // 0x69, added to 0x80040000.
    EXPECT_EQ(lw::VkReportError(kUnregistered, 105u), static_cast<HRESULT>(0x80040069u));
    EXPECT_EQ(TakeError().description, "Unknown Error");

    lw::SetStringLoader([](UINT id, CString& out) -> BOOL {
        if (id != 7)
            return FALSE;
        out = "The document is read-only.";
        return TRUE;
    });
    // A code given by the caller wins over the one built from the string number, which would be
    // 0x80040007 here.
    EXPECT_EQ(lw::VkReportError(kUnregistered, 7u, GUID_NULL, E_ACCESSDENIED), E_ACCESSDENIED);
    EXPECT_EQ(TakeError().description, "The document is read-only.");
    EXPECT_EQ(lw::VkReportError(kUnregistered, 8u), static_cast<HRESULT>(0x80040008u));
    EXPECT_EQ(TakeError().description, "Unknown Error");
}

TEST_F(VbaErrorTest, MembersReportTheirOwnMessages)
{
    RegisterProgId();
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"Name")};
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(spot->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    // A property put must name its single argument DISPID_PROPERTYPUT; hence one argument and one
    // named argument.
    auto put = [&](const char* value) {
        CComVariant arg(value);
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&arg, &named, 1, 1};
        return spot->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                            nullptr, nullptr);
    };
    EXPECT_EQ(put(""), E_INVALIDARG);
    ThreadError error = TakeError();
    EXPECT_EQ(error.description, "A spot needs a name.");
    EXPECT_EQ(error.source, "Varnok.TestSpot.1");
    EXPECT_EQ(put("?"), DISP_E_EXCEPTION);
    EXPECT_EQ(TakeError().description, "Which name?");
    // Also puts back the name that the shared owner starts with, as its state lasts beyond this
    // test.
    EXPECT_EQ(put("spot"), S_OK);
}

TEST_F(VbaErrorTest, ErrorIdReportNamesClassAndMember)
{
    // The three kinds of exception must be indistinguishable to the caller: same code, same text,
    // no interface.
    for (LONG kind : {1, 2, 3}) {
        EXPECT_EQ(Fail(0, kind), E_FAIL) << kind;
        ThreadError error = TakeError();
        ASSERT_TRUE(error.present);
        EXPECT_EQ(error.description, "Error ID: CTestSpot::Fail");
        EXPECT_EQ(error.source, "");
        EXPECT_EQ(error.iid, GUID_NULL);
    }
    EXPECT_EQ(vbatest::LiveTestExceptions(), 0); // the framework exception was deleted

    RegisterProgId();
    EXPECT_EQ(Fail(0, 2), E_FAIL);
    EXPECT_EQ(TakeError().source, "Varnok.TestSpot.1");
    EXPECT_TRUE(boxes.empty());

    // Kind 0 throws nothing, so the body runs through and leaves no error information.
    EXPECT_EQ(Fail(0, 0), S_OK);
    EXPECT_FALSE(TakeError().present);
}

TEST_F(VbaErrorTest, ExceptionBoxShowsOneBoxAndFails)
{
    EXPECT_EQ(Fail(1, 1), E_FAIL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].caption, "Exception");
    EXPECT_EQ(boxes[0].type, MB_OK);
    // The exception's message has 300 characters, of which the box text keeps the first 255.
    ExpectExceptionText(boxes[0].text, vbatest::TestExceptionMessage().substr(0, 255));
    EXPECT_EQ(vbatest::LiveTestExceptions(), 0);
    EXPECT_FALSE(TakeError().present);

    boxes.clear();
    // A standard exception and a thrown int give the text without a quoted message; even the
    // what() text "standard" is not shown.
    EXPECT_EQ(Fail(1, 2), E_FAIL);
    EXPECT_EQ(Fail(1, 3), E_FAIL);
    ASSERT_EQ(boxes.size(), 2u);
    ExpectExceptionText(boxes[0].text, "");
    ExpectExceptionText(boxes[1].text, "");
    EXPECT_FALSE(TakeError().present);
}

// Style 2 produces the same text as the box, but hands it to the caller as error information and
// shows no box.
TEST_F(VbaErrorTest, ExceptionReportGivesTheBoxTextAsErrorInformation)
{
    RegisterProgId();
    EXPECT_EQ(Fail(2, 1), E_FAIL);
    ThreadError error = TakeError();
    ASSERT_TRUE(error.present);
    ExpectExceptionText(error.description, vbatest::TestExceptionMessage().substr(0, 255));
    EXPECT_EQ(error.source, "Varnok.TestSpot.1");
    EXPECT_EQ(error.iid, GUID_NULL);
    EXPECT_EQ(error.helpFile, "");
    EXPECT_EQ(vbatest::LiveTestExceptions(), 0);

    EXPECT_EQ(Fail(2, 3), E_FAIL);
    ExpectExceptionText(TakeError().description, "");
    EXPECT_TRUE(boxes.empty());
}

// The entry checks on their own, in a plain function.
HRESULT Entry(BSTR* out, const void* bound)
{
    VK_CHECK_POINTER(out);
    VK_CHECK_ATTACHED(bound);
    *out = nullptr;
    return S_OK;
}

TEST(VbaEntryChecks, PointerBeforeBinding)
{
    int owner = 0;
    // A recognisable non-null value that is never dereferenced. It shows that a failed binding
    // check leaves the caller's variable untouched.
    BSTR out = reinterpret_cast<BSTR>(&owner);
    // Both arguments are bad here, and the pointer check has to win.
    EXPECT_EQ(Entry(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(Entry(&out, nullptr), RPC_E_DISCONNECTED);
    EXPECT_EQ(out, reinterpret_cast<BSTR>(&owner));
    EXPECT_EQ(Entry(&out, &owner), S_OK);
    EXPECT_EQ(out, nullptr);
}

} // namespace
