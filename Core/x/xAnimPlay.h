// Animation players: the layers of one model, each in one state of its table,
// advanced every frame, leaving states through transitions (chosen by
// conditionals, started by game code, queued until a source time or taken at
// the end), cross-fading through a blend partner, and evaluated into the
// model's joint matrices and morph weights. Players come from the scene's pool.
#pragma once

#include "Core/x/xAnim.h"

#include <cstdint>

struct xModelInstance;
struct xModelVisibility;

enum : uint32_t
{
    AnimSingle_Override = 1,
    AnimSingle_Additive = 2,
    AnimSingle_Morph = 0x8000, // a morph layer: not evaluated as a pose
};

struct xAnimSingle
{
    uint32_t SingleFlags;
    xAnimState* State; // null: the layer is empty
    float Time;        // seconds into the state's animation
    float CurrentSpeed;
    float BilinearLerp[3];
    xAnimSoundEffect* SoundEffect;
    xAnimVFX_Effect* VFXEffect;
    float LastTime; // Time at the start of the update; -1 right after a hard switch
    xAnimPlay* Play;
    xAnimTransition* Sync;  // queued
    xAnimTransition* Tran;  // blending
    xAnimSingle* Blend;     // the partner that holds the previous state, or null
    float BlendFactor;      // seconds since the blend or fade began; 0 = none
    Math::Vector PhysDisp;
    float YawDisp;
    uint32_t LoopCount;
};

struct xAnimPlay
{
    xAnimPlay* Next; // pool link
    uint16_t NumSingle;
    uint16_t BoneCount; // 0: the file's bone count
    uint16_t MorphCount;
    xAnimSingle* Single;
    void* Object;
    xAnimTable* Table;
    xMemPool* Pool;
    xModelInstance* ModelInst;
    xAnimBeforeMatricesCB BeforeAnimMatrices;
    xAnimAfterMatricesCB AfterAnimMatrices;
    xAnimMorphWeightsCB AnimMorphWeights;
};

// The evaluation arrays' room: bone and morph counts above these are refused
// when a player is set up.
constexpr int kAnimMaxBones = 256;
constexpr int kAnimMaxMorphs = 255;

// `count` players of `singles` layers, a partner for each layer whose bit is set
// in blendFlags; the pool grows by count / 2 when empty.
void xAnimPoolInit(xMemPool* pool, uint32_t count, uint32_t singles, uint32_t blendFlags);
// A player set up on `table` and `model`; null when memory is short or the
// model has more bones or morphs than an evaluation holds.
xAnimPlay* xAnimPoolAlloc(xMemPool* pool, void* object, xAnimTable* table, xModelInstance* model);
void xAnimPoolFree(xAnimPlay* play);

// False (with a report) when the model's bone or morph count is past the
// evaluation's room; the player is then not set up.
bool xAnimPlaySetup(xAnimPlay* play, void* object, xAnimTable* table, xModelInstance* modelInst);
void xAnimPlaySetState(xAnimSingle* single, xAnimState* state, float startTime);
void xAnimPlayChooseTransition(xAnimPlay* play);
void xAnimPlayStartTransition(xAnimPlay* play, xAnimTransition* transition);
void xAnimPlayUpdate(xAnimPlay* play, float timeDelta, bool checkTransitions);
void xAnimPlayEval(xAnimPlay* play, xModelVisibility* vis);

// The model's reference-model animations: a model made as an xOGModel runs its
// level-of-detail step first; then each enabled one with a file advances by dt (wrapping by the duration when it loops, else holding where it
// was once the duration is reached); evaluation poses the child transforms of
// each merged instance that an enabled animation names and commits them.
void xAnimPlayUpdateRefModels(xModelInstance* model, float dt);
void xAnimPlayEvalRefModels(xModelInstance* model);

// The blend from pose 1 to pose 2 (identity when quat2 is null, direction
// reversed) by f seconds at reciprocal `recip`; a negative f reverses too.
void xAnimBlend(float f, float recip, const uint16_t* blendTimeOffset, const float* boneTable, int boneCount,
                const Math::Vector* tran1, const Math::Vector* scale1, const Math::Quaternion* quat1,
                const Math::Vector* tran2, const Math::Vector* scale2, const Math::Quaternion* quat2,
                Math::Vector* tranDest, Math::Vector* scaleDest, Math::Quaternion* quatDest);
void xAnimBlendMorphs(float lerp, int count, const float* from, const float* to, float* dest);

namespace System {
class JsonWriter;
}
// The state dump of an animated object: "anim" with layer 0's state name, time,
// speed, loop count and its blend partner's state (null when none). Objects
// that own a player write it from their DumpState.
void xAnimPlayDumpState(System::JsonWriter& json, const xAnimPlay* play);

// --- Sound and effect events of a layer's state ---------------------------------

class xAnimEffectServices
{
public:
    virtual ~xAnimEffectServices() = default;
    // Runs the due events of the layer's state.
    virtual void Run(xAnimSingle*) {}
    // Stops them.
    virtual void Stop(xAnimSingle*) {}
    // Fires the state's placed-sound triggers and hint sphere.
    virtual void SoundFXMandDialog(xAnimSingle*) {}
};

// The installed events (a stand-in that does nothing until the animation
// events exist); null puts the stand-in back.
void xAnimSetEffectServices(xAnimEffectServices* services);
xAnimEffectServices& xAnimEffects();
// True while the stand-in is installed (start-up says so once).
bool xAnimEffectsStandIn();
