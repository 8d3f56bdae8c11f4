// The player base on test players bound to records written by the tools:
// control off and on through the input's pad types, kills and hits, the
// perceived-by list, hit points without a combat object, the begin-update of a
// zero step, prediction of height, checkpoints, external motion, the combo,
// the nearest player, the binding of a record to its slot and the tuning the
// player finds for its character.
#include "Tests/Game/Players/PlayerWorld.h"

#include "Core/x/xEvent.h"
#include "Core/x/xStrHash.h"
#include "Engine/Util/StringHash.h"
#include "Game/Entities/zEntModelParams.h"
#include "Tests/fixtures/ExactBlob.h"
#include "Tests/fixtures/PackReader.h"
#include "Tests/fixtures/ProgramRun.h"
#include "Tools/Records/ModelParamsWriter.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/NPC/zNPCGeneric.h"
#include "Game/NPC/zNPCPerception.h"
#include "Game/Services/zPlayerResources.h"
#include "Platform/Physics/hkpCharacterProxy.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace PlayerTests {
namespace {

// Names sent to a player or looked for among the events heard. The first three are sent; the two
// death and damage ids and the two perceived ids are compared with what EventsTo returns.
constexpr uint32_t kControlOff = Util::EventId("ControlOff");
constexpr uint32_t kControlOn = Util::EventId("ControlOn");
constexpr uint32_t kKill = Util::EventId("Kill");
constexpr uint32_t kPlayerDeath = Util::EventId("PlayerDeath");
constexpr uint32_t kPlayerWasDamaged = Util::EventId("Player Was Damaged");
constexpr uint32_t kPerceivedOn = Util::EventId("Player perceived by NPC on");
constexpr uint32_t kPerceivedOff = Util::EventId("Player perceived by NPC off");
// Given as a ready number instead of through EventId. Its parameter block is the SharedHit record
// declared in the test that sends it.
constexpr uint32_t kSharedHit = 0x07C60BE0;

class zPlayerTest : public PlayerWorld
{
};

// Sends a test's own record as the parameter block of an event. The bytes go out as they lie in
// memory with their sizeof, so Record must have the exact layout the receiver reads. The cast
// drops const because zEntEvent takes a plain pointer; no copy is made here, so the record has to
// live through the call.
template <class Record>
void Send(xBase* from, xBase* to, uint32_t event, const Record& record)
{
    zEntEvent(from, 0, to, event, const_cast<Sext::EventAny*>(reinterpret_cast<const Sext::EventAny*>(&record)),
              sizeof record, FE_NO);
}

TEST_F(zPlayerTest, ControlOffSwitchesTheGamePadsAndThePausePadsWhenAsked)
{
    using zPlayerInputNS::PADTYPE_GAME;
    using zPlayerInputNS::PADTYPE_PAUSE;
    // Each row gives the parameters and whether the pause pads must go off too. A missing
    // parameter block counts as a request for the pause pads, while a block that is present
    // decides by its disablePause byte.
    const struct
    {
        const char* what;
        bool withParams;
        uint8_t disablePause;
        bool pauseOff;
    } cases[] = {
        {"without parameters", false, 0, true},
        {"with byte 4 clear", true, 0, false},
        {"with byte 4 set", true, 1, true},
    };
    zTestPlayer* player = MakePlayer(0);
    RecordingInput input;
    player->playerInput = &input;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The reset takes back the control held off by the case before, and the recording is
        // emptied after it, so that the comparison sees the switches of this event alone.
        zPlayerReset(player);
        input.switches.clear();
        if (c.withParams)
        {
            Sext::EventActionControlOff params{};
            params.disablePause = c.disablePause != 0;
            Send(nullptr, player, kControlOff, params);
        }
        else
            zEntEvent(nullptr, player, kControlOff, nullptr);
        // The comparison is ordered: the game pads are expected to go off before the pause pads.
        std::vector<RecordingInput::Switch> expected = {{"off", PADTYPE_GAME}};
        if (c.pauseOff)
            expected.push_back({"off", PADTYPE_PAUSE});
        EXPECT_EQ(input.switches, expected);
        EXPECT_EQ(player->controlOff, CONTROL_OWNER_EVENT);
        EXPECT_FLOAT_EQ(player->controlOffTimer, 1.0f);
    }
    // The recording input is a local of this test body, so the player must let go of it before it
    // disappears.
    player->playerInput = nullptr;
}

