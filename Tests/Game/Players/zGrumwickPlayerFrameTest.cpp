// The villain player's frame: it starts hidden and AI-owned with its probe in
// place; a designer's force makes an AI-owned villain appear and stay; a join
// while it still fades out lets the fade finish before it appears again; the
// first human frame after set-up plays no speaker sound, a later change to
// human does; without a hero it stays hidden; on a rig without the emitter's
// bones the emitter stays at the model; grabs end as their rules say (the
// button after 0.5 s, empty energy, 5 s, a lost grab flag) and shaking drains
// 0.2 a second.
#include "Game/Players/zGrumwickPlayer.h"
#include "Game/Players/zPlayerFramework.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xModel.h"
#include "Core/x/xStrHash.h"
#include "Engine/System/StateDump.h"
#include "Game/Services/zPointerNeighbours.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Tests/Game/Players/CommonPlayerFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace zGrumwickPlayerFrameTest {

using namespace PlayerTests;
using namespace zPlayerInputNS;

constexpr float kDt = 1.0f / 60.0f;

// An input the test steers: human or AI, the buttons held and pressed.
class FakeInput : public zPlayerInput
{
public:
    int IsAI() const override { return ai ? 1 : 0; }
    bool Pressed(uint32_t action, bool, bool) override { return pressed == action; }
    bool On(uint32_t action, bool, bool) override { return held == action; }
    unsigned int GetPlayerInputPort() override { return port; }

    bool ai = true;
    // Each field holds one action at a time. Pressed and On compare for equality, so the start
    // value means no button until a test stores an action.
    uint32_t pressed = 0xFFFFFFFF, held = 0xFFFFFFFF;
    unsigned int port = 1;
};

// Keeps the sound ids in the order they were played and ignores the object passed with them.
class RecordingSpeaker : public zRemoteSpeakerStandIn
{
public:
    void Play(uint32_t sound, xBase*) override { sounds.push_back(sound); }
    std::vector<uint32_t> sounds;
};

// Puts the hero in slot 0 and the villain in slot 1. The speaker and the input are members lent
// out by pointer, so the fixture must outlive their use.
class GrumwickPlayerWorld : public CommonPlayerWorld
{
protected:
    void SetUp() override
    {
        CommonPlayerWorld::SetUp();
        g_remoteSpeaker.Install(&speaker);
        hero = MakeCommon(0);
        // The name is what makes this player the hero; a test takes the hero away by changing it.
        hero->eName = PLAYER_TUMBELZUNT;
        villain = BindPlayer<zGrumwickPlayer>(1);
        villain->playerInput = &input;
    }
    void TearDown() override
    {
        // The global would otherwise keep pointing at a member of a fixture that is about to be
        // destroyed.
        g_remoteSpeaker.Install(nullptr);
        // The shake manager is a global too, so an enemy still held at the end of one test would
        // carry over into the next.
        g_grumwickShakeManager.Reset();
        CommonPlayerWorld::TearDown();
    }
    // Ticks the villain alone; the hero stays where the test puts it. Sixty frames make one
    // second.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            villain->DefaultUpdate(kDt);
    }
    bool Visible() const { return (villain->flags & 0x01) != 0; }

    RecordingSpeaker speaker;
    FakeInput input;
    zTestCommonPlayer* hero = nullptr;
    zGrumwickPlayer* villain = nullptr;
};

TEST_F(GrumwickPlayerWorld, StartsHiddenAndAIOwnedWithItsProbeAndIsTheInstance)
{
    EXPECT_EQ(zGrumwickPlayer::GetInstance(), villain);
    EXPECT_EQ(villain->eName, PLAYER_GRUMWICK);
    EXPECT_EQ(villain->currentState, GRUMWICK_Hidden);
    EXPECT_FALSE(Visible());
    EXPECT_EQ(villain->appearance.appearBlend, 0.0f);
    EXPECT_EQ(villain->owner.currentOwnerType, OWNERTYPE_AI);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(villain->phantomGrumwick, nullptr);
    EXPECT_TRUE(villain->phantomGrumwick->hasProperty(kHavokPropertyTrigger));
    EXPECT_EQ(villain->GetCapsuleHeight(), 1.0f);
    EXPECT_EQ(villain->GetBehaviorSetRefHash(), xStrHash("Grumwick_set_ref"));
    ASSERT_TRUE(villain->Model() && villain->Model()->Anim);
    for (const char* state : {"Hidden01", "Idle01", "Enter01", "Exit01", "AttackShake01", "AttackShakeMiss01",
                              "AttackStun01", "AttackShoot01", "AttackEmpty01", "Talk01", "Talk02"})
    {
        EXPECT_NE(xAnimTableGetState(villain->Model()->Anim->Table, state), nullptr) << state;
    }
    Frames(30);
    EXPECT_FALSE(Visible()) << "an AI-owned villain stays hidden";
    EXPECT_EQ(villain->currentState, GRUMWICK_Hidden);
}

