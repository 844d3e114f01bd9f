// Parameter references on the simulated device: attach by ids and names, the checked sets, the
// scaled references, the callbacks, serialised sets, and what a reference does after its device
// was unloaded.
#include "DevTestUtil.h"
#include "ParamRef.h"

#include <gtest/gtest.h>

#include <thread>

using devtest::Boxes;
using devtest::Folders;

namespace
{

class CountingRef : public CLongRangeParamRef
{
  public:
    void CallBack(UINT code) override { codes.push_back(code); }
    std::vector<UINT> codes;
};

class RefTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folders.WriteConfiguration("Sim", "DEVICE1=Sim,devsim,sim\n");
        CDevicesProfile profile;
        ASSERT_TRUE(profile.SetQziPath("Sim"));
        qzi = profile.GetQziPath();
        ASSERT_EQ(DevicesInit(nullptr, qzi, nullptr), 1);
    }
    void TearDown() override { DevicesExit(); }
    static UINT Param(const char* name) { return static_cast<UINT>(FindDevParamName(0, name)); }

    Boxes boxes;
    Folders folders;
    CString qzi;
};

TEST_F(RefTest, AttachChecksTheIds)
{
    CLongParamRef ref;
    EXPECT_FALSE(ref.Attach(-1, 0));
    EXPECT_FALSE(ref.IsAttached());
    UINT count = DevicesGetList()->pEntries[0].nParams;
    EXPECT_FALSE(ref.Attach(0, count));
    EXPECT_FALSE(ref.IsAttached());
    EXPECT_EQ(ref.GetDevId(), -1);
    ref.Detach();
    EXPECT_EQ(ref.SetValue(3), kParamRefDisconnected);
    // The generic set of an unattached reference answers 0, as the other generic calls do.
    LONG three = 3;
    EXPECT_EQ(ref.SetParamValue(&three), 0u);
    EXPECT_EQ(ref.GetInfo(), nullptr);
    EXPECT_TRUE(ref.FindAndAttach("Sim", "Gain"));
    EXPECT_TRUE(ref.IsAttached());
    EXPECT_EQ(ref.GetParamId(), Param("Gain"));
    EXPECT_STREQ(ref.GetInfo()->pszName, "Gain");
    EXPECT_FALSE(ref.FindAndAttach("Sim", "No such parameter"));
}

TEST_F(RefTest, RangeSetsSnapAndClampBeforeTheDeviceSees)
{
    CLongRangeParamRef threshold;
    ASSERT_TRUE(threshold.Attach(0, Param("Threshold")));
    EXPECT_EQ(threshold.GetIncrement(), 10);
    threshold.SetValue(37);
    EXPECT_EQ(threshold.GetValue(), 30);
    threshold.SetValue(130);
    EXPECT_EQ(threshold.GetValue(), 100);
    threshold.SetValue(0);

    CDoubleRangeParamRef exposure;
    ASSERT_TRUE(exposure.FindAndAttach("Sim", "Exposure"));
    exposure.SetValue(-3.0);
    EXPECT_EQ(exposure.GetValue(), 0.0);
    exposure.SetValue(0.26);
    EXPECT_NEAR(exposure.GetValue(), 0.3, 1e-12);
    EXPECT_NEAR(exposure.GetConvValue(), 300.0, 1e-9);
    exposure.SetValue(1.0);
}

TEST_F(RefTest, EnumerationsRefuseUnlistedValuesAndGiveTexts)
{
    CLongEnumParamRef pattern;
    ASSERT_TRUE(pattern.Attach(0, Param("Pattern")));
    EXPECT_EQ(pattern.GetCount(), 3);
    EXPECT_STREQ(pattern.GetString(), "Ramp");
    EXPECT_EQ(pattern.SetValue(7), static_cast<DWORD>(E_INVALIDARG));
    EXPECT_EQ(pattern.GetValue(), 0);
    EXPECT_EQ(pattern.SetIndex(2), 1u);
    EXPECT_STREQ(pattern.GetString(), "Checker");
    pattern.SetIndex(0);

    CLongEnumParamRef threshold; // a range read as an enumeration of its steps
    ASSERT_TRUE(threshold.Attach(0, Param("Threshold")));
    EXPECT_EQ(threshold.ValueToIndex(40), 4);
    EXPECT_EQ(threshold.IndexToValue(20), 100);
    EXPECT_STREQ(threshold.GetString(), "0");

    CVarParamRef binning;
    ASSERT_TRUE(binning.Attach(0, Param("Binning")));
    int index = -2;
    EXPECT_EQ(binning.CheckValue(2.6, &index), 2.0); // 3 is as near to 2 as to 4: the first wins
    EXPECT_EQ(index, 1);
    EXPECT_EQ(binning.SetValue(3.4), 2.0);
    EXPECT_EQ(binning.GetValueFromIndex(9), 4.0);
    binning.SetValue(1.0);

    CSzStringParamRef comment;
    ASSERT_TRUE(comment.FindAndAttach("Sim", "Comment"));
    EXPECT_EQ(comment.SetValue("bench two"), 1u);
    EXPECT_EQ(comment.GetValue(), CString("bench two"));
    EXPECT_EQ(comment.GetInfo()->nSize, 10u);
    comment.SetValue("");
}