TEST_F(zPlayerTest, ControlComesBackWhenTheLastOwnerLetsGo)
{
    zTestPlayer* player = MakePlayer(0);
    RecordingInput input;
    player->playerInput = &input;
    // Two owners hold control at once. Letting one go must leave exactly the other in controlOff,
    // and the pads stay off as long as that value is not zero.
    player->TurnControlOff(CONTROL_OWNER_EVENT, false);
    player->TurnControlOff(CONTROL_OWNER_UI, true);
    input.switches.clear();

    player->TurnControlOn(CONTROL_OWNER_UI);
    EXPECT_TRUE(input.switches.empty()) << "the event still holds control";
    EXPECT_EQ(player->controlOff, CONTROL_OWNER_EVENT);

    // "ControlOn" asks; the control update gives it back.
    zEntEvent(nullptr, player, kControlOn, nullptr);
    EXPECT_TRUE(input.switches.empty());
    player->Update_Control();
    EXPECT_EQ(player->controlOff, 0u);
    // The update uses up the request that the event left behind, so the next update does not hand
    // control back a second time.
    EXPECT_EQ(player->controlOnEvent, 0);
    EXPECT_EQ(input.switches, (std::vector<RecordingInput::Switch>{{"on", zPlayerInputNS::PADTYPE_GAME},
                                                                   {"on", zPlayerInputNS::PADTYPE_PAUSE}}));
    player->playerInput = nullptr;
}

TEST_F(zPlayerTest, AllControlOffIsFalseWhileAPlayerIsAIDriven)
{
    // Set before slot 1 is filled, because the missing port is what makes its player AI-driven.
    globals.player2Port = -1;
    zTestPlayer* human = MakePlayer(0);
    zTestPlayer* ai = MakePlayer(1);
    ASSERT_FALSE(human->IsAI());
    ASSERT_TRUE(ai->IsAI()) << "player 2 without a second port gets an AI input";
    EXPECT_FALSE(zPlayer::AllControlOff());
    zPlayer::TurnAllControlsOff(CONTROL_OWNER_GLOBAL);
    EXPECT_NE(human->controlOff, 0u);
    EXPECT_NE(ai->controlOff, 0u);
    EXPECT_FALSE(zPlayer::AllControlOff()) << "an AI-driven player counts as having control";
    // Without an input the player no longer counts as AI-driven. Its controlOff is still set from
    // the call above, so now both players count as off.
    ai->playerInput = nullptr;
    EXPECT_TRUE(zPlayer::AllControlOff());
    zPlayer::TurnAllControlsOn(CONTROL_OWNER_GLOBAL);
    EXPECT_FALSE(zPlayer::AllControlOff());
}

TEST_F(zPlayerTest, KillDealsTheMaximumHitPointsWithTheHitSourceItsSenderAndWordName)
{
    // The parameter block of "Kill": a single word that picks the hit source.
    struct KillWord
    {
        be<uint32_t> kind;
    };
    // Words 0 to 2 name the source directly. With another word, or with none, the sender's type
    // decides: type 93 gives the general death plane, as word 7 shows, and type 90 without
    // parameters gives the plain event source.
    const struct
    {
        const char* what;
        uint32_t senderType;
        int word; // -1: no parameters
        Sext::eHitSource source;
    } cases[] = {
        {"word 0", 0, 0, eHitSourceEVENT_KILL},
        {"word 1", 0, 1, eHitSourceDEATHPLANE_DROWN},
        {"word 2", 0, 2, eHitSourceDEATHPLANE_FALL},
        {"another word from a player trigger", 93, 7, eHitSourceDEATHPLANE},
        {"a player trigger without parameters", 93, -1, eHitSourceDEATHPLANE},
        {"another sender without parameters", 90, -1, eHitSourceEVENT},
    };
    zTestPlayer* player = MakePlayer(0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Fresh hit points for each row. The row before left the player dead, and a dead player
        // ignores the event, so without this the second row would find no hit.
        player->GiveCombat(3.0f);
        player->hits.clear();
        xBase* sender = Object(c.senderType, 0x9000 + objects.size());
        if (c.word < 0)
            zEntEvent(sender, player, kKill, nullptr);
        else
        {
            KillWord word;
            word.kind = static_cast<uint32_t>(c.word);
            Send(sender, player, kKill, word);
        }
        ASSERT_EQ(player->hits.size(), 1u);
        // The damage equals the maximum of 3 points given above, which is what makes any one kill
        // enough. The flag checked below carries it through invulnerability.
        EXPECT_FLOAT_EQ(player->hits[0].damage, 3.0f);
        EXPECT_EQ(player->hits[0].source, c.source);
        EXPECT_EQ(player->hits[0].flags, zCombatDamage_ThroughInvulnerable);
        EXPECT_EQ(player->hits[0].attackID, -1);
        EXPECT_TRUE(player->IsDead());
    }
    // A dead player is not killed again.
    player->hits.clear();
    zEntEvent(nullptr, player, kKill, nullptr);
    EXPECT_TRUE(player->hits.empty());
}

