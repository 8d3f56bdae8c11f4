// The players' trigger crossing: once a frame each player's movement, as a
// segment from where it was sampled last frame to where this frame's motion
// takes it, is tested against the scene's player triggers; crossing into one
// sends its enter events, out of one its exit events (both in one frame when
// the segment passes right through), with the events that tell how many of
// the players are inside.
#include "Game/Players/zPlayer.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Util/StringHash.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Services/zTriggerList.h"
#include "Schema/Sext/Base.h"

#include <bit>

namespace {

constexpr uint32_t kEventEnterAny = Util::EventId("Enter Any");
constexpr uint32_t kEventExitAny = Util::EventId("Exit Any");
constexpr uint32_t kEventEnterReply = Util::EventId("Enter Reply");
constexpr uint32_t kEventExitReply = Util::EventId("Exit Reply");
constexpr uint32_t kEventEnterAll = Util::EventId("Enter All");
constexpr uint32_t kEventEnterAllVisible = Util::EventId("Enter All Visible");
constexpr uint32_t kEventEnterAllAI = Util::EventId("Enter All AI");
constexpr uint32_t kEventEnterAllNonAI = Util::EventId("Enter All Non AI");
constexpr uint32_t kEventEnterWithFluid = Util::EventId("EnterWithFluid");
constexpr uint32_t kEventExitAll = Util::EventId("Exit All");
constexpr uint32_t kEventExitAllVisible = Util::EventId("Exit All Visible");
constexpr uint32_t kEventExitAllAI = Util::EventId("Exit All AI");
constexpr uint32_t kEventExitAllNonAI = Util::EventId("Exit All Non AI");
constexpr uint32_t kEventExitWithFluid = Util::EventId("ExitWithFluid");
// This player is now the only one inside; the players still inside are
// exactly the other visible ones.
constexpr uint32_t kEventEnterOnly = 0x8A84D842;
constexpr uint32_t kEventExitLeavesOthers = 0x365D3CF0;
// Pairs of the first four players both inside (on enter) or the other one
// outside (on exit), by the pair's two indices.
constexpr uint32_t kEnterPair[4][4] = {{0, 0xE215652F, 0xE2156530, 0xE2156531},
                                       {0xE215652F, 0, 0xE215A839, 0xE215A83A},
                                       {0xE2156530, 0xE215A839, 0, 0xE215EB43},
                                       {0xE2156531, 0xE215A83A, 0xE215EB43, 0}};
constexpr uint32_t kExitPair[4][4] = {{0, 0xD1D0EA39, 0xD1D0EA3A, 0xD1D0EA3B},
                                      {0xD1D0EA39, 0, 0xD1D12D43, 0xD1D12D44},
                                      {0xD1D0EA3A, 0xD1D12D43, 0, 0xD1D1704D},
                                      {0xD1D0EA3B, 0xD1D12D44, 0xD1D1704D, 0}};

// A segment shorter than this (squared) has no direction.
constexpr float kMinSegment2 = 1e-10f;
// A move longer than this (squared: 20 units) starts at the player.
constexpr float kMaxSegment2 = 400.0f;

uint32_t PlayerBit(int index)
{
    return index >= 16 ? 1u : 1u << (index + 3);
}

// The trigger's links from `event` send their destination events to the
// player (the trigger's replies).
void SendReplies(xBase* trigger, uint32_t event, zPlayer* player)
{
    for (uint32_t i = 0; trigger->linkArray && i < trigger->linkArray->EventLinksArray.count.get(); ++i)
    {
        const Sext::LinkAssetBaseNew& link = trigger->linkArray->EventLinksArray[i];
        if (link.disabled.get() || static_cast<uint32_t>(link.srcEvent.type.get()) != event)
            continue;
        Sext::EventAny* params = link.dstEvent.v.Get();
        zEntEvent(trigger, 0, player, static_cast<uint32_t>(link.dstEvent.type.get()), params,
                  xBaseAssetBytesFrom(trigger, params), FE_NO);
    }
}

} // namespace

