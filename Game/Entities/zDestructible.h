// Destructible records of simple objects, platforms and tikis, as the entities
// that own them see them: the record's state, and its set-up, reset, exit,
// effects and event reaction. The world objects build the destructibles and
// install them through zGameDestructibles (zGameServices.h); until then the
// stand-in makes no record, so no entity has one.
#pragma once

#include <cstdint>

class xBase;
class xEnt;
namespace Sext {
struct EventAny;
}
namespace World {
struct ModelInstanceAsset;
}

struct zDestructible
{
    float totalHitPoints;
    uint32_t hitTypeFilter; // 0x2: the villain player's zap may hit it
    float currentDamageTotal;
    bool swapModel;    // the owner is asked to swap in modelInstanceSwap
    bool didSwapModel; // the owner has swapped it (undone by its reset)
    const World::ModelInstanceAsset* modelInstanceSwap;
};

// The destructible record of `entity` from the definition `uid`; null when it
// has none. `modelKey` is the low half of the entity's model prototype id.
void zDestructible_Init(uint64_t uid, zDestructible*& destructible, xEnt* entity, uint32_t modelKey);
void zDestructible_Reset(zDestructible*& destructible, xEnt* entity);
void zDestructible_SceneExit(zDestructible*& destructible, xEnt* entity);
void zDestructible_RegisterFX(zDestructible* destructible);
// Lets the destructible react to an event its owner `object` takes; it may ask
// for a model swap (swapModel with modelInstanceSwap).
void zDestructible_EventCB(xBase* object, xBase* from, zDestructible* destructible, uint32_t event,
                           Sext::EventAny* params);