TEST_F(zPlayerTest, TheGenericHitHurtsByItsDamageAndAZeroDamageDoesNothing)
{
    zTestPlayer* player = MakePlayer(0);
    // Five points are chosen for the whole sequence: the zero hit takes nothing, the hit without
    // parameters takes 1 and leaves 4, and the last hit of 4 kills exactly.
    player->GiveCombat(5.0f);
    HeardEvents().clear();
    Sext::EventActionHit zero{};
    zero.damage = 0.0f;
    Send(nullptr, player, zCombatEvent_Hit, zero);
    EXPECT_TRUE(player->hits.empty());

    // Without parameters: 1 point, the general source, knocked upward.
    zEntEvent(nullptr, player, zCombatEvent_Hit, nullptr);
    ASSERT_EQ(player->hits.size(), 1u);
    EXPECT_FLOAT_EQ(player->hits[0].damage, 1.0f);
    EXPECT_EQ(player->hits[0].source, eHitSourceGENERAL);
    EXPECT_FLOAT_EQ(player->hits[0].knockback.y, 1.0f);
    // Four points are left after this hit, so the last event heard is the damage and not the
    // death.
    EXPECT_EQ(EventsTo(player).back(), kPlayerWasDamaged);

    // From another player that kills: it hears that it hurt and that it killed.
    zTestPlayer* other = MakePlayer(1);
    // Emptied again so that the list for the other player holds nothing but the results of this
    // one hit. That list is compared whole, which also fixes the order: hurt first, then killed.
    HeardEvents().clear();
    Sext::EventActionHit hit{};
    hit.damage = 4.0f;
    hit.hitSource = eHitSourceENEMY_HEAVY;
    Send(other, player, zCombatEvent_Hit, hit);
    EXPECT_EQ(player->hits.back().source, eHitSourceENEMY_HEAVY);
    EXPECT_EQ(player->hits.back().from, other);
    EXPECT_EQ(EventsTo(player).back(), kPlayerDeath);
    EXPECT_EQ(EventsTo(other), (std::vector<uint32_t>{zCombatEvent_PlayerHurtByPlayer,
                                                      zCombatEvent_PlayerKilledByPlayer}));
}

TEST_F(zPlayerTest, ASharedHitGoesHalvedToTheFirstTwoSlotsThatHoldAPlayer)
{
    // The parameter block of the shared hit. The members stand in the order the receiver reads
    // them, with three bytes of padding after the share byte, so reordering them would break the
    // test. The share byte stays 1 in both hits sent here.
    struct SharedHit
    {
        SharedHit(float d, uint32_t s)
        {
            damage = d;
            source = s;
        }
        be<float> damage;
        be<uint32_t> source;
        uint8_t share = 1;
        uint8_t pad[3] = {};
    };
    zTestPlayer* first = MakePlayer(0);
    // Ten points keep this player alive through both hits, which take 2 and then 3.
    first->GiveCombat(10.0f);
    // Slot 1 holds no player: it is passed over.
    Send(nullptr, first, kSharedHit, SharedHit(4.0f, uint32_t(eHitSourceEXPLOSION)));
    ASSERT_EQ(first->hits.size(), 1u);
    // The damage of 4 is halved even though one player alone receives it; the half that a second
    // player would have taken is not added to the first.
    EXPECT_FLOAT_EQ(first->hits[0].damage, 2.0f);
    EXPECT_EQ(first->hits[0].source, eHitSourceEXPLOSION);
    // Knocked back against its facing.
    const xVec3 forward = first->Model()->Mat.at;
    EXPECT_FLOAT_EQ(first->hits[0].knockback.x, -forward.x);
    EXPECT_FLOAT_EQ(first->hits[0].knockback.z, -forward.z);

    zTestPlayer* second = MakePlayer(1);
    second->GiveCombat(10.0f);
    first->hits.clear();
    // Sent to the second player, yet both are hurt: the slots decide who shares, not the receiver.
    // Each takes 6 / 2 = 3.
    Send(nullptr, second, kSharedHit, SharedHit(6.0f, 0));
    ASSERT_EQ(first->hits.size(), 1u);
    ASSERT_EQ(second->hits.size(), 1u);
    EXPECT_FLOAT_EQ(first->hits[0].damage, 3.0f);
    EXPECT_FLOAT_EQ(second->hits[0].damage, 3.0f);
}

