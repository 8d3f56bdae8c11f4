// The hero's celebration, single custom animation and cheat: a celebration
// waits for the floor and the plain form and plays once a request; custom
// animations from an asset or a package entry follow one another with a
// 0.15 s blend, stop early on request, and leave the hero idle when the id
// names no animation, the package is missing or the index is out of range
// (also an index of 0 in the level's event); the cheat interrupts any state.
#include "Tests/Game/Hero/HeroActionsFixture.h"

#include "Core/x/xEvent.h"
#include "Core/x/xStrHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Anim/zAnimPackage.h"
#include "Core/x/xGameServices.h"
#include "Shared/Assets/BigEndian.h"

namespace HeroActionTests {
namespace {

constexpr uint64_t kAnimShort = 0xC001; // 2 s
constexpr uint64_t kAnimLong = 0xC002;  // 3 s
constexpr uint64_t kPackage = 0xC100;
constexpr uint64_t kNothing = 0xC999;

class zQXPlayerSceneActionsTest : public HeroActionsWorld
{
protected:
    void SetUp() override
    {
        HeroActionsWorld::SetUp();
        assets.Register(kAnimShort, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(20)));
        assets.Register(kAnimLong, "ComboAnimBlob", Tools::WriteComboAnim(Fixtures::AnimSpec(30)));
    }
    // A package of two entries: the hero's (character code 2) of the long
    // animation, then another character's.
    void Package()
    {
        const nlohmann::json items = {
            {{"StateID", xStrHash("Whatever01")}, {"Character", 2}, {"Kind", 0}, {"Blob", kAnimLong}},
            {{"StateID", xStrHash("Whatever02")}, {"Character", 4}, {"Kind", 0}, {"Blob", kAnimShort}},
        };
        assets.Record(kPackage, "AnimPackage", {{"ItemList", items}, {"id", {{"Uid", kPackage}}}});
        ASSERT_NE(dynamic_cast<zAnimPackage*>(assets.Activate<World::Entity>(kPackage)), nullptr) << assets.reports;
    }
    float Seconds() { return Layer().State && Layer().State->Data ? Layer().State->Data->Duration : -1.0f; }
    // The level's request event: from a package (with its index counted from
    // 1) or of a loose animation.
    void Request(bool fromPackage, uint64_t id, int32_t index)
    {
        uint8_t params[24] = {};
        Endian::StoreBig<int32_t>(params, fromPackage ? 1 : 0);
        Endian::StoreBig<uint64_t>(params + 8, id);
        Endian::StoreBig<int32_t>(params + 16, index);
        zEntEvent(nullptr, 0, hero, 0xF488F399, reinterpret_cast<Sext::EventAny*>(params), sizeof params, FE_NO);
    }
};

TEST_F(zQXPlayerSceneActionsTest, ACelebrationWaitsForTheFloorAndThePlainFormThenPlaysOnce)
{
    MakeHero();
    Give({"Celebration01"}, 10);
    Enter("Idle01");
    hero->performCelebration = true;
    hero->zPlayerFlags &= ~(PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT);
    EXPECT_NE(Choose(), "Celebration01") << "in the air";
    hero->zPlayerFlags |= kOnGround;
    for (QXGooFilledState goo : {eGoo_FilledWithGoo, eGoo_DrainingGoo})
    {
        Enter("Idle01");
        hero->gooState = goo;
        EXPECT_NE(Choose(), "Celebration01") << "goo " << goo;
    }
    hero->gooState = eGoo_NoGoo;
    Enter("Idle01");
    hero->powerupState = ePowerup_Hammer;
    EXPECT_NE(Choose(), "Celebration01") << "powered up";
    hero->powerupState = ePowerup_None;
    EXPECT_TRUE(hero->performCelebration) << "the request waits";
    Enter("Idle01");
    EXPECT_EQ(Choose(), "Celebration01");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_CELEBRATION);
    EXPECT_FALSE(hero->performCelebration);
    EXPECT_EQ(PlayThroughEnd("Celebration01"), "Idle01");
    EXPECT_EQ(Choose(), "Idle01") << "once a request";
}

