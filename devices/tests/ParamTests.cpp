// Device parameters: set, snap, limits, texts, notifications and the profile round trip of every
// kind, on a device of the test's own.
#include "DevBase.h"
#include "TempDir.h"
#include "UiTestUtil.h"
#include "win32/profile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Values and texts are matched by index: 10 sits at index 2 and so reads "auto".
const LONG kModes[3] = {0, 5, 10};
const char* const kModeTexts[3] = {"off", "on", "auto"};
const double kSpeeds[3] = {1.0, 2.0, 3.0};
const char* const kSpeedTexts[3] = {"slow", "mid", "fast"};

struct Calls {
    std::vector<std::pair<UINT, UINT>> codes; // (code, parameter id)
};
// RecordCallback is a plain function without access to the fixture, so it finds the running test's
// record here; null between tests.
Calls* g_calls = nullptr;

// The parameter id arrives in wParam. Calls made while no test is recording are dropped.
UINT RecordCallback(UINT code, UINT, LONG_PTR wParam, LONG_PTR)
{
    if (g_calls)
        g_calls->codes.emplace_back(code, static_cast<UINT>(wParam));
    return 0;
}

// Counts notifications instead of showing anything. The counters are atomic because one test
// changes values from a second thread.
class Sink : public IVkPropertyCallback
{
  public:
    DWORD WantsNotify(DWORD) override { return 1; }
    void OnValueChanged() override { ++values; }
    void OnInfoChanged() override { ++infos; }
    // An arbitrary value that the test recognises when RecordParamMacro passes it back.
    HRESULT RecordMacro() override { return 7; }
    std::atomic<int> values{0};
    std::atomic<int> infos{0};
};

// A device with one parameter of each kind. Each parameter registers itself with the device while
// it is constructed, so the order of the member declarations fixes the ids; the order of the
// initializer list has no say in it.
class TestDevice : public CDevBase
{
  public:
    TestDevice()
        : CDevBase(0, nullptr), range(*this, "Range", 0, 0, 100, 10, nullptr, nullptr, ParPersistent),
          level(*this, "Level", 0.5, 0.0, 1.0, 0.1, nullptr, nullptr, ParPersistent),
          flag(*this, "Flag", 0, nullptr, nullptr, ParPersistent),
          mode(*this, "Mode", 0, 3, kModes, kModeTexts, nullptr, nullptr, ParPersistent),
          speed(*this, "Speed", 1.0, 3, kSpeeds, kSpeedTexts, nullptr, nullptr, ParPersistent),
          text(*this, "Text", "first", 16, nullptr, nullptr, ParPersistent),
          variant(*this, "Variant", CComVariant(static_cast<LONG>(3))),
          custom(*this, "Custom", static_cast<DEVPARAMPROC>(&TestDevice::SetCustom),
                 static_cast<DEVPARAMPROC>(&TestDevice::GetCustom))
    {
    }
    // Called through a DEVPARAMPROC, which carries only an untyped pointer: the caller must pass
    // the address of an int. The 1 returned here becomes the result of SetParamValue.
    UINT SetCustom(void* value)
    {
        customValue = *static_cast<int*>(value);
        return 1;
    }
    UINT GetCustom(void* out)
    {
        *static_cast<int*>(out) = customValue;
        return 1;
    }
    using CDevBase::m_bChanged;

    // The ids run from 0 for range to 7 for custom. Tests use some of them as plain numbers, such
    // as 5 for text and 8 for the first parameter added later, so a new member here shifts them.
    CParLongRange range;
    CParDoubleRange level;
    CParBool flag;
    CParLongEnum mode;
    CParDoubleEnum speed;
    CParSzString text;
    CParVariant variant;
    CParCustom custom;
    int customValue = 0;
};

class ParamTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_calls = &calls;
        ini = dir.path() + "/device.ini";
        device = std::make_unique<TestDevice>();
        Start(*device);
    }
    // The device goes first, while g_calls still points to a live record and the directory of the
    // ini file still exists.
    void TearDown() override
    {
        device.reset();
        g_calls = nullptr;
    }
    // Brings a device into the state the tests expect: DevInit loads the persistent values from
    // section "Sim" of the ini file, then the callback is set and updates are enabled. Clearing
    // the record last lets each test count its notifications from zero.
    void Start(TestDevice& d)
    {
        d.DevInit(reinterpret_cast<LONG_PTR>("Sim"), reinterpret_cast<LONG_PTR>(ini.c_str()));
        d.SetCallback(reinterpret_cast<LONG_PTR>(&RecordCallback), 0);
        d.UpdateEnable(1, 0);
        calls.codes.clear();
    }
    // SetParamValue takes an untyped address, so the caller must choose the helper that fits the
    // parameter's type. Flags and long enumerations also take a LONG.
    UINT SetLong(CParBase& par, LONG v) { return par.SetParamValue(&v); }
    UINT SetDouble(CParBase& par, double v) { return par.SetParamValue(&v); }

    // Declared before the device so that the directory is removed after it.
    lw::test::TempDir dir;
    std::string ini;
    Calls calls;
    std::unique_ptr<TestDevice> device;
};

// offsetof is not for the derived records; the distance in a real one is the same.
template <class R, class F> size_t FieldOffset(F R::*field)
{
    // Measuring on a real object avoids forming a member address from a null pointer; being
    // static, it is built once per combination of record and field type.
    static R record{};
    return static_cast<size_t>(reinterpret_cast<const char*>(&(record.*field)) -
                               reinterpret_cast<const char*>(&record));
}

// Fixes the binary layout for 64-bit pointers. The derived records append their fields after the
// 72 bytes of DEV_INFO, so a field inserted there would move all of theirs.
TEST_F(ParamTest, RecordsKeepTheirLayout)
{
    EXPECT_EQ(offsetof(DEV_INFO, nType), 0u);
    EXPECT_EQ(offsetof(DEV_INFO, nKind), 4u);
    EXPECT_EQ(offsetof(DEV_INFO, pszName), 8u);
    EXPECT_EQ(offsetof(DEV_INFO, nDevId), 16u);
    EXPECT_EQ(offsetof(DEV_INFO, nParamId), 24u);
    EXPECT_EQ(offsetof(DEV_INFO, dwFlags), 28u);
    EXPECT_EQ(offsetof(DEV_INFO, pwszFormat), 32u);
    EXPECT_EQ(offsetof(DEV_INFO, dGain), 40u);
    EXPECT_EQ(offsetof(DEV_INFO, dOffset), 48u);
    EXPECT_EQ(offsetof(DEV_INFO, pwszUnit), 56u);
    EXPECT_EQ(offsetof(DEV_INFO, pSink), 64u);
    EXPECT_EQ(sizeof(DEV_INFO), 72u);
    EXPECT_EQ(FieldOffset(&DEV_INFO_LONG_RANGE::lLower), 72u);
    EXPECT_EQ(FieldOffset(&DEV_INFO_LONG_RANGE::lHigher), 76u);
    EXPECT_EQ(FieldOffset(&DEV_INFO_LONG_RANGE::lIncrement), 80u);
    // The last field ends at 84; the pointers and doubles in the base require alignment to 8,
    // which pads the size to 88.
    EXPECT_EQ(sizeof(DEV_INFO_LONG_RANGE), 88u);
    EXPECT_EQ(FieldOffset(&DEV_INFO_DOUBLE_RANGE::dLower), 72u);
    EXPECT_EQ(FieldOffset(&DEV_INFO_DOUBLE_RANGE::dHigher), 80u);
    EXPECT_EQ(FieldOffset(&DEV_INFO_DOUBLE_RANGE::dIncrement), 88u);
    EXPECT_EQ(sizeof(DEV_INFO_DOUBLE_RANGE), 96u);
    EXPECT_EQ(FieldOffset(&DEV_INFO_LONG_ENUM::nCount), 72u);
    // The count takes 4 bytes at 72, and 4 bytes of padding follow so that the pointer starts at a
    // multiple of 8.
    EXPECT_EQ(FieldOffset(&DEV_INFO_LONG_ENUM::plValues), 80u);
    EXPECT_EQ(FieldOffset(&DEV_INFO_LONG_ENUM::ppszTexts), 88u);
    EXPECT_EQ(FieldOffset(&DEV_INFO_LONG_ENUM::phIcons), 96u);
    EXPECT_EQ(sizeof(DEV_INFO_LONG_ENUM), 104u);
    EXPECT_EQ(FieldOffset(&DEV_INFO_DOUBLE_ENUM::pdValues), 80u);
    EXPECT_EQ(sizeof(DEV_INFO_DOUBLE_ENUM), 104u);
    EXPECT_EQ(FieldOffset(&DEV_INFO_SZSTRING::nSize), 72u);
    EXPECT_EQ(sizeof(DEV_INFO_SZSTRING), 80u);
}

