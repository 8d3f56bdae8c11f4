// The breakable component of simple objects, platforms and tikis, as the
// objects that own it see it: the live record (hit points, filters, damage
// states, what the owner is asked to swap in) and the calls the owner makes at
// set-up, reset, exit and on each event. The world objects answer the calls
// (g_game.destructibles); the component's own steps are theirs too.
#pragma once

#include "Core/x/zSoundAsset.h"

#include <cstdint>

class xBase;
namespace Sext {
struct DestructibleAsset;
struct EventActionHit;
struct EventAny;
} // namespace Sext
namespace World {
class xOGEntity;
struct ModelInstanceAsset;
} // namespace World
namespace System {
class JsonWriter;
}
struct xVec3;

// One damage state: where it begins, the model it swaps in, its placed effect
// objects (null: none) and its sounds.
struct zDestructibleState
{
    uint32_t percent;
    const World::ModelInstanceAsset* modelInstance;
    xBase* idleFX;
    xBase* hitFX;
    xBase* switchFX;
    zSoundAsset soundIdle;
    zSoundAsset soundHit;
    zSoundAsset soundSwitch;
};

struct zDestructible
{
    bool active;       // not yet destroyed
    bool swapModel;    // the owner is asked to swap in modelInstanceSwap
    bool didSwapModel; // a state switch happened (the owner's reset swaps its own model back)
    const Sext::DestructibleAsset* asset;
    zDestructibleState* states; // one per state of the record
    World::xOGEntity* root_ent; // the last object that hit it
    const World::ModelInstanceAsset* modelInstanceSwap;
    uint32_t totalStateNum;
    uint32_t totalHitPoints; // damage that destroys it (0: any counted hit)
    uint32_t hitTypeFilter;  // hit kinds that count (0x2: every kind not excluded)
    uint32_t hitTypeExcludeFilter;
    uint32_t playerFilter; // player bits, for the owner
    int currentStateNum;   // -1 before the first state
    uint32_t currentDamageTotal;
    zSoundAsset soundIdle;

    // The state step: `damage` added, then every state whose threshold the
    // damage reaches entered in turn (one nested call a state); an outer call
    // that reaches 100 % destroys the owner.
    static void UpdateState(World::xOGEntity* owner, zDestructible* d, uint32_t damage, Sext::EventActionHit* hit,
                            xVec3& at, int player, bool nested);
    // Asks the owner to swap in the next state's model and starts its switch
    // effect.
    static void StateSwap(World::xOGEntity* owner, zDestructible* d, xVec3& at, int player);
    // A pooled copy of the effect object started on the owner.
    static void FXInit(World::xOGEntity* owner, xBase* effect);
    static void StopAllIdleSounds(zDestructible* d);
    static void StopStateSounds(zDestructible* d);

    // Whether the current state is one of the record's.
    bool Valid() const { return currentStateNum >= 0 && uint32_t(currentStateNum) < totalStateNum; }
};

// The component of `owner` from the record `uid`; null when there is no such
// record. `modelKey` is the low half of the owner's model prototype id.
void zDestructible_Init(uint64_t uid, zDestructible*& destructible, World::xOGEntity* owner, uint32_t modelKey);
void zDestructible_Reset(zDestructible*& destructible, World::xOGEntity* owner);
void zDestructible_SceneExit(zDestructible*& destructible, World::xOGEntity* owner);
void zDestructible_RegisterFX(zDestructible* destructible);
// Lets the component react to an event its owner takes; it may ask for a model
// swap (swapModel with modelInstanceSwap).
void zDestructible_EventCB(xBase* owner, xBase* from, zDestructible* destructible, uint32_t event,
                           Sext::EventAny* params);

// The owner's dump entry "destructible": null without one, else its state
// index, damage total and whether it is still active.
void zDestructible_DumpState(System::JsonWriter& json, const zDestructible* destructible);