TEST_F(zQXPlayerSceneActionsTest, TwoRequestsPlayBothTheSecondReplacingTheFirstWithABlend)
{
    MakeHero();
    auto& custom = hero->actions.singleCustomAnim;
    Give({"SingleCustom01", "SingleCustom02"}, 10);
    Enter("Idle01");
    custom.PlayAnim(kAnimShort);
    EXPECT_TRUE(custom.startAnimation);
    EXPECT_EQ(Choose(), "SingleCustom01");
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_SINGLE_CUSTOM_ANIM);
    EXPECT_FALSE(custom.startAnimation) << "its Begin takes the request";
    EXPECT_FLOAT_EQ(Seconds(), 2.0f);

    custom.PlayAnim(kAnimLong);
    EXPECT_EQ(Choose(), "SingleCustom02") << "at once";
    ASSERT_NE(Layer().Tran, nullptr);
    EXPECT_NEAR(1.0f / Layer().Tran->BlendRecip, 0.15f, 1e-5f);
    EXPECT_FLOAT_EQ(Seconds(), 3.0f);
    EXPECT_FALSE(custom.startAnimation);
    EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_SINGLE_CUSTOM_ANIM);

    // At its end the hero goes straight back to idle, and the next request
    // loads the first state again.
    xAnimPlaySetState(&Layer(), Layer().State, Seconds() - 0.001f);
    xAnimPlayUpdate(hero->Model()->Anim, 0.002f, true);
    EXPECT_EQ(StateName(), "Idle01");
    EXPECT_EQ(custom.nextState, 0);
}

TEST_F(zQXPlayerSceneActionsTest, AStopEndsTheAnimationInItsFirstFrameAndWaitsWhenNothingPlays)
{
    MakeHero();
    auto& custom = hero->actions.singleCustomAnim;
    Give({"SingleCustom01", "SingleCustom02"}, 10);
    Enter("Idle01");
    custom.PlayAnim(kAnimShort);
    ASSERT_EQ(Choose(), "SingleCustom01");
    zEntEvent(nullptr, 0, hero, 0x47B123E3, nullptr, 0, FE_NO);
    EXPECT_EQ(Choose(), "Idle01") << "stopped in its first frame";

    // A stop with nothing playing stays until the next Begin.
    zEntEvent(nullptr, 0, hero, 0x47B123E3, nullptr, 0, FE_NO);
    EXPECT_TRUE(custom.stopAnimation);
    EXPECT_EQ(Choose(), "Idle01");
    EXPECT_TRUE(custom.stopAnimation);
    custom.PlayAnim(kAnimShort);
    EXPECT_EQ(Choose(), "SingleCustom01");
    EXPECT_FALSE(custom.stopAnimation) << "cleared as it begins";
    EXPECT_EQ(Choose(), "SingleCustom01") << "so the new one plays";
}

TEST_F(zQXPlayerSceneActionsTest, RequestsThatFindNoAnimationLeaveTheHeroIdle)
{
    MakeHero();
    Package();
    auto& custom = hero->actions.singleCustomAnim;
    Give({"SingleCustom01", "SingleCustom02"}, 10);
    Enter("Idle01");
    const struct
    {
        bool fromPackage;
        uint64_t id;
        int32_t index; // as the level's event counts, from 1
        const char* what;
    } refused[] = {
        {false, kNothing, 0, "an id no asset has"},
        {false, kPackage, 0, "an asset that is no animation"},
        {true, 0, 1, "a package id of 0"},
        {true, kNothing, 1, "no package of the id"},
        {true, kPackage, 0, "index 0"},
        {true, kPackage, 3, "past the package's entries"},
        {true, kPackage, 2, "another character's entry"},
    };
    for (const auto& r : refused)
    {
        Request(r.fromPackage, r.id, r.index);
        EXPECT_FALSE(custom.startAnimation) << r.what;
        EXPECT_EQ(custom.nextState, 0) << r.what;
        EXPECT_EQ(Choose(), "Idle01") << r.what;
    }
    // The hero's entry plays, and the loose animation after it.
    Request(true, kPackage, 1);
    EXPECT_EQ(Choose(), "SingleCustom01");
    EXPECT_FLOAT_EQ(Seconds(), 3.0f);
    Request(false, kAnimShort, 0);
    EXPECT_EQ(Choose(), "SingleCustom02");
    EXPECT_FLOAT_EQ(Seconds(), 2.0f);
}

TEST_F(zQXPlayerSceneActionsTest, TheCheatInterruptsAnyStateAndReturnsToThePowerupOrTheGround)
{
    MakeHero();
    Give({"Cheat01"}, 10);
    for (const char* state : {"Idle01", "JumpStartIdle01", "HitFront01", "LaunchFront01", "SprBoStartIdle01"})
    {
        Enter(state);
        hero->cheatMode = true;
        EXPECT_EQ(Choose(), "Cheat01") << state;
        EXPECT_EQ(hero->CurrentActionID(), QX_ACTION_CHEAT) << state;
        hero->cheatMode = false;
        EXPECT_EQ(Choose(), "Idle01") << "back to the ground once off";
    }
    const auto rows = Fixtures::TransitionsOf(hero->playerAnimTable, "Cheat01");
    for (const auto& row : rows.list)
    {
        if (row.dest == "Idle01" || row.dest.rfind("Walk", 0) == 0 || row.dest.rfind("Run", 0) == 0)
        {
            EXPECT_EQ(row.priority, 999) << row.dest;
        }
    }
}

} // namespace
} // namespace HeroActionTests
