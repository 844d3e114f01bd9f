/*
 * Tests the objective list, the current objective and the nosepiece through the public functions.
 * The state belongs to the process and outlives each test, so the fixture empties the list before
 * and after every one. Objectives are added first, then the nosepiece is set on them and turned,
 * and a listener records what it was told.
 */
#include "VkParts.h"

#include "win32/error.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class VkPartsTest : public ::testing::Test
{
  protected:
    // Clears the list and the current objective only; the nosepiece, its limit control and the
    // menu command are reset by ReleaseVarnokParts.
    void SetUp() override { DeleteObjList(); }
    void TearDown() override { DeleteObjList(); }
};

TEST_F(VkPartsTest, CurrentObjectiveGivesMagnificationAndAperture)
{
    lw::Objective objective;
    EXPECT_FALSE(lw::GetCurrentObjective(objective));
    EXPECT_EQ(lw::AddObjective("Plan-Apo 10x", 100, 450), 1);
    EXPECT_EQ(lw::AddObjective("Plan-Apo 60x Oil", 600, 1400), 2);
    EXPECT_EQ(lw::ObjectiveCount(), 2);
    // Adding objectives selects none of them.
    EXPECT_FALSE(lw::GetCurrentObjective(objective));

    ASSERT_TRUE(lw::SetCurrentObjective(2));
    EXPECT_EQ(lw::GetCurrentObjective(), 2);
    ASSERT_TRUE(lw::GetCurrentObjective(objective));
    EXPECT_EQ(objective.name, "Plan-Apo 60x Oil");
    EXPECT_EQ(objective.magnification, 600);
    EXPECT_EQ(objective.aperture, 1400);

    EXPECT_TRUE(lw::SetCurrentObjective(0));
    EXPECT_FALSE(lw::GetCurrentObjective(objective));
}

TEST_F(VkPartsTest, BadInputIsRefusedAndKeepsTheState)
{
    lw::AddObjective("20x", 200, 750);
    ASSERT_TRUE(lw::SetCurrentObjective(1));
    SetLastError(0);
    // The list holds one objective, so 2 is the first number past its end.
    EXPECT_FALSE(lw::SetCurrentObjective(2));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(lw::SetCurrentObjective(-1));
    EXPECT_EQ(lw::GetCurrentObjective(), 1);
    EXPECT_EQ(lw::AddObjective(nullptr, 100, 100), 0);
    EXPECT_EQ(lw::AddObjective("x", 0, 100), 0);
    EXPECT_EQ(lw::AddObjective("x", 100, -5), 0);
    EXPECT_EQ(lw::ObjectiveCount(), 1);
}

TEST_F(VkPartsTest, ReleaseFreesTheListOnceAndAgain)
{
    lw::AddObjective("40x", 400, 1300);
    lw::SetCurrentObjective(1);
    ReleaseVarnokParts();
    EXPECT_EQ(lw::ObjectiveCount(), 0);
    EXPECT_EQ(lw::GetCurrentObjective(), 0);
    lw::Objective objective;
    EXPECT_FALSE(lw::GetCurrentObjective(objective));
    ReleaseVarnokParts();
    EXPECT_EQ(lw::ObjectiveCount(), 0);
}

// The nosepiece's indices count visible objectives; turning it makes the position's objective the
// current one and tells the listeners, which are never told after they went.
TEST_F(VkPartsTest, TheNosepieceTurnsToItsObjectivesAndTellsItsListeners)
{
    lw::AddObjective(lw::Objective{"10x", 100, 300, "Plan", false});
    lw::AddObjective(lw::Objective{"Old", 200, 500, "", true});
    lw::AddObjective(lw::Objective{"60x", 600, 1400, "Oil", false});
    // Position 0 holds the second visible objective, position 1 is empty, position 2 holds the
    // first, and position 3 names a ninth that does not exist; the list accepts it.
    ASSERT_TRUE(lw::SetNosepiece({2, 0, 1, 9}));
    EXPECT_EQ(lw::NosepiecePositionCount(), 4);
    lw::Objective o;
    ASSERT_TRUE(lw::VisibleObjective(2, o));
    EXPECT_EQ(o.name, "60x") << "the hidden one is not counted";
    ASSERT_TRUE(lw::VisibleObjective(9, o));
    EXPECT_EQ(o.name, "60x") << "past the end: the last visible one";
    EXPECT_FALSE(lw::VisibleObjective(0, o));

    std::vector<int> told;
    {
        lw::CObjCallBack callback([&](int position) { told.push_back(position); });
        EXPECT_TRUE(callback.SetCheck(0));
        EXPECT_EQ(callback.GetCheck(), 0);
        // Index 2 skips the hidden "Old" and names "60x", which is third in the whole list: the
        // current objective is a list number, not a visible index.
        EXPECT_EQ(lw::GetCurrentObjective(), 3);
        EXPECT_TRUE(lw::SetNosepiecePosition(1));
        EXPECT_EQ(lw::GetCurrentObjective(), 0) << "an empty position";
        // Four positions are numbered 0 to 3. The refused turn tells the listener nothing, so told
        // has no entry for it.
        EXPECT_FALSE(lw::SetNosepiecePosition(4));
        EXPECT_TRUE(lw::SetNosepiece({1}));
    }
    EXPECT_EQ(told, (std::vector<int>{0, 1, -1}));
    // Works on the single position set above, but the callback is gone and told keeps its three
    // entries.
    EXPECT_TRUE(lw::SetNosepiecePosition(0));
    EXPECT_EQ(told.size(), 3u);
    // Eight positions, one more than the nosepiece may have.
    EXPECT_FALSE(lw::SetNosepiece(std::vector<int>(8, 1)));
    lw::SetObjectiveLimitControl(true);
    lw::SetObjectiveMenuCommand(32900);
    EXPECT_TRUE(lw::GetObjectiveLimitControl());
    EXPECT_EQ(lw::FindObjMenuCommand(), 32900u);
    ReleaseVarnokParts();
    EXPECT_EQ(lw::NosepiecePositionCount(), 0);
    EXPECT_EQ(lw::FindObjMenuCommand(), 0u);
}

} // namespace