TEST_F(zPlayerTest, ThePerceivedByEventsMarkTheFirstAddAndTheLastRemoval)
{
    zTestPlayer* player = MakePlayer(0);
    std::vector<zNPCGeneric*> npcs;
    // One NPC more than the list can hold, so that the last one meets a full list further down.
    for (int i = 0; i < zPlayer::kMaxPerceivedBy + 1; ++i)
    {
        auto* npc = xBaseNew<zNPCGeneric>(nullptr);
        // These NPCs come from no record, so their type and enabled flag are filled in by hand.
        // The type matters to the player, which does not list a sender of another kind.
        npc->typeID = npc->baseType = zNPCGeneric::kType;
        npc->baseFlags = XBASE_ENABLED;
        npcs.push_back(npc);
    }
    HeardEvents().clear();
    zEntEvent(npcs[0], player, eEventNPCPerceivesTarget, nullptr);
    zEntEvent(npcs[0], player, eEventNPCPerceivesTarget, nullptr);
    zEntEvent(npcs[1], player, eEventNPCPerceivesTarget, nullptr);
    EXPECT_EQ(player->perceivedByNPCsCount, 2) << "an NPC added twice is kept once";
    // Counts how often the player heard one event, whatever else it heard in between.
    auto heard = [&](uint32_t event) {
        int n = 0;
        for (uint32_t e : EventsTo(player))
            n += e == event;
        return n;
    };
    // Three events from two NPCs give a single "on", because it is sent when the list goes from
    // empty to one entry and not for later entries.
    EXPECT_EQ(heard(kPerceivedOn), 1);

    zEntEvent(npcs[0], player, eEventNPCNoLongerPerceivesTarget, nullptr);
    // The count goes from 2 to 1 here, and somebody still perceives the player, so "off" has to
    // wait for the last removal.
    EXPECT_EQ(heard(kPerceivedOff), 0);
    EXPECT_EQ(player->perceivedByNPCs[0], npcs[1]) << "the last entry moves into the gap";
    zEntEvent(npcs[1], player, eEventNPCNoLongerPerceivesTarget, nullptr);
    EXPECT_EQ(heard(kPerceivedOff), 1);
    EXPECT_EQ(player->perceivedByNPCsCount, 0);

    // Room for 16: the 17th is refused, once said.
    assets.reports.clear();
    // The list is empty again at this point. Of these 17 calls, 16 fill it and the last finds no
    // room.
    for (zNPCGeneric* npc : npcs)
        player->AddPerceivedByNPC(npc);
    EXPECT_EQ(player->perceivedByNPCsCount, zPlayer::kMaxPerceivedBy);
    EXPECT_FALSE(player->AddPerceivedByNPC(npcs.back()));
    EXPECT_NE(assets.reports.find("more than 16 NPCs"), std::string::npos) << assets.reports;

    // A sender that is no NPC is not listed.
    player->RemovePerceivedByNPC(npcs[0]);
    zEntEvent(Object(90, 0x9100), player, eEventNPCPerceivesTarget, nullptr);
    EXPECT_EQ(player->perceivedByNPCsCount, zPlayer::kMaxPerceivedBy - 1);
    for (zNPCGeneric* npc : npcs)
        npc->Deactivate();
}

TEST_F(zPlayerTest, WithoutACombatObjectThePlayerHasNoHitPointsAndIsNotDead)
{
    zTestPlayer* player = MakePlayer(0);
    // MakePlayer leaves the player without a combat object, which is why tests that need hit
    // points call GiveCombat themselves.
    ASSERT_EQ(player->GetCombat(), nullptr);
    EXPECT_FALSE(player->IsDead());
    EXPECT_EQ(player->GetCurrentHitPoints(), 0.0f);
    EXPECT_EQ(player->GetMaximumHitPoints(), 0.0f);
    EXPECT_EQ(player->GetCurrentHitPointsPointer(), nullptr);
    // Setting hit points without a combat object must be harmless: there is nowhere to store the
    // value, so it is dropped and the getter goes on answering 0.
    player->SetCurrentHitPoints(3.0f);
    player->SetMaximumHitPoints(3.0f);
    EXPECT_EQ(player->GetCurrentHitPoints(), 0.0f);

    player->GiveCombat(2.0f);
    EXPECT_FALSE(player->IsDead());
    // With 2 points, a hit of 1 would leave 1 and is accepted. A hit of 1.5 would leave 0.5 and is
    // refused, although it would not empty the hit points either.
    EXPECT_TRUE(player->CanTakeHit(1.0f, 0.5f));
    EXPECT_FALSE(player->CanTakeHit(1.5f, 0.5f));
    // Not quite zero, yet it counts as dead: the test for death has a small tolerance instead of
    // comparing with 0.
    player->SetCurrentHitPoints(0.000005f);
    EXPECT_TRUE(player->IsDead());
}

