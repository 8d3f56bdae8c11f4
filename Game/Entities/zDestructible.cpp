// The owners' calls to their destructible, through the installed world
// objects, and the owners' dump entry.
#include "Game/Entities/zDestructible.h"

#include "Engine/System/StateDump.h"
#include "Game/Services/zGameServices.h"

// Passes the owners' calls unchanged to g_game.destructibles, which must be installed before the
// first of them. Init, Reset and SceneExit take the owner's pointer by reference, so the callee
// can replace it; the other calls only read it. The dump works from the record alone and needs no
// installed object.
void zDestructible_Init(uint64_t uid, zDestructible*& destructible, World::xOGEntity* owner, uint32_t modelKey)
{
    g_game.destructibles->Init(uid, destructible, owner, modelKey);
}

void zDestructible_Reset(zDestructible*& destructible, World::xOGEntity* owner)
{
    g_game.destructibles->Reset(destructible, owner);
}

void zDestructible_SceneExit(zDestructible*& destructible, World::xOGEntity* owner)
{
    g_game.destructibles->SceneExit(destructible, owner);
}

void zDestructible_RegisterFX(zDestructible* destructible)
{
    g_game.destructibles->RegisterFX(destructible);
}

void zDestructible_EventCB(xBase* owner, xBase* from, zDestructible* destructible, uint32_t event,
                           Sext::EventAny* params)
{
    g_game.destructibles->EventCB(owner, from, destructible, event, params);
}

void zDestructible_DumpState(System::JsonWriter& json, const zDestructible* destructible)
{
    json.Key("destructible");
    // The key is already written, so a missing component still needs a value to follow it.
    if (!destructible)
        return json.Null();
    json.BeginObject();
    json.Key("state");
    json.Int(destructible->currentStateNum);
    json.Key("damage");
    // Widened first, so that a total above 2147483647 does not turn negative.
    json.Int(int64_t(destructible->currentDamageTotal));
    json.Key("active");
    json.Bool(destructible->active);
    json.EndObject();
}