// Parameters are numbered from 0 in order of registration, and the rows of the table follow that
// order, so the loop's id is also the expected parameter id.
TEST_F(ParamTest, RegistrationGivesIdsAndDescriptions)
{
    EXPECT_EQ(device->GetParamCount(0, 0), 8u);
    struct Case {
        CParBase* par;
        int type;
        int kind;
        DWORD flags;
    } cases[] = {
        {&device->range, DevTypeLong, DevKindRange, 0},
        {&device->level, DevTypeDouble, DevKindRange, 0},
        {&device->flag, DevTypeBool, DevKindEnum, 0x7FE0},
        {&device->mode, DevTypeLong, DevKindEnum, 0x7FE0},
        {&device->speed, DevTypeDouble, DevKindEnum, 0x7FE0},
        {&device->text, DevTypeSzString, DevKindPlain, 0},
        {&device->variant, DevTypeVariant, DevKindPlain, 0x7FE0},
        {&device->custom, DevTypeCustom, DevKindPlain, 0x7FE0},
    };
    UINT id = 0;
    for (const Case& c : cases) {
        DEV_INFO* info = reinterpret_cast<DEV_INFO*>(device->GetParamInfo(id, 0));
        // The device must hand out the parameter's own record, not a copy: other code changes it
        // in place, for example to set pSink.
        ASSERT_EQ(info, c.par->GetParamInfo());
        EXPECT_EQ(info->nParamId, id);
        EXPECT_EQ(info->nDevId, reinterpret_cast<UINT_PTR>(device.get()));
        EXPECT_EQ(info->nType, c.type) << info->pszName;
        EXPECT_EQ(info->nKind, c.kind) << info->pszName;
        EXPECT_EQ(info->dwFlags, c.flags) << info->pszName;
        ++id;
    }
    // With eight parameters, 8 is the first id out of range. Both calls answer 0 for it, which for
    // SetParamValue is also the answer to an unchanged value.
    EXPECT_EQ(device->GetParamInfo(8, 0), 0u);
    LONG v = 1;
    EXPECT_EQ(device->SetParamValue(8, reinterpret_cast<LONG_PTR>(&v)), 0u);
}

// A value is clamped to the range, then cut down to whole steps counted from the lower bound. For
// 0..100 step 10, 47 is 4 whole steps and gives 40. For 100..0, 47 lies 53 away from 100, which is
// 5 whole steps down and gives 50. ParNoClamp skips only the clamping, and step 0 skips only the
// snapping.
TEST_F(ParamTest, LongRangeSnapsAndClamps)
{
    struct Case {
        LONG lower, higher;
        ULONG increment;
        DWORD options;
        LONG in, out;
    } cases[] = {
        {0, 100, 10, 0, 47, 40},          {0, 100, 10, 0, 130, 100},
        {0, 100, 10, 0, -5, 0},           {0, 100, 10, ParNoClamp, 130, 130},
        {0, 100, 10, ParNoClamp, 47, 40}, {100, 0, 10, 0, 130, 100},
        {100, 0, 10, 0, -5, 0},           {100, 0, 10, 0, 47, 50},
        {0, 100, 0, 0, 47, 47},           {0, 100, 0, 0, 147, 100},
    };
    for (const Case& c : cases) {
        // Registers on the fixture's device for one pass of the loop and leaves it again when
        // destroyed.
        CParLongRange par(*device, "Case", 1, c.lower, c.higher, c.increment, nullptr, nullptr, c.options);
        SetLong(par, c.in);
        EXPECT_EQ(static_cast<LONG>(par), c.out)
            << c.lower << ".." << c.higher << " step " << c.increment << " in " << c.in;
    }
    // This function rounds to the nearest step, 4.6 to 5, while setting the same value below cuts
    // it to 4 steps and stores 40.
    EXPECT_EQ(device->range.FindNearestValidValue(46.0), 50);
    SetLong(device->range, 46);
    EXPECT_EQ(static_cast<LONG>(device->range), 40);
    // Valid values lie a whole number of steps from the lower bound: 30 does, 31 does not.
    LONG valid = 30, invalid = 31;
    EXPECT_TRUE(device->range.IsValid(&valid));
    EXPECT_FALSE(device->range.IsValid(&invalid));
}

