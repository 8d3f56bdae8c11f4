// zEnt, the game-level entity: an xEnt with an animation table, the base of
// players, platforms, trampolines, simple objects and the level geometry. Its
// init (collision type by object type, the animation list and its first
// state, the sounds of its numbered states), set-up with the checkpoint fix,
// reset and debug reset, and the animation events that level scripts send
// ("AnimPlay" and its family, reference-model animations).
#pragma once

#include "Core/x/xEnt.h"

#include <cstdint>

struct xAnimPlay;
struct xAnimState;
struct xAnimTable;
namespace Sext {
struct AnimList;
struct EventAny;
} // namespace Sext

class zEnt : public xEnt
{
public:
    explicit zEnt(World::EntityHandleBase* handle) : xEnt(handle) {}

    xAnimTable* atbl = nullptr; // from the entity's animation list; null without
};

// The animation events (their ids are the xStrHash of their names).
enum : uint32_t
{
    eEventAnimPlay = 0x6A66E1C9,
    eEventAnimPlayLoop = 0x8E0B3921,
    eEventAnimStop = 0x6ACFEA03,
    eEventAnimPause = 0x71316E19,
    eEventAnimResume = 0x2946B62E,
    eEventAnimTogglePause = 0x7BE98441,
    eEventAnimPlayRandom = 0xDD8D2820,
    eEventAnimPlayMaybe = 0xBF6E4B2F,
    eEventAnimRefModelPlay = 0x8C698AEF,
    eEventAnimRefModelStop = 0x8CD29329,
};

// The states that events play by number n (1-based): "stopNN" and "loopNN"
// with NN = n - 1; numbers 1 to kEntAnimStates.
constexpr uint32_t kEntAnimStates = 40;

void zEntInit(zEnt* ent, const Sext::xEntAsset* asset, uint32_t type, xMat4x3& mat);
void zEntSetup(zEnt* ent);
void zEntReset(zEnt* ent);
void zEntDebugReset(zEnt* ent);
inline void zEntSave(zEnt* ent, xSerial* serial)
{
    xEntSave(ent, serial);
}
inline void zEntLoad(zEnt* ent, xSerial* serial)
{
    xEntLoad(ent, serial);
}
// The scene's save state carries the objects of `type` through zEntSave and
// zEntLoad; an object of the type that is no zEnt keeps the stream in step
// with a hidden entry.
void zEntInstallSaveKind(uint32_t type);

// The sounds of the numbered states: each pair stopNN and loopNN of the table
// shares one sound made from the list's entry NN (its source, index path,
// streamed flag and timing; from the current memory level), unless the entry
// names no sound or stopNN has one already (an animation list's table is
// shared by every entity naming the list). `animListId` names the list in
// reports.
void zEntAnimEffectsCreate(zEnt* ent, const Sext::AnimList* list, uint64_t animListId);
// Every sound of the table's states leaves the sound system and its states,
// each sound once (the owner's scene exit).
void zEntAnimEffectsDestroy(zEnt* ent);

// The animation events: the automatic handler for tables named
// "xEntAutoEventSimple" (miscflags 0x01), else zEntAnimEventCore.
void zEntAnimEvent(zEnt* ent, uint32_t event, Sext::EventAny* params);
void zEntAnimEventCore(World::xOGModel* model, xAnimTable* table, uint32_t event, Sext::EventAny* params, xEnt* ent);
void zEntAnimEvent_AutoAnim(zEnt* ent, uint32_t event, Sext::EventAny* params);
void zEntAnimEventRefModel(World::xOGModel* model, uint32_t event, Sext::EventAny* params);
// Blends the first layer into `state` over blendTime seconds (0 or less, or no
// free temporary transition: switches at once, time 0).
void zEntTransitionToState(xAnimPlay* play, xAnimState* state, float blendTime);
