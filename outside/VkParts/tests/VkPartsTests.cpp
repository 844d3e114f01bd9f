#include "VkParts.h"

#include "win32/error.h"

#include <gtest/gtest.h>

namespace
{

class VkPartsTest : public ::testing::Test
{
  protected:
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

} // namespace
