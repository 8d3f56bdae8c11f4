// The game-level entity and its animation events.
#include "Game/Entities/zEnt.h"

#include "Core/x/xAnim.h"
#include "Core/x/xAnimEffects.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Core/x/xSerial.h"
#include "Core/x/xStrHash.h"
#include "Engine/World/EntityManager.h"
#include "Game/Anim/zAnimList.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Animation.h"
#include "Schema/Sext/Entities.h"

#include <cstdio>

namespace {

// Object types and the collision type their entities take.
constexpr struct
{
    uint32_t type;
    uint8_t collType;
} kCollisionTypes[] = {
    {85, XENT_COLLTYPE_PLAYER}, // Player
    {86, XENT_COLLTYPE_DYN},    // Platform
    {90, XENT_COLLTYPE_DYN},    // Simple Object
    {69, XENT_COLLTYPE_BSP},    // BSP
    {155, XENT_COLLTYPE_DYN},   // Trampoline
    {161, XENT_COLLTYPE_DYN},   // Tiki
    {186, XENT_COLLTYPE_DYN},   // Laser Turret
};

// The checkpoint model's prototype id.
constexpr uint64_t kCheckpointModel = 0x8D398D0C;

// Seconds of the blend that a blend time of exactly 0 asks for.
constexpr float kDefaultBlend = 0.2f;

// The table of the automatic animation events; its five state ids are never
// filled in, so its play and stop events find no state.
constexpr const char* kAutoEventTable = "xEntAutoEventSimple";
constexpr uint32_t kAutoStates = 5;
constexpr uint32_t kAutoStateIDs[kAutoStates] = {};

xAnimPlay* PlayOf(const World::xOGModel* model)
{
    xAnimPlay* play = model ? model->Anim : nullptr;
    return play && play->Single ? play : nullptr;
}

// The state stopNN or loopNN of event number n; null for a number outside 1 to
// 40 (the name tables end there) or a missing state.
xAnimState* NumberedState(xAnimTable* table, uint32_t number, bool loop)
{
    if (!table || number < 1 || number > kEntAnimStates)
        return nullptr;
    char name[8];
    std::snprintf(name, sizeof name, loop ? "loop%02u" : "stop%02u", number - 1);
    return xAnimTableGetState(table, name);
}

// The first layer to `state` at time 0 with speed 1, and the model evaluated.
void StartFirstState(World::xOGModel* model, xAnimState* state)
{
    xAnimPlay* play = PlayOf(model);
    if (!play || !state)
        return;
    xAnimPlaySetState(&play->Single[0], state, 0.0f);
    play->Single[0].CurrentSpeed = 1.0f;
    xModelEval(model);
}

// Switch at once (below 0), blend 0.2 s (exactly 0) or blend that long.
void PlayByBlendRule(xAnimPlay* play, xAnimState* state, float blend)
{
    if (blend < 0.0f)
        xAnimPlaySetState(&play->Single[0], state, 0.0f);
    else
        zEntTransitionToState(play, state, blend == 0.0f ? kDefaultBlend : blend);
}

// A state played with `speed` on the layer and the state, then the player
// updated by 0 seconds with transition checks and evaluated.
void PlayState(World::xOGModel* model, xAnimPlay* play, xAnimState* state, float speed, float blend)
{
    PlayByBlendRule(play, state, blend);
    play->Single[0].CurrentSpeed = speed;
    state->Speed = speed;
    xAnimPlayUpdate(play, 0.0f, true);
    xAnimPlayEval(play, &model->visModel);
}

// Whether the table's name is that of the automatic events.
bool IsAutoTable(const xAnimTable* table)
{
    return table && table->Name && std::strcmp(table->Name, kAutoEventTable) == 0;
}

// Reset step 3: an automatic table starts its first state and the entity takes
// the automatic events.
void StartAutoEvents(zEnt* ent)
{
    World::xOGModel* model = ent->Model();
    xAnimPlay* play = PlayOf(model);
    if ((ent->miscflags & 0x01) || !ent->asset->modelInstance.modelPrototypeID.Get() || !play ||
        !IsAutoTable(play->Table))
        return;
    if (play->Table->StateList)
        xAnimPlaySetState(&play->Single[0], play->Table->StateList, 0.0f);
    ent->miscflags |= 0x01;
}

void CheckpointFix(zEnt* ent)
{
    if (ent->asset->modelInstance.modelPrototypeID.Get() == kCheckpointModel)
        ent->miscflags |= 0x08;
}

// Init step 3 without the player: the table of the entity's animation list,
// when the list is live and has animations, and the list's stored record
// (null when its blob is too short to hold one: its states get no sounds).
bool TakeAnimList(zEnt* ent, const Sext::AnimList** record)
{
    ent->atbl = nullptr;
    *record = nullptr;
    const uint64_t id = ent->asset->animListID.Get();
    const World::EntityManager* manager = World::GetEntityManager();
    const World::EntityHandleBase* handle = id && manager ? manager->FindHandle(id) : nullptr;
    const auto* list = handle ? dynamic_cast<const zAnimList*>(handle->entity) : nullptr;
    if (!list || list->anused <= 0 || !list->atbl)
        return false;
    ent->atbl = list->atbl;
    if (handle->BlobData() && handle->blobSize >= 0 && size_t(handle->blobSize) >= sizeof(Sext::AnimList))
        *record = static_cast<const Sext::AnimList*>(handle->BlobData());
    return true;
}

// With an idle state "stop00": the numbered states' sounds, then the idle
// state from time 0.
void StartListTable(zEnt* ent, const Sext::AnimList* record)
{
    xAnimState* idle = xAnimTableGetState(ent->atbl, "stop00");
    if (!idle)
        return;
    zEntAnimEffectsCreate(ent, record, ent->asset->animListID.Get());
    StartFirstState(ent->Model(), idle);
}

} // namespace

