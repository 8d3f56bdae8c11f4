// The events a player answers: control off and on, kills and hits, showing
// and hiding, the texture blend and light kit of its model, and NPCs that
// start or stop perceiving it. Any other event is ignored.
#include "Game/Players/zPlayer.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Util/StringHash.h"
#include "Game/Combat/zCombatDamage.h"
#include "Game/Entities/zEntCommonEvents.h"
#include "Game/Frame/zGlobals.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCPerception.h"
#include "Schema/Sext/Events.h"

namespace {

// The ids are computed at compile time from the event names, so they can stand as case labels
// beside the enum events in HandleEvent. A changed spelling gives a different id, and the event
// then falls through to the default branch without any notice.
constexpr uint32_t kEventControlOff = Util::EventId("ControlOff");
constexpr uint32_t kEventControlOn = Util::EventId("ControlOn");
constexpr uint32_t kEventKill = Util::EventId("Kill");
// A hit to share: {damage (float), hit source (word), share flag (byte)}.
constexpr uint32_t kEventSharedHit = 0x07C60BE0;
constexpr uint32_t kTypePlayerTrigger = 93; // "Trigger: Player"

// The shared hit's parameters as it sends them on.
struct SharedHitParams
{
    be<float> damage;
    be<uint32_t> source;
    uint8_t share;
    uint8_t pad[3];
};
// The sender and the receiving case must agree on the layout: damage at 0, source at 4, share at
// 8, with three pad bytes to reach the 12 that are passed as the size.
static_assert(sizeof(SharedHitParams) == 12);

} // namespace