TEST_F(RefTest, ScaledReferencesConvertBothWays)
{
    CScaledParamRef scaled(2.0, 0.0);
    ASSERT_TRUE(scaled.Attach(0, Param("Threshold")));
    scaled.SetValue(10);
    EXPECT_EQ(scaled.GetScaledValue(), 5.0);
    scaled.SetScaledValue(10);
    EXPECT_EQ(scaled.GetValue(), 20);
    scaled.SetValue(10);

    CLongRangeParamRef offset;
    ASSERT_TRUE(offset.Attach(0, Param("Offset")));
    offset.SetValue(3);
    CScaledParamRef withOffset(2.0, 0.0);
    ASSERT_TRUE(withOffset.FindAndAttach("Sim", "Threshold", nullptr, "Offset"));
    EXPECT_EQ(withOffset.GetScaledValue(), 6.5);
    withOffset.SetScaledValue(6.5);
    EXPECT_EQ(withOffset.GetValue(), 10);
    offset.SetValue(0);
    withOffset.SetValue(0);

    CScaledVarParamRef var(1.0, 0.0);
    ASSERT_TRUE(var.FindAndAttach("Sim", "Gain", "Exposure"));
    CDoubleRangeParamRef exposure;
    exposure.FindAndAttach("Sim", "Exposure");
    exposure.SetValue(0.5);
    var.SetValue(4);
    EXPECT_EQ(var.GetScaledValue(), 2.0);
    var.SetScaledValue(3.0);
    EXPECT_EQ(var.GetValue(), 6.0);
    exposure.SetValue(1.0);
    var.SetValue(1);
}

TEST_F(RefTest, ChangesReachEveryReferenceOfTheParameter)
{
    CountingRef watcher;
    ASSERT_TRUE(watcher.Attach(0, Param("Gain")));
    EXPECT_EQ(watcher.codes, (std::vector<UINT>{7, 8})); // the attach refreshes
    watcher.codes.clear();
    CLongRangeParamRef setter;
    ASSERT_TRUE(setter.Attach(0, Param("Gain")));
    setter.SetValue(4);
    setter.SetValue(4); // unchanged: nobody is told
    EXPECT_EQ(watcher.codes, std::vector<UINT>{8});
    EXPECT_EQ(watcher.GetValue(), 4);
    setter.SetValue(1);
}

// A reference told of a change on the thread that set it may set the parameter again: the change
// reaches it once the set lock is released, so the second set does not wait on the first.
TEST_F(RefTest, AReferenceMaySetAgainWhenToldOfItsOwnThreadsSet)
{
    class Limiter : public CLongRangeParamRef
    {
      public:
        void CallBack(UINT code) override
        {
            if (code == 8 && GetValue() > 2)
                SetValue(2);
        }
    } limiter;
    ASSERT_TRUE(limiter.Attach(0, Param("Gain")));
    CLongRangeParamRef setter;
    ASSERT_TRUE(setter.Attach(0, Param("Gain")));
    setter.SetValue(5);
    EXPECT_EQ(setter.GetValue(), 2);
    setter.SetValue(1);
}

TEST_F(RefTest, SetsThroughTwoReferencesNeverOverlap)
{
    CPtrParamRef first, second;
    ASSERT_TRUE(first.FindAndAttach("Sim", "Period"));
    ASSERT_TRUE(second.FindAndAttach("Sim", "Period"));
    auto hammer = [](CPtrParamRef& ref, int base) {
        for (int i = 0; i < 100; ++i) {
            int value = base + i;
            ref.SetValue(&value);
        }
    };
    std::thread a(hammer, std::ref(first), 1000), b(hammer, std::ref(second), 2000);
    a.join();
    b.join();
    int value = 0;
    first.GetParamValue(&value);
    EXPECT_GT(value, 0) << "two sets reached the device at once";
}

TEST_F(RefTest, UnloadingTheDeviceInvalidatesItsReferences)
{
    CLongRangeParamRef gain;
    ASSERT_TRUE(gain.FindAndAttach("Sim", "Gain"));
    gain.SetValue(3);
    EXPECT_EQ(gain.GetValue(), 3);
    DevicesExit();
    EXPECT_FALSE(gain.IsAttached());
    EXPECT_EQ(gain.GetInfo(), nullptr);
    EXPECT_EQ(gain.CLongParamRef::SetValue(5), kParamRefDisconnected);
    EXPECT_EQ(gain.SetValue(5), kParamRefDisconnected);
    EXPECT_EQ(gain.GetValue(), 3); // the last value read
    // The same device loaded again at the same place: the old reference stays invalid.
    ASSERT_EQ(DevicesInit(nullptr, qzi, nullptr), 1);
    EXPECT_FALSE(gain.IsAttached());
    EXPECT_EQ(gain.SetValue(5), kParamRefDisconnected);
    ASSERT_TRUE(gain.FindAndAttach("Sim", "Gain"));
    EXPECT_EQ(gain.GetValue(), 1); // the new device read its profile, which was never written
}

} // namespace