void zEntInit(zEnt* ent, const Sext::xEntAsset* asset, uint32_t type, xMat4x3& mat)
{
    xEntInit(ent, asset);
    for (const auto& row : kCollisionTypes)
    {
        if (row.type == type)
            ent->collType = row.collType;
    }
    const Sext::AnimList* record = nullptr;
    if (TakeAnimList(ent, &record))
    {
        World::xOGModel* model = ent->Model();
        // The player's object is the entity's effect-attach interface: the
        // animation events start their sounds and effects on it.
        if (model && globals.sceneCur)
            model->Anim = xAnimPoolAlloc(&globals.sceneCur->mempool, static_cast<xEffectAttachIntf*>(ent), ent->atbl,
                                         model);
        StartListTable(ent, record);
    }
    xEntInitForType(ent, mat);
}

void zEntInstallSaveKind(uint32_t type)
{
    zSceneInstallSaveKind(
        type,
        [](xBase* object, xSerial* serial) {
            if (zEnt* ent = dynamic_cast<zEnt*>(object))
                return zEntSave(ent, serial);
            xBaseSave(object, serial);
            serial->Write_b1(0);
        },
        [](xBase* object, xSerial* serial) {
            if (zEnt* ent = dynamic_cast<zEnt*>(object))
                return zEntLoad(ent, serial);
            xBaseLoad(object, serial);
            int visible = 0;
            serial->Read_b1(&visible);
        });
}

void zEntSetup(zEnt* ent)
{
    xEntSetup(ent);
    CheckpointFix(ent);
}

void zEntReset(zEnt* ent)
{
    xEntReset(ent);
    if (ent->asset->animListID.Get() && ent->atbl)
        StartFirstState(ent->Model(), xAnimTableGetState(ent->atbl, "stop00"));
    StartAutoEvents(ent);
    CheckpointFix(ent);
}

void zEntDebugReset(zEnt* ent)
{
    xEntDebugReset(ent);
    const Sext::AnimList* record = nullptr;
    if (TakeAnimList(ent, &record))
        StartListTable(ent, record);
    StartAutoEvents(ent);
    CheckpointFix(ent);
}