void zPlayer::CollideTrigger(xScene*)
{
    World::xOGModel* model = Model();
    if (IsDead() || hidden || !model)
        return;
    const uint32_t bit = PlayerBit(playerIndex);

    // 1. This frame's segment.
    const xVec3 here = model->Mat.pos;
    const xVec3 end = here + (frame ? frame->dpos : xVec3{});
    if (std::bit_cast<uint32_t>(trigLastFramePos.x) == kTrigUnsetBits)
        trigLastFramePos = end;
    xVec3 start = trigLastFramePos;
    if ((end - start).length2() > kMaxSegment2)
        start = here;
    const float len2 = (end - start).length2();
    const float len = len2 < kMinSegment2 ? 0.0f : Math::sqrt(len2);
    const xVec3 dir = len > 0.0f ? (end - start) * (1.0f / len) : model->Mat.at;
    trigLastFramePos = end;

    // The players of the scene, with what the counts ask of each.
    const int players = globals.players.numPlayers < kMaxPlayers ? globals.players.numPlayers : kMaxPlayers;
    zPlayer* all[kMaxPlayers] = {};
    for (int i = 0; i < players; ++i)
        all[i] = zPlayerAt(i);
    const bool thisAI = IsAI();
    const bool thisVisible = !hidden;

    int count = 0;
    zTriggerListEntry* entries = g_triggerList->Entries(count);
    for (int e = 0; entries && e < count; ++e)
    {
        zTriggerListEntry& entry = entries[e];
        const bool before = (entry.entered & bit) != 0;
        // 2. Out of reach this frame, missing or off.
        if (entry.radius2 > 0.0f && !before && (entry.center - start).length2() > entry.radius2 + len2)
            continue;
        xBase* trigger = entry.trigger;
        if (!trigger || !xBaseIsEnabled(trigger))
            continue;

        // 3, 4. The shape's answer and what it means.
        bool inside = false;
        const bool hit = g_triggerList->SegmentHits(trigger, start, end, dir, len, inside);
        bool enter = (hit && !before && !inside) || (!before && inside);
        bool exit = (hit && !before && !inside) || (before && !inside);
        if (xVec3 through{}; g_triggerList->Direction(trigger, through) && through.dot(dir) > 0.0f)
            enter = exit = false;
        const bool replies = g_triggerList->HasReplyLink(trigger);

        // 5. Enter.
        if (enter)
        {
            zEntEvent(this, trigger, Util::PlayerEventId("Enter P1", static_cast<uint32_t>(playerIndex)), nullptr);
            zEntEvent(this, trigger, kEventEnterAny, nullptr);
            if (replies)
                SendReplies(trigger, kEventEnterReply, this);
            entry.entered |= bit;

            bool allIn = true, visibleIn = true, aiIn = true, othersIn = true;
            uint32_t insideBits = 0;
            for (int i = 0; i < players; ++i)
            {
                zPlayer* p = all[i];
                if (!p)
                    continue;
                const bool in = (entry.entered & PlayerBit(p->playerIndex)) != 0;
                insideBits |= in ? PlayerBit(p->playerIndex) : 0;
                allIn &= in;
                if (!p->hidden)
                    visibleIn &= in;
                if (!p->hidden && p->IsAI())
                    aiIn &= in;
                if (p != this && (!p->IsAI() || p->hidden))
                    othersIn &= in;
            }
            if (insideBits == bit)
                zEntEvent(this, trigger, kEventEnterOnly, nullptr);
            if (allIn)
                zEntEvent(this, trigger, kEventEnterAll, nullptr);
            if (visibleIn && thisVisible)
                zEntEvent(this, trigger, kEventEnterAllVisible, nullptr);
            if (aiIn && thisAI)
                zEntEvent(this, trigger, kEventEnterAllAI, nullptr);
            if (othersIn && !thisAI)
                zEntEvent(this, trigger, kEventEnterAllNonAI, nullptr);
            for (int i = 0; playerIndex < kMaxPlayers && i < players; ++i)
            {
                if (all[i] && all[i] != this && all[i]->playerIndex < kMaxPlayers &&
                    (entry.entered & PlayerBit(all[i]->playerIndex)))
                    zEntEvent(this, trigger, kEnterPair[playerIndex][all[i]->playerIndex], nullptr);
            }
            if (IsGooFilled())
                zEntEvent(this, trigger, kEventEnterWithFluid, nullptr);
        }

        // 6. Exit.
        if (exit)
        {
            zEntEvent(this, trigger, Util::PlayerEventId("Exit P1", static_cast<uint32_t>(playerIndex)), nullptr);
            for (int i = 0; playerIndex < kMaxPlayers && i < players; ++i)
            {
                if (all[i] && all[i] != this && all[i]->playerIndex < kMaxPlayers &&
                    !(entry.entered & PlayerBit(all[i]->playerIndex)))
                    zEntEvent(this, trigger, kExitPair[playerIndex][all[i]->playerIndex], nullptr);
            }
            zEntEvent(this, trigger, kEventExitAny, nullptr);
            if (replies)
                SendReplies(trigger, kEventExitReply, this);
            entry.entered &= ~bit;

            bool visibleIn = false, aiIn = false, othersIn = false, anyIn = false;
            bool exactlyOtherVisible = true;
            for (int i = 0; i < players; ++i)
            {
                zPlayer* p = all[i];
                if (!p)
                    continue;
                const bool in = (entry.entered & PlayerBit(p->playerIndex)) != 0;
                anyIn |= in;
                if (!p->hidden)
                    visibleIn |= in;
                if (!p->hidden && p->IsAI())
                    aiIn |= in;
                if (p != this)
                {
                    othersIn |= in;
                    exactlyOtherVisible &= in == !p->hidden;
                }
            }
            if (exactlyOtherVisible)
                zEntEvent(this, trigger, kEventExitLeavesOthers, nullptr);
            if (!visibleIn && thisVisible)
                zEntEvent(this, trigger, kEventExitAllVisible, nullptr);
            if (!aiIn && thisAI)
                zEntEvent(this, trigger, kEventExitAllAI, nullptr);
            if (!othersIn && !thisAI)
                zEntEvent(this, trigger, kEventExitAllNonAI, nullptr);
            if (!anyIn)
                zEntEvent(this, trigger, kEventExitAll, nullptr);
            if (IsGooFilled())
                zEntEvent(this, trigger, kEventExitWithFluid, nullptr);
        }
    }
    // 7.
    gThisPlayer = 0;
}