TEST_F(GrumwickPlayerWorld, ADesignersForceMakesAnAIOwnedVillainAppearAndStay)
{
    zEntEvent(nullptr, 0, villain, kEventGrumwickForceAppear, nullptr, FE_NO);
    EXPECT_TRUE(villain->designerForceAppear);
    Frames(1);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(villain->currentState, GRUMWICK_Enter);
    // A fade takes 0.9 s, about 54 frames, so 60 more frames finish it with some to spare. The
    // exact 1.0 below also requires the blend to stop at its limit.
    Frames(60);
    EXPECT_EQ(villain->appearance.appearBlend, 1.0f);
    EXPECT_EQ(villain->currentState, GRUMWICK_Idle);
    Frames(120);
    EXPECT_TRUE(Visible()) << "it stays";
    zEntEvent(nullptr, 0, villain, kEventGrumwickStopForceAppear, nullptr, FE_NO);
    Frames(60);
    EXPECT_FALSE(Visible());
}

TEST_F(GrumwickPlayerWorld, AJoinWhileItFadesOutLetsTheFadeFinishThenItAppears)
{
    input.ai = false;
    Frames(60);
    ASSERT_EQ(villain->appearance.appearBlend, 1.0f);
    input.ai = true;
    // Ten frames take about 10/54 off the blend, leaving it near 0.81: well into the fade-out but
    // still visible.
    Frames(10);
    ASSERT_TRUE(villain->appearance.disappearing);
    input.ai = false;
    float last = villain->appearance.appearBlend;
    int frames = 0;
    // About 44 frames of fade remain. The cap of 100 only keeps a fade that never ends from
    // hanging the test.
    while (Visible() && frames < 100)
    {
        Frames(1);
        EXPECT_LE(villain->appearance.appearBlend, last) << "the fade-out finishes first";
        last = villain->appearance.appearBlend;
        ++frames;
    }
    EXPECT_EQ(villain->appearance.appearBlend, 0.0f);
    // The frame that ends the fade-out leaves the villain hidden, so the new appearance needs one
    // frame more.
    Frames(1);
    EXPECT_TRUE(Visible()) << "then it appears again";
    EXPECT_EQ(villain->currentState, GRUMWICK_Enter);
}

TEST_F(GrumwickPlayerWorld, OnlyAChangeToHumanSeenInPlayPlaysTheJoiningSound)
{
    input.ai = false;
    Frames(1);
    EXPECT_TRUE(speaker.sounds.empty()) << "the first frame after set-up finds the owner, silently";
    EXPECT_EQ(villain->owner.currentOwnerType, OWNERTYPE_HUMAN);
    // One AI frame gives the villain a known earlier owner, so the human frame after it counts as
    // a change.
    input.ai = true;
    Frames(1);
    input.ai = false;
    Frames(1);
    EXPECT_EQ(speaker.sounds, std::vector<uint32_t>{9});
    zPlayerReset(villain);
    villain->playerInput = &input;
    // Sound 9 from the join above is still recorded and would fail the check below.
    speaker.sounds.clear();
    Frames(1);
    EXPECT_TRUE(speaker.sounds.empty()) << "nor after a reset";
}

TEST_F(GrumwickPlayerWorld, WithoutAHeroItStaysHidden)
{
    hero->eName = PLAYER_SHOOTING; // no player is the hero
    input.ai = false;
    Frames(60);
    EXPECT_FALSE(Visible());
    EXPECT_EQ(villain->currentState, GRUMWICK_Hidden);
    EXPECT_EQ(villain->appearance.appearBlend, 0.0f);
}

