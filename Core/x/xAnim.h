// The older engine's animation state machines: tables of states and prioritised,
// guarded transitions built at scene set-up (names matched by patterns), the
// scene's pools of temporary states and transitions, and the players that run the
// machines on models (layers, blends, evaluation into joint matrices). Records
// come from the current memory level and go with it. Main thread only.
#pragma once

#include "Core/x/xMemMgr.h"
#include "Engine/Math/Matrix.h"
#include "Engine/Math/Quaternion.h"

#include <cstdint>

struct xAnimFile;
struct xAnimPlay;
struct xAnimSingle;
struct xAnimState;
struct xAnimTransition;
struct xAnimSoundEffect;
struct xAnimVFX_Effect;
namespace World {
class xOGModel;
}

// --- Records ---------------------------------------------------------------------

using xAnimConditional = uint32_t (*)(xAnimTransition* tran, xAnimSingle* single, void* object);
using xAnimStateCB = void (*)(xAnimPlay* play, xAnimState* state, void* object);
using xAnimStateUpdateCB = void (*)(xAnimState* state, xAnimSingle* single, void* object);
// The evaluated pose: rotations, scales, translations, bone count.
using xAnimBeforeMatricesCB = void (*)(xAnimPlay* play, Math::Quaternion* rotations, Math::Vector* scales,
                                       Math::Vector* translations, int bones);
using xAnimAfterMatricesCB = void (*)(xAnimPlay* play, Math::Matrix43* joints, Math::Quaternion* rotations,
                                      Math::Vector* scales, Math::Vector* translations, int bones);
using xAnimMorphWeightsCB = void (*)(xAnimPlay* play, float* weights, int count);

enum exAnimStateFlags : uint32_t
{
    AnimState_IndexMask = 0xf, // the layer that plays the state
    AnimState_EndMask = 0x70,
    AnimState_EndStop = 0x00,         // hold the last frame
    AnimState_EndLoop = 0x10,         // loop
    AnimState_EndTransition = 0x20,   // take a default transition at the end
    AnimState_EndFadeOut = 0x30,      // fade the layer out, then leave it empty
    AnimState_EndTranToSelf = 0x40,   // as 0x20; transitions into this state may be filed into it
    AnimState_Randomize = 0x100,      // start at a random time when entered at 0
    AnimState_FadeAtEnd = 0x200,      // with 0x30: fade only once the end is reached
    AnimState_CopyOnWrite = 0x400,    // every entry enters a private temporary copy
    AnimState_Temp = 0x800,           // set on such a copy
};

enum : uint32_t
{
    AnimTran_Viewer = 0x01,       // made by the animation viewer; not read here
    AnimTran_Temp = 0x02,         // from the temporary transition pool
    AnimTran_WaitForBlend = 0x04, // queued while the layer blends
    AnimTran_FreezeDest = 0x08,   // the destination does not advance during the blend
    AnimTran_Default = 0x10,      // filed in the sources' Default lists
    AnimTran_TimeMask = 0xe0,     // how the destination's start time is computed
    AnimTran_TimeKeep = 0x20,
    AnimTran_TimeScale = 0x40,
    AnimTran_TimeMirror = 0x80,
};

struct xAnimTransition
{
    xAnimTransition* Next; // the table's list
    xAnimState* Dest;      // null when the destination names no state
    xAnimConditional EntryConditional;
    xAnimConditional ExitConditional;
    xAnimConditional Callback; // after the destination was entered; result ignored
    uint32_t Flags;
    uint32_t UserFlags;
    float SrcTime;  // seconds: when a queued transition fires or a default one leaves
    float DestTime; // seconds: start time in the destination (time mode 0)
    uint16_t Priority;
    uint16_t QueuePriority;
    float BlendRecip; // 1 / blend seconds; 0 cuts
    const uint16_t* BlendOffset;
};

// A guard of either kind.
inline bool xAnimHasConditional(const xAnimTransition* tran)
{
    return tran->EntryConditional || tran->ExitConditional;
}

struct xAnimTransitionList
{
    xAnimTransitionList* Next;
    xAnimTransition* T;
};

struct xAnimMultiFileEntry
{
    uint32_t ID;
    xAnimFile* File;
};

// Up to three variant files of a state.
struct xAnimMultiFile
{
    uint32_t Count;
    uint32_t Capacity; // room given at creation (at most 3 used)
    xAnimMultiFileEntry Files[3];
};

struct xAnimSoundFXM
{
    uint64_t UID;
    uint32_t EventType;
};

struct xAnimState
{
    xAnimState* Next;
    const char* Name;
    uint64_t UID;
    uint32_t ID; // xStrHash(Name)
    uint32_t Flags;
    uint32_t UserFlags;
    float Speed;
    xAnimFile* Data;
    xAnimSoundEffect* SoundEffects;
    uint32_t mNumVFXEffects;
    xAnimVFX_Effect* VFXEffects;
    uint64_t TriggerHintSphere;
    xAnimSoundFXM SoundFXMultiples[4];
    xAnimTransitionList* Default; // taken at the end (end behaviours 0x20, 0x40)
    xAnimTransitionList* List;    // conditional transitions, examined every frame
    const float* BoneBlend;       // per-bone weights on an upper layer; null = all 1
    const float* TimeSnap;
    float FadeRecip; // 1 / fade seconds
    const uint16_t* FadeOffset;
    void* CallbackData;
    uint32_t UserData;
    Math::Vector LastFrameAnimPhysTrans;
    float LastFrameAnimPhysYaw;
    Math::Quaternion LastFrameAnimPhysQuat;
    xAnimMultiFile* MultiFile;
    xAnimStateCB BeforeEnterCB;
    xAnimStateCB BeforeEndCB;
    xAnimStateUpdateCB StateCallback;
    xAnimBeforeMatricesCB BeforeAnimMatrices;
};