TEST_F(zPlayerTest, ABeginUpdateOfAlmostNoTimeRunsOnlyTheFloorTest)
{
    zTestPlayer* player = MakePlayer(0, {{"Pos", {{"x", 0}, {"y", 5}, {"z", 0}}}});
    // A proxy high above anything: the floor test finds no support.
    auto* shape = new hkpCapsuleShape(hkVector4(0, -0.5f, 0), hkVector4(0, 0.5f, 0), 0.4f);
    auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), hkVector4(0, 6, 0)), 0);
    // Each new Havok object starts with one reference of its creator. It is released once the next
    // holder has the object: the shape by the phantom, the phantom by the proxy, the proxy by the
    // character controller.
    shape->removeReference();
    xHavok_GetWorld()->addPhantom(phantom);
    hkpCharacterProxyCinfo info;
    info.m_position = hkVector4(0, 6, 0);
    info.m_shapePhantom = phantom;
    auto* proxy = new hkpCharacterProxy(info);
    phantom->removeReference();
    player->characterController.SetCharacterProxy(proxy);
    proxy->removeReference();

    // Flags, floor object, time steps and model height are all set to values that a begin-update
    // would change. What is still unchanged afterwards therefore shows which parts did not run.
    player->zPlayerFlags |= PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT;
    player->floor_object = {FLOOR_UNKNOWN, player};
    player->update_dt = player->last_update_dt = 0.5f;
    const xVec3 buffered = player->positionBuffer[0];
    // Moves the model away from the buffered position, so that a full begin-update storing the
    // position would show up in the buffer.
    player->Model()->Mat.pos.y = 9.0f;

    // A tiny step that is not zero, so the early way out must work by a threshold and not by
    // equality with 0.
    player->DefaultBeginUpdate(0.000009f);
    EXPECT_EQ(player->zPlayerFlags & (PLAYER_FLAG_FLOOR_CONTACT | PLAYER_FLAG_GROUND_SUPPORT), 0u)
        << "the floor test ran";
    EXPECT_EQ(player->floor_object.type, FLOOR_XENT);
    EXPECT_EQ(player->floor_object.pointer, nullptr);
    EXPECT_FLOAT_EQ(player->update_dt, 0.5f) << "nothing more ran";
    EXPECT_FLOAT_EQ(player->positionBuffer[0].y, buffered.y);

    // A real step takes the new time, and the 0.5 used before it is what last_update_dt then
    // holds.
    player->DefaultBeginUpdate(0.25f);
    EXPECT_FLOAT_EQ(player->update_dt, 0.25f);
    EXPECT_FLOAT_EQ(player->last_update_dt, 0.5f);
    player->Exit();
}

TEST_F(zPlayerTest, PredictedHeightFallsUnderGravityUnlessRiding)
{
    zTestPlayer* player = MakePlayer(0, {{"Pos", {{"x", 0}, {"y", 2}, {"z", 0}}}});
    player->frame->vel = {0.0f, 3.0f, 0.0f};
    const float t = 0.5f;
    // The scene's gravity of 30 pulls down.
    EXPECT_FLOAT_EQ(player->PredictY(t), 2.0f + 3.0f * t - 0.5f * 30.0f * t * t);
    player->zPlayerFlags |= PLAYER_FLAG_OWN_VERTICAL_MOTION;
    // The flag takes gravity out and leaves the velocity in: 2 + 1.5 = 3.5.
    EXPECT_FLOAT_EQ(player->PredictY(t), 2.0f + 3.0f * t);
}

TEST_F(zPlayerTest, ACheckpointPutsThePlayerBackOnTheFloorFacingItsHeading)
{
    zTestPlayer* player = MakePlayer(0);
    // Each entry is a position and a heading in radians. The player of slot 0 must take the first
    // one, and the second differs in every value so that a wrong choice shows.
    const zPlayerCheckPoint points[2] = {{{1, 2, 3}, 1.5f}, {{4, 5, 6}, 0.0f}};
    zPlayer::zPlayer_StoreCheckPoint(points, 0x77);
    EXPECT_EQ(globals.curCheckPointUID, 0x77u);
    // Cleared so that the check below proves that loading the checkpoint sets the contact itself.
    player->zPlayerFlags &= ~PLAYER_FLAG_FLOOR_CONTACT;
    player->LoadCheckPoint();
    const xMat4x3& m = player->Model()->Mat;
    EXPECT_FLOAT_EQ(m.pos.y, 2.0f);
    // The heading is measured from +z towards +x, so it is read back with x as the first argument
    // of atan2.
    EXPECT_NEAR(std::atan2(m.at.x, m.at.z), 1.5f, 1e-5f);
    EXPECT_FLOAT_EQ(player->frame->rot.angle, 1.5f);
    // The previous frame's matrix is moved along with the current one, so the two agree after the
    // jump.
    EXPECT_FLOAT_EQ(player->frame->oldmat.pos.z, 3.0f);
    EXPECT_NE(player->zPlayerFlags & PLAYER_FLAG_FLOOR_CONTACT, 0u);
    EXPECT_FLOAT_EQ(player->GetFloorPosition().x, 1.0f);
}