TEST_F(GrumwickPlayerWorld, HoversBesideTheHeroAndKeepsTheEmitterAtTheModelOnARigWithoutItsBones)
{
    hero->Model()->Mat.pos = {5.0f, 0.0f, 5.0f};
    input.ai = false;
    Frames(120);
    const xVec3 at = villain->Model()->Mat.pos;
    // The villain may settle on either side of the hero, since a blocked hover spot sends it to
    // the mirrored one. The test therefore measures both and takes the smaller distance.
    const float dHover = (at - villain->hover.hover).length();
    const float dMirror = (at - villain->hover.mirror).length();
    EXPECT_LT(std::min(dHover, dMirror), 0.1f) << "it settles at one of the spots beside the hero";
    EXPECT_NEAR(at.y, 1.0f, 1e-4f) << "1.0 above the hero without goo";
    // Guards the premise of the next check: with at most kEmitterBone bones, that index does not
    // exist on the rig.
    ASSERT_LE(xModelGetBoneCount(villain->Model()), zGrumwickPlayer::kEmitterBone);
    EXPECT_EQ(villain->emitterPos, at) << "no bone 21: the emitter is the model's position";
    EXPECT_GE(villain->Model()->Scale.x, 0.01f);
}

TEST_F(GrumwickPlayerWorld, TheStateDumpGivesItsBodyAndPointerWork)
{
    ASSERT_TRUE(zPlayerFrameworkInstall());
    // A failed ASSERT returns from the test at once; the destructor still removes the framework
    // then.
    const struct Remove
    {
        ~Remove() { zPlayerFrameworkRemove(); }
    } remove;
    input.ai = false;
    // Thirty of about 54 fade frames leave the blend near 0.56, so the dump is taken in the middle
    // of Enter.
    Frames(30);
    villain->shakeHelper.CollectedAmmo(3);
    const nlohmann::json entry = nlohmann::json::parse(System::BuildStateDump())["players"]["players"][1];
    ASSERT_TRUE(entry.contains("pointer")) << entry.dump();
    const nlohmann::json& p = entry["pointer"];
    EXPECT_EQ(p["currentState"], GRUMWICK_Enter);
    EXPECT_NEAR(p["appearBlend"].get<float>(), villain->appearance.appearBlend, 1e-5f);
    EXPECT_EQ(p["ownerType"], OWNERTYPE_HUMAN);
    EXPECT_EQ(p["visible"], true) << "fading in";
    const xVec3 spot = villain->hover.target;
    ASSERT_EQ(p["hoverSpot"].size(), 3u);
    // Reads x, y and z as three consecutive floats, which relies on xVec3 storing them in that
    // order.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(p["hoverSpot"][i].get<float>(), (&spot.x)[i], 1e-5f) << "the spot it flies to, axis " << i;
    EXPECT_EQ(p["zapAmmo"], 3);
    EXPECT_EQ(p["energyShake"], 1.0f);
    EXPECT_TRUE(p["projectile"].is_null());
    EXPECT_TRUE(p["shakeManager"]["entity"].is_null());
    EXPECT_EQ(p["emitterPos"].size(), 3u);
    EXPECT_FALSE(nlohmann::json::parse(System::BuildStateDump())["players"]["players"][0].contains("pointer"))
        << "only the pointer players have one";
}

// --- Grabs ------------------------------------------------------------------------------

class GrumwickGrabs : public GrumwickPlayerWorld
{
protected:
    void SetUp() override
    {
        GrumwickPlayerWorld::SetUp();
        enemy = MakeCommon(2);
        // 0x800 is the flag that lets an entity be grabbed; the helper drops its entity once the
        // flag is gone.
        enemy->moreFlags |= 0x800;
        input.ai = false;
        Grab();
    }
    // Sets up a grab already under way, without aiming, button or energy check. The helper and the
    // global manager must name the same entity. Energy is not refilled, so it carries over between
    // grabs in one test.
    void Grab()
    {
        zGrumwickPlayerShakeHelper& h = villain->shakeHelper;
        h.shakeEnt = enemy;
        h.grabTime = h.grabOffscreenTime = h.grabOutOfRangeTime = 0.0f;
        // Copies the enemy's present position, so a test that moves the enemy does so before
        // calling this.
        h.grabPos = enemy->Model()->Mat.pos;
        h.hideReticle = true;
        g_grumwickShakeManager.StartShake(enemy, {});
    }
    // Runs the helper's update by itself, so fading, hovering and the owner check play no part in
    // the grab tests.
    grumwickState Step() { return villain->shakeHelper.Update(villain, hero, kDt, nullptr, true); }
    bool Shaking() const { return g_grumwickShakeManager.IsBeingShaken(enemy); }