void zEntAnimEffectsCreate(zEnt* ent, const Sext::AnimList* list, uint64_t animListId)
{
    if (!ent->atbl || !list)
        return;
    // Entry NN sounds the pair NN its animation made: an entry whose blob was
    // missing made no states, and its sound must not pass to the next pair.
    const uint32_t entries = list->EntryList.size();
    for (uint32_t n = 0; n < kEntAnimStates && n < entries; ++n)
    {
        xAnimState* stop = xAnimTableGetState(ent->atbl, zAnimListStateName(false, int(n)));
        xAnimState* loop = xAnimTableGetState(ent->atbl, zAnimListStateName(true, int(n)));
        const Sext::AnimList::Entry& entry = list->EntryList[n];
        const char* source = entry.Sound.sourceString.Get();
        if (!stop || !loop || stop->SoundEffects || !source || !source[0] || !entry.Sound.indices.Get())
            continue;
        auto* sound = Memory::NewArray<xAnimSoundEffect>(xMemStatic, eMemMgrTag_Anim, 1);
        if (!sound)
        {
            OSReport("zEntAnimEffectsCreate: no memory for the sounds of animation list 0x%016llX from %s on\n",
                     static_cast<unsigned long long>(animListId), zAnimListStateName(false, int(n)));
            return;
        }
        sound->startTime = entry.SoundStartTime.get();
        sound->endTime = entry.SoundEndTime.get();
        sound->SoundAsset.Setup(entry.Sound);
        xAnimSetSound(stop, sound);
        xAnimSetSound(loop, sound);
    }
}

void zEntAnimEffectsDestroy(zEnt* ent)
{
    if (!ent->atbl)
        return;
    // A pair's states share their sound: it leaves the sound system once and
    // every state that names it forgets it, so that the next entity sharing
    // the table finds nothing left to unregister.
    for (xAnimState* state = ent->atbl->StateList; state; state = state->Next)
    {
        xAnimSoundEffect* sound = state->SoundEffects;
        if (!sound)
            continue;
        zSoundAsset_Unregister(&sound->SoundAsset);
        for (xAnimState* other = state; other; other = other->Next)
        {
            if (other->SoundEffects == sound)
                xAnimSetSound(other, nullptr);
        }
    }
}

void zEntTransitionToState(xAnimPlay* play, xAnimState* state, float blendTime)
{
    if (blendTime > 0.0f)
    {
        xAnimTransition temp{};
        temp.Dest = state;
        temp.BlendRecip = 1.0f / blendTime;
        temp.Flags = AnimTran_Viewer;
        if (xAnimTransition* tran = xAnimTempTransitionAlloc(&temp))
        {
            xAnimPlayStartTransition(play, tran);
            return;
        }
    }
    xAnimPlaySetState(&play->Single[0], state, 0.0f);
}

void zEntAnimEvent(zEnt* ent, uint32_t event, Sext::EventAny* params)
{
    if (ent->miscflags & 0x01)
        zEntAnimEvent_AutoAnim(ent, event, params);
    else
        zEntAnimEventCore(ent->Model(), ent->atbl, event, params, ent);
}

void zEntAnimEventCore(World::xOGModel* model, xAnimTable* table, uint32_t event, Sext::EventAny* params, xEnt*)
{
    xAnimPlay* play = PlayOf(model);
    if (!play)
        return;
    xAnimSingle& layer = play->Single[0];
    uint32_t first = 0, last = 0;
    float blend = 0.0f;
    switch (event)
    {
    case eEventAnimPlay:
    case eEventAnimPlayLoop:
    {
        float speed = 0.0f;
        if (!zEntEventParam(params, 0, first) || !zEntEventParam(params, 4, speed) ||
            !zEntEventParam(params, 8, blend))
            return;
        if (xAnimState* state = NumberedState(table, first, event == eEventAnimPlayLoop))
            PlayState(model, play, state, speed == 0.0f ? 1.0f : speed, blend);
        return;
    }
    case eEventAnimPlayRandom:
        if (!table || !zEntEventParam(params, 0, first) || !zEntEventParam(params, 4, last) ||
            !zEntEventParam(params, 8, blend) || first < 1 || first > last)
            return;
        if (xAnimState* state = NumberedState(table, uint32_t(xrand_RandomRange(int32_t(first), int32_t(last))), false))
            PlayState(model, play, state, 1.0f, blend);
        return;
    case eEventAnimPlayMaybe:
    {
        float chance = 0.0f;
        if (!table || !zEntEventParam(params, 0, first) || !zEntEventParam(params, 4, chance) ||
            !zEntEventParam(params, 8, blend) || first < 1)
            return;
        if (xrand_GenRandFloatLessThanOne() < chance / 100.0f)
        {
            if (xAnimState* state = NumberedState(table, first, false))
                PlayState(model, play, state, 1.0f, blend);
        }
        return;
    }
    case eEventAnimStop:
        // loopNN becomes stopNN: the current name with "st" for its first two
        // characters; the switch keeps the time and takes no transition.
        if (table && layer.State && layer.State->Name && std::strlen(layer.State->Name) >= 2)
        {
            char name[64];
            std::snprintf(name, sizeof name, "st%s", layer.State->Name + 2);
            if (xAnimState* state = xAnimTableGetState(table, name))
                layer.State = state;
        }
        return;
    case eEventAnimPause: layer.CurrentSpeed = 0.0f; return;
    case eEventAnimResume: layer.CurrentSpeed = 1.0f; return;
    case eEventAnimTogglePause: layer.CurrentSpeed = layer.CurrentSpeed != 0.0f ? 0.0f : 1.0f; return;
    default: return;
    }
}

