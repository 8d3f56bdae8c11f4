// A particle system: the live object of one "FX Particle System" record, shared
// by all uses of it in a scene. It holds the texture cells its quads are drawn
// with, its curves sampled into small tables, its world forces, its emit
// locator and the layout of its render records, and turns render records into
// camera-facing quads for the particle batcher.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"
#include "Game/Effects/zFXParticleCollision.h"
#include "Game/Effects/zFXParticleLocator.h"
#include "Game/Effects/zFXParticleTurbulence.h"
#include "Game/Effects/zGradientCurve.h"

#include <cstdint>
#include <memory>

struct ParticleGeometry;

namespace Math {
struct Matrix43;
}
namespace Sext {
struct FXParticleSystem;
}

namespace FX::Particles {

// One texture cell: its rectangle (s0, t0)-(s1, t1).
struct UVCell
{
    float s0, t0, s1, t1;
};

class SystemInstance;

class zFXParticleSystem : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 257;
    static constexpr uint8_t kAbsent = 255;
    // The events the system answers.
    static constexpr uint32_t kEventReset = 0xA8B93047;
    static constexpr uint32_t kEventDebugReset = 0x389E01C0;

    // The system of a record (global heap, aligned to 16), its cells set up.
    static World::Entity* Create(World::EntityHandleBase* handle, Sext::FXParticleSystem* asset);
    ~zFXParticleSystem() override;

    // The texture cells from the record (scene memory level). A record that
    // gives no cells (an empty coordinate list, an end cell before the start
    // cell, a grid without rows or columns, cells past the grid) gets one
    // cell of the whole texture.
    void UVSetup();
    // The curve tables, world acceleration and wind (the batch set-up's part
    // that needs no batcher).
    void SetupTables();
    // Registers with the batcher (or replaces its registration), activates
    // the locator, sets up the tables, the turbulence and the re-emit
    // instance.
    void BatchSetup(bool replace);
    // Every instance's attach trail cleared.
    void Reset();
    // The record looked up again by the object's id, the locator given back,
    // the cells, the batch registration and tables made again, and every
    // instance's motion systems rebuilt.
    void DebugReset();
    // The scene's end: the turbulence and the re-emit instance released, the
    // locator given back.
    void ClearMem();

    // One instance's emission of this frame: a burst once, else by the rate
    // table over the emission cycle.
    void Update(SystemInstance* instance, float dt);
    // Up to `count` particles at the transform into a slot (fewer when the
    // batcher lowers the request or runs out of room).
    void Emit(float count, const xMat4x3& m, uint32_t slot) const;
    // The batcher's update of one block (see xParticleBatchUpdateFunc).
    static int UpdateParticles(int& outVisible, uint8_t* outmem, int memCount, int memStart, uint8_t* mem, int count,
                               float dt, void* context, float* lower, float* upper);

    // One quad per render record through the redirected pipe; the reserved
    // quads left over are written degenerate at the origin.
    static void SetupGeometry(uint8_t* records, int count, ParticleGeometry& geom, void* context,
                              const Math::Matrix43& camera);
    // Quad k at pos, facing the camera, turned by rot quarter turns.
    static void AddParticle(ParticleGeometry& geom, int k, const xVec3& pos, const float (&st0)[2],
                            const float (&st1)[2], uint32_t color, float width, float height, float rot,
                            const Math::Matrix43& camera);

    int mUVAnimCount = 0;
    UVCell* mUVAnimList = nullptr;
    const Sext::FXParticleSystem* mAsset = nullptr;
    int mBatchSysID = -1;
    Locator::zFXParticleLocator mLocator;
    GradientCurve::MiniCurve mRateCurve, mRotationCurve, mSpeedCurve, mColorCurve, mAlphaCurve, mWidthCurve,
        mHeightCurve;
    xVec3 mWorldAccelDir = {0, 0, 0};
    float mWorldAccelMagnitude = 0.0f;
    xVec3 mWindDir = {0, 0, 0};
    float mWindCoeff = 0.0f;
    std::unique_ptr<MotionSystems::Turbulence> mTurbulence;
    // The instance dying particles are re-emitted into, or none.
    OwnedInstance mReemitInstance;
    // The render record's layout (kAbsent: no such field).
    uint8_t mOffset_Loc = 0, mOffset_Dir = kAbsent, mOffset_Width = 12, mOffset_Height = 16, mOffset_AlphaF = 20,
            mOffset_RGBA = 24, mOffset_UVidx = 28, mOffset_Rot = 32, mOffsetTotal = 36;

private:
    zFXParticleSystem(World::EntityHandleBase* handle, const Sext::FXParticleSystem* asset);
};

namespace Local {
// The direction about m's forward axis at pos: d is pos's offset from m's
// position in m's plane (its forward part dropped) made unit, t = d x forward,
// both turned back by m.
void CalculateTangentVector(xVec3& t, xVec3& d, const xVec3& pos, const xMat4x3& m);
} // namespace Local

// A curve's table between min and max with `samples` entries (1 when min and
// max are equal); the straight line from min toward max without a curve.
void SetupCurve(GradientCurve::MiniCurve& mini, uint64_t curveUid, float min, float max, int samples);

} // namespace FX::Particles