    zTestCommonPlayer* enemy = nullptr;
};

TEST_F(GrumwickGrabs, ShakingDrainsAFifthASecondAndTheButtonCountsOnlyAfterHalfASecond)
{
    const float before = villain->shakeHelper.energy.energyShake;
    EXPECT_EQ(Step(), GRUMWICK_Shake) << "the button is not held, but the grab is younger than 0.5 s";
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(Step(), GRUMWICK_Shake);
    EXPECT_NEAR(before - villain->shakeHelper.energy.energyShake, 0.2f * 30 * kDt, 1e-4f);
    EXPECT_TRUE(Shaking());
    // Steps 1 to 30 add up to 0.5 s, which still counts as too young; this 31st step is the first
    // past it.
    Step();
    EXPECT_FALSE(Shaking()) << "past 0.5 s the released button lets go";
}

TEST_F(GrumwickGrabs, AHeldGrabEndsOffScreenAfterASecondOutOfRangeAfterHalfOneAtFiveSecondsOrWithoutEnergy)
{
    zGrumwickShakeTweakParams& tweak = villain->shakeHelper.tweakParams;
    // Holding the button rules out the release rule, so each grab below ends for the reason under
    // test.
    input.held = GAMEACTION_QX_GRUMWICK_GRAB;
    // Returns how long the current grab lasts. The cap of 400 frames, about 6.7 s, lies above the
    // longest limit of 5 s.
    auto held = [&] {
        int frames = 0;
        while (Shaking() && frames < 400)
        {
            Step();
            ++frames;
        }
        return frames * kDt;
    };
    const float drain = tweak.EnergyShakeDrainRate;
    // A full bar at 0.2 a second lasts 1.0 / 0.2 = 5 s, the same as the overall limit, so with the
    // drain on the two endings could not be told apart.
    tweak.EnergyShakeDrainRate = 0.0f;
    // The test's camera does not see the grab position.
    EXPECT_NEAR(held(), 1.0f + kDt, 2 * kDt) << "more than 1.0 s off screen";

    // The camera never sees the grab, so without this the five-second case below would already end
    // after one second.
    tweak.GrabOffscreenTimeLimit = 1e38f;
    enemy->Model()->Mat.pos = {0.0f, 0.0f, 100.0f};
    Grab();
    EXPECT_NEAR(held(), 0.5f + kDt, 2 * kDt) << "more than 0.5 s beyond 40 units";

    enemy->Model()->Mat.pos = {0.0f, 0.0f, 3.0f};
    Grab();
    EXPECT_NEAR(held(), 5.0f + kDt, 2 * kDt) << "5 s in all";

    tweak.EnergyShakeDrainRate = drain;
    // Less than the 0.1 needed to start a grab in play, but Grab() skips that check. 0.05 / 0.2
    // gives 0.25 s, or 15 frames.
    villain->shakeHelper.energy.energyShake = 0.05f;
    Grab();
    EXPECT_NEAR(held(), 0.25f, 2 * kDt) << "0.05 of energy at 0.2 a second";
}

TEST_F(GrumwickGrabs, AnEntityThatLosesItsGrabFlagIsDroppedAndOneThatKeepsItIsHeldUnshaken)
{
    Step();
    // Only two steps have run by the time of the check, far short of 0.5 s, so the missing flag
    // alone ends the grab.
    enemy->moreFlags &= ~0x800;
    Step();
    EXPECT_FALSE(Shaking());
    EXPECT_EQ(villain->shakeHelper.shakeEnt, nullptr);
    EXPECT_FALSE(villain->shakeHelper.hideReticle) << "nothing held: the reticle comes back";

    enemy->moreFlags |= 0x800;
    Grab();
    // 32 steps are about 0.53 s. With no button held, the shaking ends by the release rule while
    // the flag is still set.
    for (int i = 0; i < 32; ++i)
        Step();
    EXPECT_FALSE(Shaking());
    EXPECT_EQ(villain->shakeHelper.shakeEnt, enemy) << "still grabbable: kept, no longer shaken";
}

} // namespace zGrumwickPlayerFrameTest