TEST_F(zPlayerTest, ExternalMotionAccumulatesAndIsAppliedOnce)
{
    zTestPlayer* player = MakePlayer(0);
    player->pWeight = 2.0f;
    player->frame->vel = {0, 0, 0};
    player->ImpartImpulse({4, 0, 0});
    player->ImpartVelocity({0, 1, 0});
    player->ApplyAccumulatedExternalVelocity();
    // The second call must add nothing: applying the impulse and velocity also empties what was
    // gathered.
    player->ApplyAccumulatedExternalVelocity();
    // The impulse of 4 over the weight of 2 gives 2, while the velocity of 1 goes in unchanged,
    // without regard to weight.
    EXPECT_FLOAT_EQ(player->frame->vel.x, 2.0f) << "the impulse divided by the weight, once";
    EXPECT_FLOAT_EQ(player->frame->vel.y, 1.0f);

    player->ImpartForce({0, 0, 8});
    player->ImpartAcceleration({0, 0, 2});
    player->ApplyAccumulatedExternalAcceleration(0.5f);
    // The force becomes 8 / 2 = 4, the acceleration of 2 is added as it is, and the sum over half
    // a second gives 3.
    EXPECT_FLOAT_EQ(player->frame->vel.z, (4.0f + 2.0f) * 0.5f);

    player->ImpartMomentumlessVelocity({1, 0, 0});
    player->ApplyAccumulatedExternalMomentumlessVelocity();
    player->ApplyAccumulatedExternalMomentumlessVelocity();
    // Starting from the 2 left by the impulse, two calls add 1 each. Unlike the other kinds of
    // motion, this one is not emptied by applying it.
    EXPECT_FLOAT_EQ(player->frame->vel.x, 4.0f) << "kept until the caller clears it";
    player->ClearMomentumlessVelocity();
    player->ApplyAccumulatedExternalMomentumlessVelocity();
    EXPECT_FLOAT_EQ(player->frame->vel.x, 4.0f);
}

TEST_F(zPlayerTest, TheKillComboCountsKillsWithinTwoSeconds)
{
    zTestPlayer* player = MakePlayer(0);
    player->EnemyKilled(nullptr);
    // Shorter than the two seconds, so the combo lives on and the next kill raises it to 2.
    player->EnemyKilledComboUpdate(1.5f);
    player->EnemyKilled(nullptr);
    EXPECT_EQ(player->enemyKilledCombo, 2);
    // A step of two seconds without a kill ends the combo, so the next kill starts again at 1. The
    // count of defeated enemies is separate: it reaches 3 and goes back to 0 through ResetStats.
    player->EnemyKilledComboUpdate(2.0f);
    EXPECT_EQ(player->enemyKilledCombo, 0);
    player->EnemyKilled(nullptr);
    EXPECT_EQ(player->enemyKilledCombo, 1);
    EXPECT_EQ(player->playStats.enemiesDefeated, 3);
    player->ResetStats();
    EXPECT_EQ(player->playStats.enemiesDefeated, 0);
}

TEST_F(zPlayerTest, TheClosestLivingPlayerWithinReachIsFound)
{
    zTestPlayer* near = MakePlayer(0, {{"Pos", {{"x", 1}, {"y", 0}, {"z", 0}}}});
    zTestPlayer* far = MakePlayer(1, {{"Pos", {{"x", 5}, {"y", 0}, {"z", 0}}}});
    EXPECT_EQ(zPlayer::GetClosest({0, 0, 0}, 100.0f), near);
    // The nearest player is 1 away, so a reach of 0.5 finds nobody and the answer is null.
    EXPECT_EQ(zPlayer::GetClosest({0, 0, 0}, 0.5f), nullptr);
    // A combat object with 0 hit points makes the player dead.
    near->GiveCombat(0.0f);
    EXPECT_EQ(zPlayer::GetClosest({0, 0, 0}, 100.0f), far) << "the dead are passed over";
    // A tie goes to the later player.
    near->combat = nullptr;
    // Both players are exactly 2 away from x = 3, so an equal distance replaces the player found
    // earlier.
    EXPECT_EQ(zPlayer::GetClosest({3, 0, 0}, 100.0f), far);
}

