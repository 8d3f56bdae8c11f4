// A second model drawn with an NPC (a held prop or an extra body part): made
// from its model instance when the component attaches, placed by whoever owns
// it (the component never follows the body by itself) and drawn with a scale
// per axis, except while paused.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/NPC/zNPCComponent.h"

namespace World {
class xOGModel;
struct ModelInstanceAsset;
} // namespace World

class zNPCExtraModel : public zNPCComponent
{
public:
    // What to draw, with the matrix and scale a reset returns to (null: the
    // body's, taken once every component is attached). Called before the
    // component is attached.
    void SetModel(const World::ModelInstanceAsset* asset, const xMat4x3* mat, const xVec3* scale);

    // The model made (it casts no shadow and no updater moves it) and shown.
    void Attached(const zNPCStatus* status) override;
    // The model handed to deferred destruction; everything SetModel gave forgotten.
    void Detached(zNPCStatus* status) override;
    // The current matrix and scale back to the initial ones.
    void Reset(const zNPCStatus* status) override;
    // Initial matrix and scale from the body where SetModel gave none.
    void AllAttached() override;
    // When enabled and not paused: the matrix's rows scaled by the scale's
    // axes, its position, into the model and on to the renderer.
    void Render() override;
    void Paused() override { paused = true; }
    void Resumed() override { paused = false; }

    xMat4x3 curMatrix{};
    xMat4x3 initialMatrix{};
    xVec3 curScale{1.0f, 1.0f, 1.0f};
    xVec3 initialScale{1.0f, 1.0f, 1.0f};
    World::xOGModel* modelRenderData = nullptr;
    const World::ModelInstanceAsset* modelInstanceAsset = nullptr;
    bool matSet = false;
    bool scaleSet = false;
    bool enabled = false;
    bool paused = false;
};
