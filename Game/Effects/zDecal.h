// Decal generators ("FX Decal Generator" records): a placed object holding one
// decal recipe and an emit-rate timer. Effect scripts, projectiles and other
// users ask it to emit; the decals themselves live in the decal store.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath.h"
#include "Game/Effects/xDecal.h"

namespace Sext {
struct Decal;
}

class zDecal : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 65;
    // Projection depth of a record whose range is 0 or less.
    static constexpr float kDefaultRange = 5.0f;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::Decal* asset);
    // The generator of `uid`, or null.
    static zDecal* Find(uint64_t uid);

    void init(const Sext::Decal* asset);
    // An environment decal at `mat`, following `driver`; unless forced it obeys
    // the emit rate. The decal, or null.
    xDecal::decal_instance* emit(const xMat4x3& mat, const xMat4x3* driver, bool force);
    // A model decal on `model` (placed by the model's own matrix); always rate limited.
    void emit(const xMat4x3& mat, World::xOGModelRef* model);
    void setHeight(float height) { emitInfo.size.y = height; }

    xResponseCurve curve{};
    xDecal::emit_context emitInfo{};
    float nextEmit = 0.0f;
    const Sext::Decal* asset = nullptr;

private:
    explicit zDecal(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    // The recipe's immediate model, found at the first emission.
    void FindEntity();
    // The rate allows an emission now (and the timer moves on).
    bool RateAllows();
};