TEST_F(zPlayerTest, ARecordBindsThePlayerOfItsSlotAndANumberOutOfRangeNone)
{
    zTestPlayer* player = MakePlayer(1);
    EXPECT_EQ(player->baseType, zPlayer::kType);
    EXPECT_EQ(player->id, 0x5001u);
    EXPECT_NE(player->baseFlags & XBASE_ENTITY, 0);
    EXPECT_NE(player->Model(), nullptr);

    assets.reports.clear();
    // The two numbers that lie just outside the valid range of 1 to 4, below and above it.
    for (int number : {0, 5})
    {
        // A uid of its own for each number, so that the second activation cannot meet the record
        // of the first.
        const uint64_t uid = 0x6000 + static_cast<uint64_t>(number);
        assets.Register(uid, "PlayerOG",
                        Tools::WriteRecord(*Schema::FindRecordType("Player"),
                                           {{"base", {{"id", uid}, {"baseFlags", 1}}},
                                            {"modelInstance", {{"modelPrototypeID", kQuadModel}}},
                                            {"PlayerIndex", number}}));
        EXPECT_EQ(assets.Activate<World::Entity>(uid), nullptr) << number;
    }
    EXPECT_NE(assets.reports.find("the player number 5 is not 1 to 4"), std::string::npos) << assets.reports;
}

TEST_F(zPlayerTest, ResetShowsThePlayerAndForgetsTheFrame)
{
    zTestPlayer* player = MakePlayer(0);
    // Disabling both hides the player and turns off its base flag; the reset has to undo the two
    // together.
    player->DisablePlayer();
    EXPECT_FALSE(player->IsVisible());
    EXPECT_FALSE(xBaseIsEnabled(player));
    // State left dirty by hand, each value different from what the reset must restore, so that no
    // check below passes by chance.
    player->hidden = true;
    player->cheatMode = true;
    player->controlOff = CONTROL_OWNER_UI;
    player->perceivedByNPCsCount = 3;
    zPlayerReset(player);
    EXPECT_TRUE(player->IsVisible());
    EXPECT_TRUE(xBaseIsEnabled(player));
    EXPECT_NE(player->zPlayerFlags & PLAYER_FLAG_ENABLED, 0u);
    EXPECT_FALSE(player->hidden);
    EXPECT_FALSE(player->cheatMode);
    EXPECT_EQ(player->controlOff, 0u);
    EXPECT_EQ(player->perceivedByNPCsCount, 0);
    EXPECT_FLOAT_EQ(player->bufferFrameRate, 1.0f / 30);
    EXPECT_FLOAT_EQ(player->activeTimer, 2.0f) << "player 0";
    // The constant is a bit pattern and not a number, so the float is compared by its bits.
    EXPECT_EQ(std::bit_cast<uint32_t>(player->trigLastFramePos.x), zPlayer::kTrigUnsetBits);
}

TEST_F(zPlayerTest, TuningComesFromTheCharactersModelParametersOverTheDefaults)
{
    zTestPlayer* player = MakePlayer(0);
    Tools::ModelParamsDesc desc;
    // All values are text and are parsed when asked for. "Offsets" mixes a comma and spaces as
    // separators, and "Short" holds fewer numbers than will be asked of it.
    desc.params = {{"RunSpeed", "6.5"}, {"CanSwim", "true"}, {"Offsets", "1.5, -2 3"}, {"Short", "9"},
                   {"EV", "sfx_hit_event"}};
    const Tools::Bytes bytes = Tools::WriteModelParamsBlob(desc, "player");
    ASSERT_NE(Fixtures::RegisterExactBlob(0x8100, xStrHash("RawBlob"), bytes.data(), bytes.size()), nullptr);
    // The player looks its parameters up through this pointer and size, which are filled in by
    // hand here so that the lookup is tested apart from Init.
    player->parameters = zEntGetModelParams(0x8100, &player->parametersSize);
    ASSERT_NE(player->parameters, nullptr);

    float speed = 0.0f, missing = 0.0f;
    player->GetParameter("RunSpeed", &speed, 1.0f);
    player->GetParameter("WalkSpeed", &missing, 1.25f);
    EXPECT_FLOAT_EQ(speed, 6.5f);
    EXPECT_FLOAT_EQ(missing, 1.25f);
    // Both start as the opposite of the expected answer, so the results have to be written by the
    // calls, the second one from its default.
    bool swims = false, flies = true;
    EXPECT_EQ(player->GetParameter("CanSwim", &swims, false), 1);
    player->GetParameter("CanFly", &flies, false);
    EXPECT_TRUE(swims);
    EXPECT_FALSE(flies);

    const float defaults[4] = {10, 20, 30, 40};
    float list[4] = {};
    // Three numbers are given and four are asked for: the fourth entry falls back to the default
    // at the same index, which is 40.
    player->GetParameterList("Offsets", list, 4, defaults);
    EXPECT_EQ(std::vector<float>(list, list + 4), (std::vector<float>{1.5f, -2.0f, 3.0f, 40.0f}));
    // The same rule with one number: 9 comes from the text and 20 from the second default. The
    // parameter missing altogether below gives both defaults.
    player->GetParameterList("Short", list, 2, defaults);
    EXPECT_EQ(std::vector<float>(list, list + 2), (std::vector<float>{9.0f, 20.0f}));
    player->GetParameterList("Nothing", list, 2, defaults);
    EXPECT_EQ(std::vector<float>(list, list + 2), (std::vector<float>{10.0f, 20.0f}));

    // A parameter named by a hit source's code gives that source's hit sound.
    player->InitHitSoundsMap();
    ASSERT_NE(player->hitSoundsMap, nullptr);
    // "EV" is the code of the event source. The map is indexed by hit source and keeps the hash of
    // the sound's name; a source without a parameter stays at 0, as the general one shows.
    EXPECT_EQ(player->hitSoundsMap[int(eHitSourceEVENT)], xStrHash("sfx_hit_event"));
    EXPECT_EQ(player->hitSoundsMap[int(eHitSourceGENERAL)], 0u);
}