// Unlike the long range, setting a double range rounds: 0.26 is 2.6 steps of 0.1 and becomes 3
// steps. The product is not exactly 0.3, hence the tolerance, whereas clamping 7.0 yields the
// bound itself.
TEST_F(ParamTest, DoubleKindsSnapToNearest)
{
    SetDouble(device->level, 0.26);
    EXPECT_NEAR(static_cast<double>(device->level), 0.3, 1e-12);
    SetDouble(device->level, 7.0);
    EXPECT_EQ(static_cast<double>(device->level), 1.0);
    // 2.5 is equally far from 2.0 and 3.0; the value listed first wins the tie.
    EXPECT_EQ(device->speed.FindNearestValidValue(2.5), 2.0);
    // The result is 1 when the value changed and 0 when it was already set.
    EXPECT_EQ(SetDouble(device->speed, 2.0), 1u);
    EXPECT_EQ(SetDouble(device->speed, 2.0), 0u);
    EXPECT_EQ(device->speed.GetParamString(), CString("mid"));
    // A step of 0 turns snapping off, so the value is kept to the last digit.
    CParDoubleRange free(*device, "Free", 0.0, 0.0, 10.0, 0.0);
    SetDouble(free, 3.14159);
    EXPECT_EQ(static_cast<double>(free), 3.14159);
}

TEST_F(ParamTest, BooleansEnumerationsAndTexts)
{
    // Any nonzero value is stored as 1.
    SetLong(device->flag, 5);
    EXPECT_EQ(static_cast<LONG>(device->flag), 1);
    // Setting a value that is not listed fails and keeps the old one. The assignment operator
    // further down has no result to report and falls back to the first value instead.
    EXPECT_EQ(SetLong(device->mode, 3), static_cast<UINT>(E_FAIL));
    EXPECT_EQ(static_cast<LONG>(device->mode), 0);
    // Texts are compared without regard to case. An unknown text gives 0, which here is also the
    // first listed value.
    EXPECT_EQ(device->mode.StringToIndex("ON"), 1);
    EXPECT_EQ(device->mode.StringToValue("AUTO"), 10);
    EXPECT_EQ(device->mode.StringToValue("none"), 0);
    device->mode.SetParamString("Auto");
    EXPECT_EQ(static_cast<LONG>(device->mode), 10);
    EXPECT_EQ(device->mode.GetParamIndex(), 2);
    EXPECT_EQ(device->mode.GetParamString(), CString("auto"));
    device->mode = 7; // not listed: the first value
    EXPECT_EQ(static_cast<LONG>(device->mode), 0);

    // kParTextMax counts characters without the terminating zero, so the first text just fits and
    // the second is one too long. A refused text leaves the stored one unchanged.
    std::string longest(kParTextMax, 'x'), tooLong(kParTextMax + 1, 'y');
    EXPECT_TRUE(device->text.IsValid(longest.data()));
    EXPECT_FALSE(device->text.IsValid(tooLong.data()));
    EXPECT_EQ(device->text.SetParamValue(tooLong.c_str()), static_cast<UINT>(E_INVALIDARG));
    EXPECT_EQ(device->text.GetParamValue(), CString("first"));
    EXPECT_EQ(device->text.GetParamInfo()->nType, DevTypeSzString);
    EXPECT_EQ(reinterpret_cast<DEV_INFO_SZSTRING*>(device->text.GetParamInfo())->nSize, 16u);
    EXPECT_EQ(device->text.SetParamValue(longest.c_str()), 1u);
    // The size grows from the 16 given at construction when a longer text is set, so a reader must
    // not rely on a size it fetched earlier.
    EXPECT_EQ(reinterpret_cast<DEV_INFO_SZSTRING*>(device->text.GetParamInfo())->nSize, kParTextMax + 1);
    // The call passes no buffer size, so the buffer must hold the longest text and its terminating
    // zero.
    char buffer[kParTextMax + 1];
    EXPECT_EQ(device->GetParamValue(5, reinterpret_cast<LONG_PTR>(buffer)), 1u);
    EXPECT_EQ(std::string(buffer), longest);
    CString out;
    EXPECT_EQ(device->GetParamValueString(5, reinterpret_cast<LONG_PTR>(&out)), 1u);
    EXPECT_EQ(std::string(static_cast<const char*>(out)), longest);

    int five = 5, read = 0;
    EXPECT_EQ(device->custom.SetParamValue(&five), 1u);
    EXPECT_EQ(device->custom.GetParamValue(&read), 1u);
    EXPECT_EQ(read, 5);
    // Without set and get procedures there is nothing to forward the value to, so the set fails.
    CParCustom bare(*device, "Bare");
    EXPECT_EQ(bare.SetParamValue(&five), static_cast<UINT>(E_FAIL));

    // Variants are compared by type and content: a LONG 3 equals the initial value and counts as
    // no change, while the string replaces it once.
    CComVariant same(static_cast<LONG>(3)), other(CComBSTR("three"));
    EXPECT_EQ(device->variant.SetParamValue(same), 0u);
    EXPECT_EQ(device->variant.SetParamValue(other), 1u);
    EXPECT_EQ(device->variant.SetParamValue(other), 0u);
}