// Each parameter is read into a local that already holds its default, so an event without that
// parameter still runs on the default. The model may be null, and every use of it below is
// guarded.
void zPlayer::HandleEvent(xBase* from, uint32_t id, Sext::EventAny* params)
{
    World::xOGModel* model = Model();
    switch (id)
    {
    case kEventControlOff:
    {
        uint8_t pauseToo = 1;
        zEntEventParam(params, offsetof(Sext::EventActionControlOff, disablePause), pauseToo);
        TurnControlOff(CONTROL_OWNER_EVENT, pauseToo != 0);
        controlOnEvent = 0;
        controlOffTimer = 1.0f;
        // In the dead game state control is already off by now, but the motion is left alone and
        // the letterbox, idle and hint sphere requests are not looked at.
        if (zGameStateGet() == eState_Game_Dead)
            return;
        if (frame)
        {
            // Making the old position equal to the current one and clearing all three velocities
            // leaves no motion to carry on while the player is without control.
            if (model)
                frame->oldmat.pos = model->Mat.pos;
            frame->vel = 0.0f;
            frame->oldvel = 0.0f;
            frame->dvel = 0.0f;
        }
        // The first four bytes are separate requests, and the second counts only when the first is
        // set. Bytes 1, 0, 1, 0 bring in the letterbox without its skippable prompt and stop the
        // extra idles, while hint spheres stay as they were.
        uint8_t asks[4] = {};
        for (uint32_t i = 0; i < 4; ++i)
            zEntEventParam(params, i, asks[i]);
        if (asks[0])
        {
            g_game.ui->LetterboxAnimateIn();
            if (asks[1])
                g_game.ui->LetterboxShowSkippable();
        }
        if (asks[2])
            globals.AllowIdleExtra = false;
        if (asks[3])
            g_game.world->AllowHintspherePlay(false);
        return;
    }
    case kEventControlOn:
        // Control is only flagged here. The letterbox, hint spheres and extra idles are restored
        // whether or not the matching ControlOff asked for them.
        controlOnEvent = 1;
        g_game.ui->LetterboxAnimateOut();
        g_game.world->AllowHintspherePlay(true);
        globals.AllowIdleExtra = true;
        return;
    case kEventKill:
    {
        if (IsDead())
            return;
        Sext::eHitSource source = from && from->baseType == kTypePlayerTrigger ? eHitSourceDEATHPLANE : eHitSourceEVENT;
        uint32_t kind = 0;
        // The sender decides the source first, and a kind of 0, 1 or 2 overrides it. Another
        // value, such as 3, keeps the source chosen from the sender.
        if (zEntEventParam(params, 0, kind))
        {
            if (kind == 0)
                source = eHitSourceEVENT_KILL;
            else if (kind == 1)
                source = eHitSourceDEATHPLANE_DROWN;
            else if (kind == 2)
                source = eHitSourceDEATHPLANE_FALL;
        }
        // The damage is the maximum rather than the current hit points, so it covers any current
        // count up to that maximum, and the flag carries it past invulnerability.
        Damage(zCombatDamageInfo(from, GetMaximumHitPoints(), source, zHT_GENERAL, {}, {}, {},
                                 zCombatDamage_ThroughInvulnerable, -1));
        return;
    }
    case zCombatEvent_Hit:
    {
        float damage = 1.0f;
        uint32_t source = static_cast<uint32_t>(eHitSourceGENERAL);
        xVec3 knockback{0.0f, 1.0f, 0.0f};
        zEntEventParam(params, offsetof(Sext::EventActionHit, damage), damage);
        zEntEventParam(params, offsetof(Sext::EventActionHit, hitSource), source);
        const size_t at = offsetof(Sext::EventActionHit, knockback);
        // The three components are taken together or not at all: if one cannot be read, the
        // straight-up default stays instead of a half-filled vector.
        xVec3 stored{};
        if (zEntEventParam(params, at, stored.x) && zEntEventParam(params, at + 4, stored.y) &&
            zEntEventParam(params, at + 8, stored.z))
            knockback = stored;
        if (damage == 0.0f)
            return;
        const zCombatDamageInfo info(from, damage, static_cast<Sext::eHitSource>(source), zHT_GENERAL, knockback, {},
                                     {}, zCombatDamage_Knockback, -1);
        // The attacker hears of the hit only if Damage accepted it and the attacker is another
        // player. IsDead is asked after Damage, so it tells whether this hit left the player dead.
        if (Damage(info) && from && from != this && from->baseType == kType)
        {
            zEntEvent(this, from, zCombatEvent_PlayerHurtByPlayer, nullptr);
            if (IsDead())
                zEntEvent(this, from, zCombatEvent_PlayerKilledByPlayer, nullptr);
        }
        return;
    }
    case kEventSharedHit:
    {
        float damage = 1.0f;
        uint32_t source = 0;
        uint8_t share = 0;
        zEntEventParam(params, 0, damage);
        zEntEventParam(params, 4, source);
        zEntEventParam(params, 8, share);
        const xVec3 knockback = model ? model->Mat.at * -1.0f : xVec3{};
        if (share)
        {
            // Half to each of the first two players; a slot without a player
            // is passed over.
            SharedHitParams half{};
            // The cleared share byte sends each copy down the plain damage path; left set, the
            // copies would be split and sent again without end. A shared hit of 3 gives 1.5 to
            // slot 0 and 1.5 to slot 1.
            half.damage = damage * 0.5f;
            half.source = source;
            half.share = 0;
            for (int slot = 0; slot < 2; ++slot)
            {
                if (zPlayer* player = globals.players.playerArray[slot])
                    zEntEvent(nullptr, 0, player, kEventSharedHit, reinterpret_cast<Sext::EventAny*>(&half),
                              sizeof half, FE_NO);
            }
            return;
        }
        Damage(zCombatDamageInfo(from, damage, static_cast<Sext::eHitSource>(source), zHT_GENERAL, knockback, {}, {},
                                 zCombatDamage_Knockback, -1));
        return;
    }
    case eEventFastVisible:
    case eEventVisible:
        zPlayerFlags |= PLAYER_FLAG_VISIBLE;
        ShowPlayer();
        return;
    case eEventFastInvisible:
    case eEventInvisible:
        zPlayerFlags &= ~PLAYER_FLAG_VISIBLE;
        xEntHide(this);
        return;
    case eEventSetTextureBlend:
    {
        if (!model)
            return;
        using Record = Sext::EventActionSetTextureBlend;
        float time = 0, start = 0, end = 0;
        uint64_t first = 0, second = 0;
        zEntEventParam(params, offsetof(Record, param0), time);
        zEntEventParam(params, offsetof(Record, param1), start);
        zEntEventParam(params, offsetof(Record, param2), end);
        zEntEventParam(params, offsetof(Record, param3), first);
        zEntEventParam(params, offsetof(Record, param4), second);
        model->StartTextureBlend(time, start, end, first, second);
        return;
    }
    case eEventSetLightkit:
        zEntSetLightKitEvent(this, params);
        return;
    case eEventNPCPerceivesTarget:
        // The static_cast checks nothing itself, so the sender has to be confirmed as an NPC
        // first.
        if (zNPC::IsNPCBase(from))
            AddPerceivedByNPC(static_cast<zNPCBase*>(from));
        return;
    case eEventNPCNoLongerPerceivesTarget:
        if (zNPC::IsNPCBase(from))
            RemovePerceivedByNPC(static_cast<zNPCBase*>(from));
        return;
    default: return;
    }
}