void zEntAnimEvent_AutoAnim(zEnt* ent, uint32_t event, Sext::EventAny* params)
{
    World::xOGModel* model = ent->Model();
    xAnimPlay* play = PlayOf(model);
    if (!play)
        return;
    xAnimSingle& layer = play->Single[0];
    auto stateOf = [&](uint32_t number) {
        return play->Table && number >= 1 && number <= kAutoStates
                   ? xAnimTableGetStateID(play->Table, kAutoStateIDs[number - 1])
                   : nullptr;
    };
    uint32_t first = 0, last = 0;
    switch (event)
    {
    case eEventAnimPlay:
    case eEventAnimPlayLoop:
        if (!zEntEventParam(params, 0, first) || first < 1 || first > kAutoStates || !play->Table)
            return;
        if (xAnimState* state = stateOf(first))
        {
            if (first != 1)
                state->Flags = (state->Flags & ~uint32_t(AnimState_EndMask)) |
                               (event == eEventAnimPlayLoop ? AnimState_EndLoop : AnimState_EndTransition);
            PlayState(model, play, state, 1.0f, kDefaultBlend);
        }
        return;
    case eEventAnimStop:
        if (xAnimState* state = stateOf(1))
            PlayState(model, play, state, 0.0f, kDefaultBlend);
        return;
    case eEventAnimPause: layer.CurrentSpeed = 0.0f; return;
    case eEventAnimResume: layer.CurrentSpeed = 1.0f; return;
    case eEventAnimTogglePause: layer.CurrentSpeed = layer.CurrentSpeed > 0.0f ? 0.0f : 1.0f; return;
    case eEventAnimPlayRandom:
        if (!zEntEventParam(params, 0, first) || !zEntEventParam(params, 4, last) || first < 1 || first > last ||
            last > kAutoStates)
            return;
        if (xAnimState* state = stateOf(uint32_t(xrand_RandomRange(int32_t(first), int32_t(last)))))
        {
            if (state != stateOf(1))
                state->Flags = (state->Flags & ~uint32_t(AnimState_EndMask)) | AnimState_EndTransition;
            PlayState(model, play, state, 1.0f, kDefaultBlend);
        }
        return;
    case eEventAnimPlayMaybe:
    {
        float chance = 0.0f;
        if (zEntEventParam(params, 4, chance) && xrand_GenRandFloatLessThanOne() < chance / 100.0f)
            zEntAnimEvent_AutoAnim(ent, eEventAnimPlay, params);
        return;
    }
    default: return;
    }
}

void zEntAnimEventRefModel(World::xOGModel* model, uint32_t event, Sext::EventAny* params)
{
    if (!model)
        return;
    uint64_t ref = 0;
    uint32_t first = 0;
    int32_t count = 0;
    if (event == eEventAnimRefModelPlay)
    {
        World::xRefModelAnimationData data{};
        uint8_t looping = 0, randomize = 0;
        if (!zEntEventParam(params, 0, ref) || !zEntEventParam(params, 8, data.animationID) ||
            !zEntEventParam(params, 16, first) || !zEntEventParam(params, 20, count) ||
            !zEntEventParam(params, 24, looping) || !zEntEventParam(params, 25, randomize))
            return;
        data.referenceID = ref;
        data.firstBoundInstance = first;
        data.numBoundInstances = count;
        data.looping = looping != 0;
        data.randomizeStartTime = randomize != 0;
        model->BindRefModelAnimation(data);
    }
    else if (event == eEventAnimRefModelStop)
    {
        if (!zEntEventParam(params, 0, ref) || !zEntEventParam(params, 8, first) ||
            !zEntEventParam(params, 12, count))
            return;
        model->UnbindRefModelAnimation(ref, first & 0xFFFF, count);
    }
}