// Code 7 reports a changed description, as opposed to code 8 for a changed value. The refused set
// returns DEV_E_READONLY and leaves the value at 0.
TEST_F(ParamTest, ReadOnlyRefusesAndTellsTheDescription)
{
    device->range.SetReadOnly(TRUE);
    ASSERT_EQ(calls.codes.size(), 1u);
    EXPECT_EQ(calls.codes[0], std::make_pair(7u, device->range.GetId()));
    device->range.SetReadOnly(TRUE); // no change, no notification
    EXPECT_EQ(calls.codes.size(), 1u);
    EXPECT_EQ(SetLong(device->range, 20), DEV_E_READONLY);
    EXPECT_EQ(static_cast<LONG>(device->range), 0);
    EXPECT_TRUE(device->range.IsReadOnly());
}

// Normally only a real change is reported. With ParAlwaysNotify the callback also runs for an
// equal value, though the result remains 0, so the result does not tell whether anyone was
// notified.
TEST_F(ParamTest, UnchangedSetsNotifyOnlyWhenAskedTo)
{
    EXPECT_EQ(SetLong(device->range, 20), 1u);
    EXPECT_EQ(SetLong(device->range, 20), 0u);
    EXPECT_EQ(calls.codes.size(), 1u);
    CParLongRange always(*device, "Always", 0, 0, 10, 1, nullptr, nullptr, ParAlwaysNotify);
    // Leaves only the notification of the next set in the record.
    calls.codes.clear();
    EXPECT_EQ(SetLong(always, 0), 0u);
    ASSERT_EQ(calls.codes.size(), 1u);
    EXPECT_EQ(calls.codes[0], std::make_pair(8u, always.GetId()));
    device->UpdateEnable(0, 0);
    SetLong(device->range, 30);
    EXPECT_EQ(calls.codes.size(), 1u); // disabled: the value changes, nobody is told
    EXPECT_EQ(static_cast<LONG>(device->range), 30);
}

// The three parameters get ids 8, 9 and 10. Removing the middle one moves the last from 10 to 9,
// and its id, its description and its place in the list must all agree. An id is therefore no
// lasting handle while parameters can be destroyed.
TEST_F(ParamTest, DestroyingAParameterRenumbersTheLaterOnes)
{
    auto first = std::make_unique<CParLongRange>(*device, "A", 0, 0, 10, 1);
    auto second = std::make_unique<CParLongRange>(*device, "B", 0, 0, 10, 1);
    auto third = std::make_unique<CParLongRange>(*device, "C", 0, 0, 10, 1);
    EXPECT_EQ(third->GetId(), 10u);
    DEV_INFO* secondInfo = second->GetParamInfo();
    second.reset();
    EXPECT_EQ(third->GetId(), 9u);
    EXPECT_EQ(third->GetParamInfo()->nParamId, 9u);
    EXPECT_EQ(device->GetParList()[9], third.get());
    (void)secondInfo;
}

