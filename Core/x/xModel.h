// The older engine's model state as its animation sees it: placement, the
// animation player, update flags, part visibility and the morph-override and
// texture-merge fields, over the renderer model it drives. The full model
// record (its article, updaters, handles and reference animations) is not
// built yet; until then this record names the renderer model directly.
#pragma once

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
};

enum : uint16_t
{
    xModel_Evaluate = 0x2,    // evaluate the animation into the joints
    xModel_Animate = 0x4,     // advance the animation
    xModel_Transitions = 0x8, // choose transitions before advancing
};

struct xModelInstance
{
    xMat4x3 Mat;
    xVec3 Scale; // x exactly 0: unscaled
    xAnimPlay* Anim;
    uint16_t Flags = xModel_Evaluate | 0x1;
    xModelVisibility visModel;
    int32_t overrideAnimTexMerge; // nonzero: the animation leaves the texture blend alone
    const void* morphOverride;    // the blob whose morphs override the animation's
    float morphTime;
    float currentMorphTime;
    Graphics::Model* renderModel; // the renderer model animated; null: none
};

// The model's per-frame update: with an animation player and flag 0x4, the
// player chooses transitions (with 0x8) and advances (default transitions
// allowed with 0x8).
void xModelUpdate(xModelInstance* model, float dt);
// With flag 0x2 and a player, the player's evaluation into the model.
void xModelEvalSingle(xModelInstance* model);
void xModelEval(xModelInstance* model);
// The skeleton's channels (0 without one) and morph weights.
int xModelGetBoneCount(const xModelInstance* model);
int xModelGetMorphCount(const xModelInstance* model);