// The demo root's hero pack, as qxpack writes it: the character's model is a
// model record of its own, and the character lists its parameter blob in its
// `Parameters`; Init takes the tuning from there. A character that lists none
// leaves the player without tuning (the defaults hold).
TEST_F(zPlayerTest, InitFindsTheTuningInTheCharactersParameterBlobWhenItsModelHasNone)
{
    // The first two ids must match the blobs stored in the pack, which is searched for them below.
    // The third belongs to a record that this test writes itself.
    constexpr uint64_t kCharacter = 0x0000000600000002;
    constexpr uint64_t kTuning = 0x0000000600000003;
    constexpr uint64_t kBareCharacter = 0x7300;
    const Fixtures::Buffer bytes = [] {
        std::ifstream in(std::filesystem::path(Fixtures::DemoRootPath()) / "packs/plys.pak", std::ios::binary);
        // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and this
        // lambda has to return a buffer.
        EXPECT_TRUE(in) << "the demo root's hero pack";
        return Fixtures::Buffer(std::istreambuf_iterator<char>(in), {});
    }();
    Fixtures::PackReader pack(bytes);
    ASSERT_TRUE(pack.Open());
    const auto blobs = pack.Parcel("/qx09/global_scenes/players/plys", Fixtures::ParcelKey(Loader::SECTION_TYPE_PARCEL));
    ASSERT_TRUE(blobs.has_value());
    // Takes the character and its tuning out of the parcel by uid and leaves the other blobs
    // unregistered.
    for (const Fixtures::ReadBlob& blob : *blobs)
    {
        if (blob.uid == kCharacter)
            assets.Register(kCharacter, "CharacterAssets", blob.data);
        else if (blob.uid == kTuning)
        {
            ASSERT_NE(Fixtures::RegisterExactBlob(kTuning, xStrHash("RawBlob"), blob.data.data(), blob.data.size()),
                      nullptr);
        }
    }
    // The same character without its parameter list.
    assets.Record(kBareCharacter, "CharacterAssets", {{"ModelInstance", {{"modelPrototypeID", kQuadModel}}}});

    // The roster names each slot's character, as the mapping's tag does.
    struct Roster : zPlayerResourcesNone
    {
        // The array covers the two slots used here; a higher slot gets 0 instead of a read past
        // the end.
        uint64_t GetCharacterAssetID(uint32_t, uint32_t slot) override { return slot < 2 ? characters[slot] : 0; }
        uint64_t characters[2] = {};
    } roster;
    struct Row
    {
        const char* what;
        uint64_t character;
        float acceleration; // "MoveAcceleration"; -1: no tuning found
    } const rows[] = {
        {"the demo's character", kCharacter, 10.0f},
        {"a character without parameters", kBareCharacter, -1.0f},
    };
    // Installed before the first player is made, since the character is asked for while the player
    // is being set up. For the same reason each row writes its character into the roster before
    // its MakePlayer call.
    zSetPlayerResources(&roster);
    int slot = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        roster.characters[slot] = row.character;
        // Each row moves on to a new slot, so the second player is set up on its own and not over
        // the first.
        zTestPlayer* player = MakePlayer(slot++);
        // The same -1 is the starting value and the default, so reading it back means that no
        // tuning was found; the row with tuning must give 10.
        float acceleration = -1.0f;
        player->GetParameter("MoveAcceleration", &acceleration, -1.0f);
        EXPECT_FLOAT_EQ(acceleration, row.acceleration);
        EXPECT_EQ(player->parameters != nullptr, row.acceleration > 0.0f);
        if (!player->parameters)
        {
            EXPECT_EQ(player->parametersSize, 0u);
        }
    }
    // The roster is a local of this test, so it has to be taken out of service before it
    // disappears.
    zSetPlayerResources(nullptr);
}

} // namespace
} // namespace PlayerTests
