// A test character derived from the common player: two actions ("Idle", id 0,
// current after a reset, and "Walk", id 1), a combat record of its own and a
// record of the composite rumbles started for it; the fixture binds it as the
// player world binds its players.
#pragma once

#include "Game/Combat/zCombatSystem.h"
#include "Game/Nav/zDirection.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/Services/zRumbleEmitters.h"
#include "Tests/Game/Players/PlayerWorld.h"

#include <vector>

namespace PlayerTests {

class zTestCommonPlayer : public zCommonPlayer
{
public:
    explicit zTestCommonPlayer(World::EntityHandleBase* handle)
        : zCommonPlayer(handle), idle(0, "Idle", &log), walk(1, "Walk", &log)
    {
        eName = PLAYER_GRUMWICK;
    }

    void InitActions() override
    {
        actionManager.Init(2);
        actionManager.Add(this, &idle);
        actionManager.Add(this, &walk);
    }
    bool GetGoodPos(zCommonPlayer*, int) override { return false; }
    float GetCapsuleHeight() override { return 2.0f; }
    // Gives the player a combat record with these hit points.
    void GiveCombat(float hitPoints)
    {
        combatRecord.currentHitPoints = combatRecord.maximumHitPoints = hitPoints;
        combat = &combatRecord;
    }

    std::vector<std::string> log;
    TestAction idle, walk;
    zCombat combatRecord{};
};

// The composite rumbles started, by viewport.
class RecordingRumble : public zRumbleEmittersStandIn
{
public:
    struct Started
    {
        unsigned viewport;
        zRumbleCompositeEffect effect;
    };
    void AddComposite(unsigned viewport, zPlayerInput*, const zRumbleCompositeEffect& effect) override
    {
        started.push_back({viewport, effect});
    }
    std::vector<Started> started;
};

class CommonPlayerWorld : public PlayerWorld
{
protected:
    void SetUp() override
    {
        PlayerWorld::SetUp();
        g_rumbleEmitters.Install(&rumble);
    }
    void TearDown() override
    {
        g_rumbleEmitters.Install(nullptr);
        // The players' updates listed them for combat; the scene's next frame
        // start would empty the list, and the players go now.
        zCombatSystemFrameStart();
        PlayerWorld::TearDown();
    }

    // A common player in `slot` with `hitPoints` in its combat record, at the
    // origin.
    zTestCommonPlayer* MakeCommon(int slot, float hitPoints = 4.0f)
    {
        zTestCommonPlayer* player = BindPlayer<zTestCommonPlayer>(slot);
        player->GiveCombat(hitPoints);
        player->log.clear();
        return player;
    }

    // A direction object at `pos` facing `yaw`, live under `uid`.
    zDirection* Direction(uint64_t uid, xVec3 pos, float yaw = 0.0f)
    {
        assets.Record(uid, "Direction",
                      {{"base", {{"id", uid}, {"baseFlags", 1}}},
                       {"location", {{"x", pos.x}, {"y", pos.y}, {"z", pos.z}}},
                       {"direction", {{"yaw", yaw}, {"pitch", 0}, {"roll", 0}}}});
        auto* direction = dynamic_cast<zDirection*>(assets.Activate<World::Entity>(uid));
        EXPECT_NE(direction, nullptr) << assets.reports;
        if (direction)
            direction->Setup();
        return direction;
    }

    RecordingRumble rumble;
};

// Sends a parameter record to `to` as a link would.
template <class Record>
void SendRecord(xBase* from, xBase* to, uint32_t event, const Record& record)
{
    zEntEvent(from, 0, to, event, const_cast<Sext::EventAny*>(reinterpret_cast<const Sext::EventAny*>(&record)),
              sizeof record, FE_NO);
}

} // namespace PlayerTests