struct xAnimTable
{
    xAnimTable* Next;
    const char* Name;
    xAnimTransition* TransitionList; // newest first
    xAnimState* StateList;           // the first state built stays first
    uint32_t AnimIndex;              // layers with a skeletal file
    uint32_t MorphIndex;             // layers with a morph-only file
    uint32_t UserFlags;
    void* UserContext;
    uint32_t StateCount; // states in StateList
    // Which table this is to the state index of the table being built (never
    // the same for two tables made by xAnimTableNew; 0 for others, which are
    // never indexed).
    uint32_t Serial;
    int MemLevel; // the memory level open when the table was made
};

// --- Tables ----------------------------------------------------------------------

xAnimTable* xAnimTableNew(const char* name, uint32_t userFlags, void* userContext, xAnimTable** list);
xAnimState* xAnimTableNewState(xAnimTable* table, const char* name, uint32_t flags, uint32_t userFlags, float speed,
                               const float* boneBlend, const float* timeSnap, float fadeRecip,
                               const uint16_t* fadeOffset, void* callbackData, xAnimStateCB beforeEnter,
                               xAnimStateCB beforeEnd, xAnimStateUpdateCB stateCallback,
                               xAnimBeforeMatricesCB beforeAnimMatrices, uint64_t UID, uint32_t userData);
// howMany states named by counting the name's trailing digits up.
void xAnimTableNewStateMany(xAnimTable* table, const char* name, int howMany, uint32_t flags, uint32_t userFlags,
                            float speed, const float* boneBlend, const float* timeSnap, float fadeRecip,
                            const uint16_t* fadeOffset, void* callbackData, xAnimStateCB beforeEnter,
                            xAnimStateCB beforeEnd, xAnimStateUpdateCB stateCallback,
                            xAnimBeforeMatricesCB beforeAnimMatrices, uint32_t userData);
// source: tokens naming states or patterns; dest: a state name, possibly with
// placeholders ('@', '~') filled from the source pattern's captures.
xAnimTransition* xAnimTableNewTransition(xAnimTable* table, const char* source, const char* dest,
                                         xAnimConditional entryCond, xAnimConditional exitCond,
                                         xAnimConditional callback, uint32_t flags, uint32_t userFlags, float srcTime,
                                         float destTime, uint16_t priority, uint16_t queuePriority, float fBlendTime,
                                         const uint16_t* blendOffset);
xAnimState* xAnimTableGetStateID(xAnimTable* table, uint32_t id);
xAnimState* xAnimTableGetState(xAnimTable* table, const char* name);
// Whether look-ups in the table go through the state index: it is the table
// whose transitions were filed last, at its own memory level, and no state was
// added since.
bool xAnimTableIndexed(const xAnimTable* table);
void xAnimTableAddFile(xAnimTable* table, xAnimFile* file, const char* states);
xAnimState* xAnimTableAddFileID(xAnimTable* table, xAnimFile* file, uint32_t id, uint32_t subStateID,
                                uint32_t subStateCount);
// A BeforeEnterCB that plays one of the state's variants at random.
void xAnimDefaultBeforeEnter(xAnimPlay* play, xAnimState* state, void* object);
void xAnimSetSound(xAnimState* state, xAnimSoundEffect* list);
void xAnimSetVFX(xAnimState* state, xAnimVFX_Effect* array, uint32_t count);

// 1 / the longest (delay + duration) of a per-bone table (pairs ended by 0xFFFF);
// 0 when that is 0.
float xAnimBlendTableRecip(const uint16_t* table);

// --- Name patterns ---------------------------------------------------------------

constexpr int kAnimCaptureBytes = 128;
// Characters that make a token a pattern.
constexpr const char* kAnimPatternChars = "#+*?{}()<>|;";

// Whether `pattern` matches the whole of `name`, left to right without
// backtracking. The captures ('{' ... '}') go into `captures` one after another,
// each ended by a zero byte, the byte after the last one holding 1; a match whose
// captures do not fit the 128 bytes fails.
bool xAnimMatchName(const char* pattern, const char* name, char captures[kAnimCaptureBytes]);

// --- Temporary states and transitions ----------------------------------------------

// The scene's pools (from the current memory level); count of each.
void xAnimTempTransitionInit(uint32_t count);
void xAnimTempStateInit(uint32_t count);
// A pooled copy of `source` (zeroed when null), Next null, flag 0x02; null when
// the pool is empty.
xAnimTransition* xAnimTempTransitionAlloc(const xAnimTransition* source);
void xAnimTempTransitionFree(xAnimTransition* tran);
// A pooled copy with AnimState_Temp, Next null; null when the pool is empty.
xAnimState* xAnimTempStateAlloc(const xAnimState* source);
void xAnimTempStateFree(xAnimState* state);
// Copies in use (tests and the state dump).
uint32_t xAnimTempTransitionsInUse();
uint32_t xAnimTempStatesInUse();
