// The older engine's model state as its animation sees it: placement, the
// animation player, update flags, part visibility, the reference-model
// animations and the morph-override and texture-merge fields, over the renderer
// model it drives. World::xOGModel (xOGModel.h) is this state with the article
// that owns the renderer model; renderModel names that article's model.
#pragma once

#include "Core/x/xAnimFile.h"
#include "Core/x/xMath3.h"

#include <cstdint>

struct xAnimPlay;
namespace Graphics {
class Model;
}

struct xModelVisibility
{
    struct Part
    {
        uint8_t partIndex;
        uint8_t stateMask; // 0x04 hidden, 0x01 shown by the animation; the rest by requests
    };
    Part visParts[16];
    uint8_t visCount;
    bool disableVisibilityAnim;

    // The entry of `part`, a cleared one appended when it has none; null when
    // all 16 entries are taken by other parts.
    Part* GetPartVisibility(uint8_t part);
};

enum : uint16_t
{
    xModel_Evaluate = 0x2,    // evaluate the animation into the joints
    xModel_Animate = 0x4,     // advance the animation
    xModel_Transitions = 0x8, // choose transitions before advancing
};

struct xModelInstance
{
    // The animation of one placed instance of a reference model: the enabled
    // ones are linked in a circle through nextAnim and lastAnim.
    struct RefInstanceAnimation
    {
        RefInstanceAnimation* forUseByMemPool;
        RefInstanceAnimation* next; // in instance order
        RefInstanceAnimation* nextAnim;
        RefInstanceAnimation* lastAnim;
        // From the most significant bit: currentLODDistance (14 bits),
        // refModelProtoInstanceNum (16), enabled (1), looping (1).
        uint32_t bits;
        float time; // seconds
        xAnimFile* animFile;

        // Links null, enabled, not looping, the farthest distance, time 0, no
        // file, numbered `instance`.
        void Clear(uint16_t instance);
        uint16_t InstanceNum() const { return static_cast<uint16_t>(bits >> 2); }
        bool Enabled() const { return bits & 2u; }
        bool Looping() const { return bits & 1u; }
        void SetLooping(bool looping) { bits = (bits & ~1u) | (looping ? 1u : 0u); }
        void SetEnabled(bool enabled) { bits = (bits & ~2u) | (enabled ? 2u : 0u); }
        uint32_t LODDistance() const { return bits >> 18; }
        void SetLODDistance(uint32_t d) { bits = (bits & 0x3FFFFu) | (d << 18); }
    };

    // One distinct animation in use by reference-model instances (50 shared
    // per scene); free entries are chained through next.
    struct RefUniqueAnimation
    {
        xAnimFile animFile;        // a one-blob file over the animation's blob
        void* animFileRawDataPtr;  // its one blob slot
        uint64_t animID;
        uint32_t refCount;         // instance animations holding the file
        RefUniqueAnimation* next;
        RefUniqueAnimation* previous;
    };

    // The entry of `id` (one taken from the available list when count > 0 and
    // none has it) gains count references; newCount is its new count. Null
    // when no entry is left.
    static RefUniqueAnimation* AddRefAnimation(uint64_t id, uint32_t count, uint32_t* newCount);
    // Back to the available list at 0 references.
    static void RemoveRefAnimation(RefUniqueAnimation* entry, uint32_t count);
    // The entry whose file is `file`; null for a file of no entry.
    static RefUniqueAnimation* GetRefAnimationEntry(const xAnimFile* file);
    // Once a frame: the frame-rate estimate and, every 0.25 s, the limit of
    // enabled reference animations per model.
    static void UpdateReferenceAnimationLODFPS(float dt);

    static uint32_t referenceAnimationLimit;       // 0xFFFFFFFF: unlimited
    static float referenceAnimationLODMinFPS;      // frames per second
    static float referenceAnimationLODCurrentFPS;  // the estimate

    xMat4x3 Mat;
    xVec3 Scale; // x exactly 0: unscaled
    xAnimPlay* Anim;
    uint16_t Flags = xModel_Evaluate | 0x1;
    uint16_t pad = 0;
    uint32_t renderCustomizerMask = 0xFFFFFFFF; // which render customizers apply
    xModelVisibility visModel;
    // None until set (a model is made in a heap block that is not cleared).
    int32_t boundRefModelInstanceAnimationCount = 0;
    RefInstanceAnimation* referenceAnimations = nullptr; // every instance, through next
    RefInstanceAnimation* enabledReferenceAnimations = nullptr; // the head of the enabled circle
    RefInstanceAnimation* disabledReferenceAnimations = nullptr;
    RefInstanceAnimation* nextReferenceAnimationLODUpdate = nullptr;
    uint32_t numAnimationsEnabled = 0;
    int32_t overrideAnimTexMerge = 0; // nonzero: the animation leaves the texture blend alone
    const void* morphOverride = nullptr; // the blob whose morphs override the animation's
    float morphTime = 0.0f;
    float currentMorphTime = 0.0f;
    Graphics::Model* renderModel; // the renderer model animated; null: none
    bool isOGModel = false;       // made as a World::xOGModel (xOGModel::FromInstance)
};

// The model's per-frame update: the reference-model animations advance; then,
// with an animation player and flag 0x4, the player chooses transitions (with
// 0x8) and advances (default transitions allowed with 0x8).
void xModelUpdate(xModelInstance* model, float dt);
// With flag 0x2 and a player, the player's evaluation into the model and the
// parts' visibility.
void xModelEvalSingle(xModelInstance* model);
// xModelEvalSingle, then the reference-model animations' poses.
void xModelEval(xModelInstance* model);
// The parts' visibility from the animation's bits (0x04 hidden, 0x01 shown)
// and the owner's requests (0x20 hide, 0x10 show): each part is hidden or shown
// in the primary scene when it changes (0x08 hidden now, 0x02 shown now), and
// entries with nothing left to say are dropped.
void xModelUpdatePartsVis(xModelInstance* model);
// The skeleton's channels (0 without one) and morph weights.
int xModelGetBoneCount(const xModelInstance* model);
int xModelGetMorphCount(const xModelInstance* model);
// The bone's current skinning matrix (its joint after its inverse bind) placed
// by `base` (null: Mat): applied first, then base. A bone at or past the count
// (or one no skin joint holds) gives base itself.
void xModelGetBoneMatNoScale(xMat4x3* out, const xModelInstance* model, int bone, const xMat4x3* base = nullptr);
// The same placed by Mat, then moved by offset along the result's axes.
void xModelGetBoneMatNoScale(xMat4x3* out, const xModelInstance* model, int bone, const xVec3& offset);
// The position row of the bone's matrix placed by Mat.
xVec3 xModelGetBoneLocationNoScale(const xModelInstance* model, int bone);
// Placed by Mat with its rows scaled by Scale (when Scale.x is not 0).
void xModelGetBoneMatScaled(xMat4x3* out, const xModelInstance* model, int bone);