TEST_F(ParamTest, ProfileRoundTripOfEveryKind)
{
    // Each value differs from its default, so a value that was not read back would show up below.
    // Variant and custom are left out because they are not marked ParPersistent.
    SetLong(device->range, 70);
    SetDouble(device->level, 0.2);
    SetLong(device->flag, 1);
    SetLong(device->mode, 5);
    SetDouble(device->speed, 3.0);
    device->text.SetParamValue("second");
    EXPECT_TRUE(device->IsProfileChanged());
    EXPECT_TRUE(device->range.IsChanged());
    // Writing also clears the change marks of the device and its parameters.
    device->WriteProfile(nullptr, nullptr);
    EXPECT_FALSE(device->IsProfileChanged());
    EXPECT_FALSE(device->range.IsChanged());

    // A second device on the same file and section starts with defaults and receives the stored
    // values in Start. Loading does not count as a change.
    TestDevice again;
    Start(again);
    EXPECT_EQ(static_cast<LONG>(again.range), 70);
    EXPECT_NEAR(static_cast<double>(again.level), 0.2, 1e-15);
    EXPECT_EQ(static_cast<LONG>(again.flag), 1);
    EXPECT_EQ(static_cast<LONG>(again.mode), 5);
    EXPECT_EQ(static_cast<double>(again.speed), 3.0);
    EXPECT_EQ(CString(static_cast<const char*>(again.text)), CString("second"));
    EXPECT_FALSE(again.IsProfileChanged());

    // A stored value outside the range is snapped into it when read.
    ::WritePrivateProfileStringA("Sim", "Range", "133", ini.c_str());
    ::WritePrivateProfileStringA("Sim", "Level", "not a number", ini.c_str());
    TestDevice third;
    Start(third);
    EXPECT_EQ(static_cast<LONG>(third.range), 100);
    // Text that is no number leaves the constructor's default of 0.5, not the 0.2 stored before.
    EXPECT_NEAR(static_cast<double>(third.level), 0.5, 1e-15);
}

// One digit before the point and sixteen after it make 17 significant digits, enough to restore
// any double exactly, which is why the value read back is compared without tolerance.
TEST_F(ParamTest, FloatsAreStoredWithSeventeenDigits)
{
    device->SetProfileFloat("Float", 0.1);
    char text[64];
    ::GetPrivateProfileStringA("Sim", "Float", "", text, sizeof text, ini.c_str());
    EXPECT_STREQ(text, "1.0000000000000001e-01");
    EXPECT_EQ(device->GetProfileFloat("Float", 5.0), 0.1);
    EXPECT_EQ(device->GetProfileFloat("Missing", 5.0), 5.0);
}

// A change made on another thread is posted to the window's thread, and further changes join the
// one already waiting. Five sets by the worker thus add a single call to the sink, from 1 to 2.
TEST_F(ParamTest, DeviceThreadChangesReachTheSinkOnceOnTheWindowThread)
{
    Sink sink;
    device->range.GetParamInfo()->pSink = &sink;
    SetLong(device->range, 10); // on the window's thread: at once
    EXPECT_EQ(sink.values.load(), 1);
    std::thread worker([&] {
        for (LONG v = 20; v <= 60; v += 10)
            SetLong(device->range, v);
    });
    // This thread handles no messages while it waits, so a set that waited for the window would
    // hang here, and the sink count must still be 1 afterwards.
    worker.join();
    EXPECT_EQ(sink.values.load(), 1);
    // The flag marks a notification still under way; it is cleared once the sink has been called,
    // so that the next change is posted again.
    EXPECT_TRUE(device->range.GetOptions() & ParValuePosted);
    EXPECT_TRUE(lw::uitest::PumpUntil([&] { return sink.values.load() == 2; }));
    // Keeps handling messages after the expected call so that a surplus one would arrive and be
    // counted.
    lw::uitest::PumpUntil(lw::uitest::Settled());
    EXPECT_EQ(sink.values.load(), 2);
    EXPECT_FALSE(device->range.GetOptions() & ParValuePosted);
    // The macro call goes to the sink of the given parameter; parameter 1 has none and answers
    // E_NOTIMPL.
    EXPECT_EQ(device->RecordParamMacro(0, 0), 7u);
    EXPECT_EQ(device->RecordParamMacro(1, 0), static_cast<UINT>(E_NOTIMPL));
    // The sink lives on this function's stack and the device outlives it until TearDown, so the
    // pointer must be cleared first.
    device->range.GetParamInfo()->pSink = nullptr;
}

} // namespace
