// Particle systems: creation, texture cells, curve tables and quad output.
#include "Game/Effects/zFXParticleSystem.h"

#include "Core/x/xMath.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Engine/Entities/ImmediateGeometry.h"
#include "Engine/Entities/TextureEntities.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Effects/xParticleBatch.h"
#include "Game/Effects/zFXEmitVolume.h"
#include "Game/Effects/zFXParticleInstance.h"
#include "Game/Frame/zViewport.h"
#include "Platform/GX/GX.h"
#include "Schema/Sext/Effects.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace FX::Particles {

namespace {

using Sext::ParticleData;
using TextureKind = ParticleData::TextureDataType;

// Ties the type name to Create through xBaseCreateEntry, which takes Create as a template
// argument, so a change to Create's signature has to match what that template expects.
Util::RTTID_CreateRegistration s_particleSystemCreate(
    "FXParticleSystem", &xBaseCreateEntry<Sext::FXParticleSystem, &zFXParticleSystem::Create>);

// Samples for a count computed in float: held in [0, 128] before the
// conversion (a damaged record can give any value, or none).
int SampleCount(float n)
{
    // Written as a negated test so that NaN, for which each comparison is false, also ends up as
    // 0.
    if (!(n > 0.0f))
        return 0;
    // The limit is tested before the cast because converting a float outside int's range is
    // undefined. 75.9 gives 75 and 1e9 gives 128.
    return n >= 128.0f ? 128 : static_cast<int>(n);
}

// The rectangle of grid cell (row i, column j) of a rows x columns texture.
UVCell GridCell(uint32_t i, uint32_t j, uint32_t rows, uint32_t columns)
{
    // Rows count from the top while t grows upward, hence the 1 - i/r. In a 4 x 4 grid, row 1,
    // column 2 gives s 0.5 to 0.75 and t 0.75 down to 0.5. Rows and columns must not be 0; UVSetup
    // only gets here with a grid that has cells.
    const float c = static_cast<float>(columns);
    const float r = static_cast<float>(rows);
    return {static_cast<float>(j) / c, 1.0f - static_cast<float>(i) / r, static_cast<float>(j + 1) / c,
            1.0f - static_cast<float>(i + 1) / r};
}

// Cell number n of the grid, numbered down columns first or along rows.
UVCell NumberedCell(uint32_t n, uint32_t rows, uint32_t columns, bool columnFirst)
{
    // With 2 rows and 4 columns, cell 5 is row 1, column 2 when numbered down the columns, and row
    // 1, column 1 when numbered along the rows. UVSetup's FullTexture loop uses the same numbering
    // in reverse.
    return columnFirst ? GridCell(n % rows, n / rows, rows, columns) : GridCell(n / columns, n % columns, rows, columns);
}

// Indices 0 to 2 are the rotation rows and 3 is the position, which comes from its own accessor.
xVec3 Row(const Math::Matrix43& m, int i)
{
    const Math::Vector v = i == 3 ? m.GetPos() : m.GetRowInternal(i);
    return {v.data[0], v.data[1], v.data[2]};
}

// Reads a value from a packed record by byte offset. The copy avoids any demand on the record's
// alignment. T has to match what UpdateParticles stored at that offset.
template <class T>
T Field(const uint8_t* record, uint8_t offset)
{
    T v;
    std::memcpy(&v, record + offset, sizeof(T));
    return v;
}

} // namespace

void SetupCurve(GradientCurve::MiniCurve& mini, uint64_t curveUid, float min, float max, int samples)
{
    // Equal ends make the curve constant, so one sample is enough. Callers that pass a fixed 0 to
    // 1 range can't trigger this test and ask for one sample themselves.
    if (min == max)
        samples = 1;
    if (const GradientCurve::zGradientCurve* curve = GradientCurve::zGradientCurve::Find(curveUid))
        mini.Setup(*curve, min, max, samples);
    else
        mini.Setup(min, max, samples);
}

namespace {

// Create installs this on particle systems only, which is what makes the downcast valid. Other
// events are ignored, and the result is 0 in either case.
int EventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    auto* system = static_cast<zFXParticleSystem*>(to);
    if (event == zFXParticleSystem::kEventReset)
        system->Reset();
    else if (event == zFXParticleSystem::kEventDebugReset)
        system->DebugReset();
    return 0;
}

} // namespace

zFXParticleSystem::zFXParticleSystem(World::EntityHandleBase* handle, const Sext::FXParticleSystem* asset)
    : xOGEntity(handle), mAsset(asset)
{
    // Records of systems that turn along their direction keep it instead of
    // a rotation.
    if (asset->ParticleData.Update.Motion.Rotation.Type.get() == ParticleData::RotationUpdateType::AlongTangent)
    {
        // The direction takes 12 bytes at offset 32, hence the total of 44. UpdateParticles and
        // SetupGeometry both test these offsets against kAbsent, so writer and reader of a record
        // agree on its layout. BatchSetup passes the total on as the record stride and has to run
        // after this.
        mOffset_Dir = 32;
        mOffset_Rot = kAbsent;
        mOffsetTotal = 44;
    }
}

zFXParticleSystem::~zFXParticleSystem() = default;

// Builds only the object and its texture cells. The batch registration, locator and curve tables
// come later from BatchSetup, and until the locator is active Emit does nothing. Returns null when
// the heap has no room.
World::Entity* zFXParticleSystem::Create(World::EntityHandleBase* handle, Sext::FXParticleSystem* asset)
{
    void* block =
        Memory::AllocGlobalHeap(sizeof(zFXParticleSystem), Memory::GlobalHeap, 16, eMemMgrTag_Particle, false);
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(zFXParticleSystem));
    auto* system = new (block) zFXParticleSystem(handle, asset);
    xBaseInit(system, &asset->base);
    system->eventFunc = EventCB;
    system->UVSetup();
    return system;
}

// Works in two passes: the first counts the cells so the list can be allocated, the second fills
// it. It leaves mUVAnimCount at 1 or more on each path, which UpdateParticles and SetupGeometry
// need because they take a remainder by it.
void zFXParticleSystem::UVSetup()
{
    const auto& frames = mAsset->ParticleData.Texture.Animation.Frames;
    const auto& animation = mAsset->ParticleData.Texture.Animation;
    const uint32_t rows = frames.Rows.get();
    const uint32_t columns = frames.Columns.get();
    const bool columnFirst = frames.ColumnFirst.get();
    // Multiplied in 64 bits, since two large 32-bit values from the asset could wrap to a small
    // product and pass the checks below.
    const uint64_t gridCells = uint64_t{rows} * columns;
    uint64_t count = 0;
    uint32_t start = 0;
    switch (animation.TextureDataKind.get())
    {
    case TextureKind::FullTexture: count = gridCells; break;
    case TextureKind::UseCells:
        // EndFrame is inclusive: 4 to 7 gives 4 cells, and equal ends give one.
        start = animation.UseCells.StartFrame.get();
        // Only cells of the grid: a range past it, or ending before it
        // starts, gives no cells.
        if (animation.UseCells.EndFrame.get() >= start && animation.UseCells.EndFrame.get() < gridCells)
            count = uint64_t{animation.UseCells.EndFrame.get()} - start + 1;
        break;
    case TextureKind::UseCoordList: count = animation.UseCoordList.UVCoords.size(); break;
    default: count = 1; break;
    }
    // The upper limit keeps the byte size, which is narrowed to unsigned, from wrapping: 0xFFFFF
    // cells of four floats are about 16 MB. A larger count takes the same fallback as an empty
    // one.
    mUVAnimList = count > 0 && count <= 0xFFFFFu
                      ? static_cast<UVCell*>(xMemAlloc(Memory::GlobalHeap, static_cast<unsigned>(count * sizeof(UVCell)),
                                                       0, eMemMgrTag_Particle))
                      : nullptr;
    if (!mUVAnimList)
    {
        // No cells (or no memory for them): one cell of the whole texture.
        static UVCell s_whole = {0.0f, 1.0f, 1.0f, 0.0f};
        // This cell is static and shared by the systems that fall back to it, so the list must not
        // be freed or written through without checking for it.
        mUVAnimList = &s_whole;
        mUVAnimCount = 1;
        return;
    }
    mUVAnimCount = static_cast<int>(count);
    switch (animation.TextureDataKind.get())
    {
    case TextureKind::FullTexture:
        for (uint32_t i = 0; i < rows; ++i)
        {
            // The index is the inverse of NumberedCell. With 2 rows, row 1, column 2 goes to 1 + 2
            // * 2 = 5 when columns come first.
            for (uint32_t j = 0; j < columns; ++j)
                mUVAnimList[columnFirst ? i + rows * j : columns * i + j] = GridCell(i, j, rows, columns);
        }
        break;
    case TextureKind::UseCells:
        for (uint32_t k = 0; k < count; ++k)
            mUVAnimList[k] = NumberedCell(start + k, rows, columns, columnFirst);
        break;
    case TextureKind::UseCoordList:
        for (uint32_t k = 0; k < count; ++k)
        {
            const auto& c = animation.UseCoordList.UVCoords[k];
            // The asset's t runs downward, so it is flipped here as in GridCell: a t0 of 0.25 is
            // stored as 0.75.
            mUVAnimList[k] = {c.s0.get(), 1.0f - c.t0.get(), c.s1.get(), 1.0f - c.t1.get()};
        }
        break;
    default: mUVAnimList[0] = {0.0f, 1.0f, 1.0f, 0.0f}; break;
    }
}

// Bakes the asset's curves into sampled tables and sums its world forces, so that the per-particle
// loop only does lookups. Later changes to the asset's curves have no effect until BatchSetup
// calls this again.
void zFXParticleSystem::SetupTables()
{
    const ParticleData& data = mAsset->ParticleData;
    // About 30 samples per second of particle life: 2 seconds give 60, and 10 seconds are held at
    // 128. At least 2 are kept so that a very short life still has a start and an end value.
    const int n = std::max(2, SampleCount(30.0f * data.Emit.Lifetime.Base.get()));
    const auto& rate = data.Emit.EmitRate;
    SetupCurve(mRateCurve, rate.Curve.Get(), rate.Min.get(), rate.Max.get(),
               SampleCount(60.0f * data.Emit.EmissionLifetime.get()));
    // Degrees become quarter turns, the unit AddParticle takes: 180 is stored as 2.
    const auto& rot = data.Update.Motion.Rotation.Value;
    SetupCurve(mRotationCurve, rot.Curve.Get(), rot.Min.get() / 90.0f, rot.Max.get() / 90.0f, n);
    // The table holds only the 0 to 1 shape. UpdateParticles applies the range itself because each
    // particle shifts it by its own variance.
    const auto& speed = data.Update.Motion.Scale.Magnitude;
    SetupCurve(mSpeedCurve, speed.Curve.Get(), 0.0f, 1.0f, speed.Min.get() == speed.Max.get() ? 1 : n);
    // One 0 to 1 table drives all three channels, and UpdateParticles blends each between its own
    // Min and Max. Alpha has a separate curve.
    const auto& color = data.Update.Colors.Color;
    const bool sameColor = color.Min.r.get() == color.Max.r.get() && color.Min.g.get() == color.Max.g.get() &&
                           color.Min.b.get() == color.Max.b.get();
    SetupCurve(mColorCurve, color.Curve.Get(), 0.0f, 1.0f, sameColor ? 1 : n);
    const auto& alpha = data.Update.Colors.Alpha;
    SetupCurve(mAlphaCurve, alpha.Curve.Get(), alpha.Min.get(), alpha.Max.get(), n);
    const auto& width = data.Update.Size.Width;
    SetupCurve(mWidthCurve, width.Curve.Get(), width.Min.get(), width.Max.get(), n);
    const auto& height = data.Update.Size.Height;
    SetupCurve(mHeightCurve, height.Curve.Get(), height.Min.get(), height.Max.get(), n);

    const auto& motion = data.Update.Motion;
    SumAccelerations(motion, true, mWorldAccelDir, mWorldAccelMagnitude);
    // Wind velocities are summed but their coefficients averaged. Winds of 1 and 3 along x with
    // coefficients 0.2 and 0.4 become a velocity of 4 with a coefficient of 0.3.
    mWindDir = {0, 0, 0};
    mWindCoeff = 0.0f;
    const uint32_t winds = motion.WindSystems.size();
    for (uint32_t i = 0; i < winds; ++i)
    {
        const auto& wind = motion.WindSystems[i];
        mWindDir += xVec3{wind.Velocity.x.get(), wind.Velocity.y.get(), wind.Velocity.z.get()};
        mWindCoeff += wind.Coefficient.get();
    }
    if (winds > 0)
        mWindCoeff /= static_cast<float>(winds);
}

// The batcher's callback that turns the records of UpdateParticles into quads. It reads the same
// offsets that UpdateParticles wrote with, and context is the system given in BatchSetup.
void zFXParticleSystem::SetupGeometry(uint8_t* records, int count, ParticleGeometry& geom, void* context,
                                      const Math::Matrix43& camera)
{
    const auto& system = *static_cast<const zFXParticleSystem*>(context);
    const auto& emit = system.mAsset->ParticleData.Emit;
    const bool fade = emit.CameraProximityFade.get();
    const float offsetZ = emit.CameraOffsetZ.get();
    const xVec3 eye = Row(camera, 3);
    const size_t stride = system.mOffsetTotal;
    // Counts the quads written. It falls behind i when a particle close to the camera is skipped,
    // and the last loop makes up the difference.
    int k = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* r = records + static_cast<size_t>(i) * stride;
        xVec3 loc = Field<xVec3>(r, system.mOffset_Loc);
        const xVec3 d = eye - loc;
        const float dist2 = d.length2();
        float a = Field<float>(r, system.mOffset_AlphaF);
        if (fade)
        {
            // Distances are squared: nearer than 2 units nothing is drawn, and from 2 to 7 units
            // alpha rises to full. At distance 5 the factor is (25 - 4) / 45, about 0.47.
            if (dist2 < 4.0f)
                continue;
            if (dist2 < 49.0f)
                a *= (dist2 - 4.0f) / 45.0f;
        }
        // Alpha travels as a float in the record and goes into the low byte only here, after the
        // fade. The clamp comes first because a curve may leave 0 to 1, which would wrap in the
        // byte mask.
        const uint32_t rgba = (Field<uint32_t>(r, system.mOffset_RGBA) & 0xFFFFFF00u) |
                              static_cast<uint32_t>(static_cast<int>(255.0f * std::clamp(a, 0.0f, 1.0f)) & 0xFF);
        // Moves the quad along its own line to the eye, so it keeps its place on screen while its
        // depth changes. The fade above has already used the unmoved distance.
        if (std::fabs(offsetZ) > 0.001f)
        {
            xVec3 toward = d;
            toward.NormalizeSafe();
            loc += toward * offsetZ;
        }
        float rot = 0.0f;
        if (system.mOffset_Dir != kAbsent)
        {
            const xVec3 dir = Field<xVec3>(r, system.mOffset_Dir);
            // Turns the direction as seen by the camera into quarter turns, so that the quad's
            // height axis follows it. A direction straight up the camera's up row gives y = -1, x
            // = 0, an atan2 of -PI / 2 and so a rot of 0. Nearly level directions are set to a
            // quarter turn either way.
            const float y = -Row(camera, 1).dot(dir);
            const float x = -Row(camera, 0).dot(dir);
            rot = std::fabs(y) < 0.001f ? (x > 0.0f ? 1.0f : -1.0f) : 1.0f + 2.0f * std::atan2(y, x) / PI;
        }
        else if (system.mOffset_Rot != kAbsent)
        {
            rot = Field<float>(r, system.mOffset_Rot);
        }
        const uint32_t cell = Field<uint32_t>(r, system.mOffset_UVidx) % static_cast<uint32_t>(system.mUVAnimCount);
        const UVCell& uv = system.mUVAnimList[cell];
        AddParticle(geom, k++, loc, {uv.s0, uv.t0}, {uv.s1, uv.t1}, rgba, Field<float>(r, system.mOffset_Width),
                    Field<float>(r, system.mOffset_Height), rot, camera);
    }
    // Every reserved quad is written: the skipped ones degenerate at the origin.
    for (; k < count; ++k)
        AddParticle(geom, k, {0, 0, 0}, {0, 0}, {1, 1}, 0, 0.1f, 0.1f, 0.0f, camera);
}

// Writes quad k: first its index entry, then four vertices turned to face the eye. The vertices go
// to the pipe in call order, so k has to rise by one per call for the indices to match them.
void zFXParticleSystem::AddParticle(ParticleGeometry& geom, int k, const xVec3& pos, const float (&st0)[2],
                                    const float (&st1)[2], uint32_t color, float width, float height, float rot,
                                    const Math::Matrix43& camera)
{
    // Vertex numbers are stored in 16 bits, so voffset + 4 * k + 3 has to stay below 65536. With
    // voffset 40 and k 3, first is 52 and the sorter entry is 13; voffset must therefore be a
    // multiple of 4.
    const int first = geom.voffset + 4 * k;
    if (geom.sorter)
    {
        const xVec4& plane = geom.sorter->viewPlane;
        // The depth is the signed distance of the centre from the view plane, so a quad is sorted
        // as a whole and not by its corners.
        geom.sorter->indexGroups[k + geom.voffset / 4] = {static_cast<uint16_t>(first),
                                                          pos.x * plane.x + pos.y * plane.y + pos.z * plane.z -
                                                              plane.w};
    }
    else
    {
        for (int j = 0; j < 4; ++j)
            geom.indices[geom.ioffset + 4 * k + j] = static_cast<uint16_t>(first + j);
    }
    // The axes are built from the line between eye and particle rather than from the camera's own
    // facing, so quads at the edge of the view also face the eye. Swapping the operands of either
    // cross product would mirror the quad.
    const xVec3 d = pos - Row(camera, 3);
    xVec3 right = xVec3::cross(d, Row(camera, 1));
    right.NormalizeSafe();
    xVec3 up = xVec3::cross(right, d);
    up.NormalizeSafe();
    const float theta = rot * (PI / 2.0f);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    // w and h are half extents. A rot of 1 is 90 degrees: h then points along right and w along
    // minus up.
    const xVec3 w = (right * c - up * s) * (width * 0.5f);
    const xVec3 h = (up * c + right * s) * (height * 0.5f);
    // The corners run around the outline, not in a Z pattern. The +w side takes s1 and the +h side
    // t0.
    const struct
    {
        xVec3 p;
        float s, t;
    } corners[4] = {{pos + w - h, st1[0], st1[1]},
                    {pos + w + h, st1[0], st0[1]},
                    {pos - w + h, st0[0], st0[1]},
                    {pos - w - h, st0[0], st1[1]}};
    // The order and types of these writes are the vertex format: position, colour, then texture
    // coordinates.
    for (const auto& v : corners)
    {
        geom.pipe->f32(v.p.x);
        geom.pipe->f32(v.p.y);
        geom.pipe->f32(v.p.z);
        geom.pipe->u32(color);
        geom.pipe->f32(v.s);
        geom.pipe->f32(v.t);
    }
    ++geom.count;
}

namespace {

using Local::particle_instance;
// Fixed-point scale for the two speed variances packed into one 32-bit field: 0.25 is stored as
// 256. Emit packs with it and UpdateParticles unpacks with the inverse, so both constants must
// change together.
constexpr float kVarScale = 1024.0f;
constexpr float kInvVarScale = 1.0f / 1024.0f;
// A life of no length (a variance at or above the base) is taken as one frame.
constexpr float kShortestLife = 1.0f / 60.0f;

float Rand()
{
    return FX::Locator::RandU();
}

// The rotation of viewport 0's camera (the identity without one).
xMat3x3 CameraRotation()
{
    xMat3x3 r = g_I3;
    if (const Graphics::Viewport* viewport = zViewportGet3DViewport(0))
    {
        const Math::Matrix43& camera = viewport->cameraMat;
        r.left = Row(camera, 0);
        r.up = Row(camera, 1);
        r.at = Row(camera, 2);
    }
    return r;
}

} // namespace

namespace Local {

// Works in m's local space: the offset from m's position is brought in, flattened onto the local
// xy plane and crossed with local z. Both results are turned back to world space, with d as the
// outward direction and t as the tangent. With an identity rotation, an offset of (3, 0, 5) gives
// d = (1, 0, 0) and t = (0, -1, 0).
void CalculateTangentVector(xVec3& t, xVec3& d, const xVec3& pos, const xMat4x3& m)
{
    const xVec3 offset = pos - m.pos;
    xMat3x3LMulVec(&d, &m, &offset);
    d.z = 0.0f;
    d.NormalizeSafe();
    const xVec3 axis = {0, 0, 1};
    const xVec3 local = xVec3::cross(d, axis);
    xMat3x3RMulVec(&t, &m, &local);
    const xVec3 radial = d;
    xMat3x3RMulVec(&d, &m, &radial);
}

} // namespace Local

// Registers the system with the batcher and builds what emission and update need. With replace set
// and an id at hand the id is kept, so particles go on under the same batch system; after ClearMem
// the id is -1 and a new one is added even then.
void zFXParticleSystem::BatchSetup(bool replace)
{
    xParticleBatchSystem desc;
    desc.update = UpdateParticles;
    desc.setupgeo = SetupGeometry;
    // The batcher hands this raw pointer back to both callbacks, so the object has to stay alive
    // while it is registered.
    desc.context = this;
    desc.tempstride = mOffsetTotal;
    desc.stride = sizeof(particle_instance);
    desc.sorted = true;
    if (World::EntityManager* manager = World::GetEntityManager())
    {
        // A uid of 0 means no effect was chosen. The dynamic_cast also gives null for an entity of
        // another type.
        const uint64_t uid = mAsset->ParticleData.Texture.Animation.Frames.VisualEffect.Get();
        const World::EntityHandleBase* handle = uid ? manager->FindHandle(uid) : nullptr;
        desc.entity = handle ? dynamic_cast<World::ImmediatePrototypeEntity*>(handle->entity) : nullptr;
    }
    if (replace && mBatchSysID >= 0)
        xParticleBatchReplaceSystem(mBatchSysID, desc);
    else
        mBatchSysID = xParticleBatchAddSystem(desc);
    if (Graphics::Texture* texture = World::FindTextureResource(mAsset->ParticleData.Texture.Animation.Frames.OverrideTexture.Get()))
        xParticleBatchSetTexture(mBatchSysID, texture);
    // The result isn't checked here: if no record is left the locator stays inactive, and Emit
    // returns at once for this system.
    mLocator.activate(*mAsset);
    SetupTables();
    mTurbulence.reset();
    const auto& turbulence = mAsset->ParticleData.Update.Motion.TurbulenceSystems;
    // Only the first turbulence entry is used.
    if (turbulence.size() > 0)
        mTurbulence = std::make_unique<MotionSystems::Turbulence>(turbulence[0]);
    // Released before the new one is made. A plain assignment would create the new instance while
    // the old one still held its slot.
    mReemitInstance.reset();
    mReemitInstance = CreateSystemInstanceFrom(mAsset->ParticleData.Update.Reemit.SystemID.Get());
}

void zFXParticleSystem::Reset()
{
    // Slots start at 1 because 0 stands for no instance, both here and in a particle's poolIdx.
    for (uint32_t slot = 1; slot <= MaxSystems(); ++slot)
    {
        if (SystemInstance* instance = InstanceAt(slot); instance && instance->mSystem == this)
            instance->CheckReset();
    }
}

void zFXParticleSystem::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    // The asset is looked up again by id so that reloaded data is picked up. If it isn't found the
    // current one is kept.
    if (const auto* asset = manager ? static_cast<const Sext::FXParticleSystem*>(manager->FindAsset(id)) : nullptr)
        mAsset = asset;
    // Has to come before BatchSetup, because activate returns early on a locator that is already
    // active and would keep the old emit volume.
    mLocator.deactivate(*mAsset);
    UVSetup();
    BatchSetup(true);
    // The instances that only take emitted particles are made again by their
    // owners' rebuild.
    std::vector<SystemInstance*> own;
    // Gathered first and rebuilt afterwards, because CreateMotionSystems can remove and add
    // emit-target instances and so change the slots during this walk.
    for (uint32_t slot = 1; slot <= MaxSystems(); ++slot)
    {
        if (SystemInstance* instance = InstanceAt(slot); instance && instance->mSystem == this && !instance->mIsEmitTarget)
            own.push_back(instance);
    }
    for (SystemInstance* instance : own)
        instance->CreateMotionSystems();
}

// Gives up what BatchSetup made. The id is only forgotten here, not handed back to the batcher, so
// BatchSetup has to run again before the system can emit.
void zFXParticleSystem::ClearMem()
{
    mTurbulence.reset();
    mReemitInstance.reset();
    mLocator.deactivate(*mAsset);
    mBatchSysID = -1;
}

// Works out how many particles the instance owes for this frame and passes that to Emit. A count
// below 1 is turned away there.
void zFXParticleSystem::Update(SystemInstance* instance, float dt)
{
    const auto& emit = mAsset->ParticleData.Emit;
    float count = 0.0f;
    if (emit.Burst.get())
    {
        // A burst sends the full maximum in one go, unaffected by dt or mEmitRateScale, and clears
        // the flag so that it isn't repeated next frame.
        count = emit.EmitRate.Max.get();
        instance->mIsEmitting = false;
    }
    else
    {
        const float rate = mRateCurve.Evaluate(instance->mRateLifeTime);
        // The accumulator carries the fraction over to the next frame. At 45 per second and 1/60 s
        // steps it gains 0.75 a frame, which emits 0, 1, 1, 1 over four frames.
        instance->mEmitAccumulator += rate * instance->mEmitRateScale * dt;
        count = std::floor(instance->mEmitAccumulator);
        instance->mEmitAccumulator -= count;
        // A cycle of no length keeps its place (a one-sample rate table).
        const float cycle = emit.EmissionLifetime.get();
        if (cycle > 0.0f)
        {
            // The place in the cycle is a fraction that wraps at 1: 0.95 plus 0.1 continues at
            // 0.05.
            const float t = instance->mRateLifeTime + dt / cycle;
            instance->mRateLifeTime = t - std::floor(t);
        }
    }
    Emit(count, instance->mBaseTransform.transform, instance->mPoolIdx);
}

// Asks the batcher for room, then fills the granted particles in blocks: positions from the
// locator first, then direction, speed, life, rotation and cell. It serves Update as well as
// re-emission and collisions; slot says which instance the particles belong to.
void zFXParticleSystem::Emit(float count, const xMat4x3& m, uint32_t slot) const
{
    // The negated comparison also turns away NaN.
    if (!mLocator.IsActive() || !(count >= 1.0f))
        return;
    const auto& data = mAsset->ParticleData;
    const auto& emit = data.Emit;
    // The batcher may grant less than was asked for. The cap keeps the value within int's range
    // before the cast.
    int remaining = static_cast<int>(std::min(std::floor(xParticleBatchRequest(mBatchSysID, count, 0)), 1e6f));
    xVec3 axis = {emit.Axis.Direction.x.get(), emit.Axis.Direction.y.get(), emit.Axis.Direction.z.get()};
    if (!emit.Axis.WorldSpace.get())
        xMat3x3RMulVec(&axis, &m, &axis);
    axis.NormalizeSafe();
    xMat3x3 look;
    const xVec3 back = axis * -1.0f;
    xMat3x3LookVec(&look, &back);
    const SystemInstance* owner = InstanceAt(slot);
    generator_data* ownerData = InstanceData(slot);
    const xVec3 volumeScale = owner ? owner->mVolumeScale : xVec3{1, 1, 1};
    const auto& scale = data.Update.Motion.Scale;
    const float lifeScale = owner ? owner->mLifeTimeScale : 1.0f;
    const MotionSystems::Attach* attach = owner ? owner->mAttachSystem.get() : nullptr;
    // A request may come back as several blocks, so this repeats until it is met or the batcher
    // returns 0.
    while (remaining > 0)
    {
        uint8_t* first = nullptr;
        const int n = xParticleBatchEmit(mBatchSysID, remaining, &first);
        if (n == 0)
            break;
        remaining -= n;
        // The matching decrement is in UpdateParticles, where a particle is removed. Both must
        // stay in step for the count to be right.
        if (ownerData)
            ownerData->mParticlesAlive = static_cast<int16_t>(ownerData->mParticlesAlive + n);
        // Positions are written at offset 0 of each particle, so loc has to remain the first
        // member. They must be in place before the loop below, which derives directions and
        // tangents from them.
        mLocator.make_locations(first, sizeof(particle_instance), n, 0, &m, &volumeScale);
        for (int i = 0; i < n; ++i)
        {
            auto& p = *reinterpret_cast<particle_instance*>(first + i * sizeof(particle_instance));
            switch (emit.DirType.get())
            {
            case ParticleData::DirectionType::ALONG_AXIS:
            {
                // Spreads directions over an elliptical cone. The sideways parts are sines against
                // a forward part of 1, so an angle of 90 degrees bends the direction by only 45.
                const float h = Rand() * emit.ALONG_AXIS.velHAngle.get() * (PI / 180.0f);
                const float w = Rand() * emit.ALONG_AXIS.velWAngle.get() * (PI / 180.0f);
                const float phi = TWO_PI * Rand();
                const xVec3 local = {std::cos(phi) * std::sin(w), std::sin(phi) * std::sin(h), 1.0f};
                xMat3x3RMulVec(&p.dir, &look, &local);
                p.dir.NormalizeSafe();
                break;
            }
            default:
            {
                p.dir = p.loc - m.pos;
                // The limit is a squared length, about 0.03 units. Closer to the centre there is
                // no usable outward direction, so one is taken from a random turn about look's at
                // row.
                if (p.dir.length2() < 0.001f)
                {
                    xMat3x3 turn;
                    xMat3x3Rot(&turn, &look.at, TWO_PI * Rand());
                    p.dir = turn.left;
                }
                p.dir.NormalizeSafe();
                break;
            }
            }
            // Direction and speed share one vector from here on, so the normalising must be done
            // by now. Magnitude 5 with variance 1 gives speeds from 4 to 6.
            p.dir *= emit.Velocity.Magnitude.get() + emit.Velocity.Variance.get() * (2.0f * Rand() - 1.0f);
            p.speedScaleVariance = 0;
            // The upper 16 bits hold an unsigned variance that raises the whole speed; the lower
            // 16 hold a signed one that shifts the top of the range.
            if (scale.Variance.get() != 0.0f)
                p.speedScaleVariance = static_cast<uint32_t>(xTruncToInt(kVarScale * Rand() * scale.Variance.get()))
                                       << 16;
            // The mask stops a negative value from spilling into the upper half. -0.5 becomes
            // -512, is stored as 0xFE00, and is read back through int16_t.
            if (scale.MaxVariance.get() != 0.0f)
                p.speedScaleVariance |= static_cast<uint32_t>(
                    xTruncToInt(kVarScale * scale.MaxVariance.get() * (2.0f * Rand() - 1.0f)) & 0xFFFF);
            p.age = 0.0f;
            // A base life of 0 or less leaves the rate at 0: such a particle doesn't age with time
            // and ends only through mKillAll or a collision that sets its age.
            p.ageRate = 0.0f;
            if (emit.Lifetime.Base.get() > 0.0f)
            {
                // The instance's life scale applies to the base but not to the variance. Base 2,
                // scale 1 and variance 0.5 give 1.5 to 2.5 seconds.
                const float life =
                    emit.Lifetime.Base.get() * lifeScale + emit.Lifetime.Variance.get() * (2.0f * Rand() - 1.0f);
                p.ageRate = 1.0f / (life > 0.0f ? life : kShortestLife);
            }
            p.scaleDelta = data.Update.Size.Variance.get() * (2.0f * Rand() - 1.0f);
            p.poolIdx = slot;
            switch (emit.Rotation.get())
            {
            // Rotations are in quarter turns, so 4 is a full circle.
            case ParticleData::RotationType::RANDOM_INITIAL: p.rot = 4.0f * Rand(); break;
            case ParticleData::RotationType::ALONG_INITIAL_TANGENT:
            {
                xVec3 tangent, radial;
                Local::CalculateTangentVector(tangent, radial, p.loc, m);
                const xMat3x3 view = CameraRotation();
                xVec3 seen;
                // The tangent is measured against the camera as it stands at emission; the stored
                // angle doesn't follow later camera moves.
                xMat3x3LMulVec(&seen, &view, &tangent);
                float angle = std::atan2(seen.y, seen.x);
                if (angle < 0.0f)
                    angle += TWO_PI;
                p.rot = angle * (2.0f / PI);
                break;
            }
            default: p.rot = 0.0f; break;
            }
            p.animCell = data.Texture.Animation.RandomStart.get() ? Rand() * static_cast<float>(mUVAnimCount) : 0.0f;
            p.flags = 0;
            if (attach)
            {
                // The trail position by the distance from the followed point.
                const float d = std::min(1.0f, (p.loc - attach->mLastPos).length() * attach->mInvMaxDistance);
                // The position along the trail is kept as a whole number up to 1023 inside the
                // flag bits, next to the collision marks. It is limited before the cast so that it
                // can't run into them.
                const float k = 1023.0f * attach->mCurve.Evaluate(d);
                p.flags = (k > 0.0f ? static_cast<uint32_t>(std::min(k, 1023.0f)) & MotionSystems::Attach::kFlagIdxMask
                                    : 0u)
                          << MotionSystems::Attach::kFlagShift;
                // UpdateParticles adds mCurrentDiff or a blend of it when it draws, so it is taken
                // off here. The distance above has to be measured before this.
                p.loc -= attach->mCurrentDiff;
            }
        }
    }
}

namespace {

// Particles of an instance's system into its slot, at p looking along p's
// direction (re-emission and collision emission); none for an instance
// without a slot.
void EmitAlong(const SystemInstance& instance, float count, const particle_instance& p)
{
    if (instance.mPoolIdx == 0 || !instance.mSystem)
        return;
    // Emit takes the origin from m.pos and turns a local emit axis by m, so the new particles can
    // start off along p's path.
    xMat4x3 m = g_I3;
    xMat3x3LookVec3(&m, &p.dir);
    m.pos = p.loc;
    instance.mSystem->Emit(count, m, instance.mPoolIdx);
}

// One collision system on one particle: acts once on its share of the
// particles, when they are inside its shape.
void Collide(MotionSystems::Collision& c, particle_instance& p, float dt)
{
    if (p.flags & c.mFlagFinished)
        return;
    // The share is drawn once per particle, on the first visit. Without the tested mark the draw
    // would be repeated each frame and nearly all particles would fail in the end. Those that fail
    // are marked finished and skip the shape test from then on.
    if (!(p.flags & c.mFlagTestedMarked))
    {
        p.flags |= c.mFlagTestedMarked;
        if (!(Rand() < c.mPercent))
        {
            p.flags |= c.mFlagFinished;
            return;
        }
    }
    if (!c.DoesCollide(p, dt))
        return;
    p.flags |= c.mFlagFinished;
    // A non-negative exact age wins over the factor. Otherwise the factor scales the life left or
    // the life spent: age 0.5 with factor 0.5 becomes 0.75 or 0.25. An age of 1 or more removes
    // the particle on the next update.
    if (c.mAgeExact >= 0.0f)
        p.age = c.mAgeExact;
    else if (c.mAgeRemaining)
        p.age = 1.0f - (1.0f - p.age) * c.mAgeFactor;
    else
        p.age *= c.mAgeFactor;
    xVec3 n;
    if ((c.mBounceType == 1 || c.mBounceType == 2) && c.GetNormal(n, p.loc))
    {
        const float speed = p.dir.length();
        xVec3 d = p.dir;
        d.NormalizeSafe();
        if (c.mBounceType == 1)
        {
            // With a direction factor of 1 this is a mirror reflection: moving (0, -1, 0) against
            // normal (0, 1, 0) turns to (0, 1, 0). A factor of 0.5 only cancels the part along the
            // normal. mEnergyLoss is the share of speed kept, so 0.8 turns 10 into 8.
            d -= n * (2.0f * n.dot(d) * c.mDirectionFactor);
            p.dir = d * (c.mEnergyLoss * speed);
        }
        else
        {
            // This type leaves the part along the normal as it is and scales only the part across
            // it.
            const xVec3 along = n * n.dot(d);
            p.dir = ((d - along) * c.mDirectionFactor + along) * (c.mEnergyLoss * speed);
        }
    }
    // Comes after the bounce, so the emitted particles follow the new direction.
    if (c.mEmitInstance && Rand() < c.mEmitPercent)
        EmitAlong(*c.mEmitInstance, static_cast<float>(c.mEmitCount), p);
}

} // namespace

// The batcher's per-frame callback: ages and moves each particle in place, removes the dead and
// writes a draw record for each visible one. Returns the number still alive, while outVisible
// counts the records; hidden particles make the two differ.
int zFXParticleSystem::UpdateParticles(int& outVisible, uint8_t* outmem, int memCount, int memStart, uint8_t* mem,
                                       int count, float dt, void* context, float* lower, float* upper)
{
    const auto& system = *static_cast<const zFXParticleSystem*>(context);
    const auto& data = system.mAsset->ParticleData;
    const xVec3 accel = system.mWorldAccelDir * (system.mWorldAccelMagnitude * dt);
    const float wind = dt * system.mWindCoeff;
    const auto& scale = data.Update.Motion.Scale;
    const float smin = scale.Magnitude.Min.get();
    const float smax = scale.Magnitude.Max.get();
    // False when the speed range is 1 to 1 without variance, which lets the loop skip unpacking
    // and the curve lookup.
    const bool scaled = !(scale.Variance.get() == 0.0f && scale.MaxVariance.get() == 0.0f &&
                          std::fabs(smin - 1.0f) <= 0.00001f && std::fabs(smax - 1.0f) <= 0.00001f);
    const auto& color = data.Update.Colors.Color;
    const float base[3] = {255.0f * color.Min.r.get(), 255.0f * color.Min.g.get(), 255.0f * color.Min.b.get()};
    const float span[3] = {255.0f * (color.Max.r.get() - color.Min.r.get()),
                           255.0f * (color.Max.g.get() - color.Min.g.get()),
                           255.0f * (color.Max.b.get() - color.Min.b.get())};
    const float maxVelocity = data.Update.Motion.MaxVelocity.get();
    const auto rotType = data.Update.Motion.Rotation.Type.get();
    const float fps = data.Texture.Animation.Frames.FPS.get();
    auto* particles = reinterpret_cast<particle_instance*>(mem);
    const size_t stride = system.mOffsetTotal;
    int visible = 0;
    float widest = 0.0f;
    const auto& reemit = data.Update.Reemit;
    const SystemInstance* reemitInstance = system.mReemitInstance.get();
    const bool reemits = reemitInstance && reemitInstance->mPoolIdx != 0 && reemit.Percent.get() > 0.0f;
    for (int i = 0; i < count;)
    {
        particle_instance& p = particles[i];
        generator_data* owner = InstanceData(p.poolIdx);
        if ((owner && owner->mKillAll) || p.age >= 1.0f)
        {
            // Must run before the slot is overwritten below, since it reads p. Particles ended by
            // mKillAll don't re-emit.
            if (!(owner && owner->mKillAll) && reemits && Rand() <= reemit.Percent.get())
                EmitAlong(*reemitInstance, static_cast<float>(reemit.EmitCount.get()), p);
            if (owner)
                --owner->mParticlesAlive;
            // The last particle fills the gap and i stays put, so the moved one is handled next.
            // With 5 alive and i at 1, particle 4 moves to slot 1 and count becomes 4. Particle
            // order is therefore not kept.
            p = particles[--count];
            continue;
        }
        // Held at 1 so that the curves are read within their range. The particle is still drawn at
        // its end value this frame and removed on the next.
        p.age = std::min(1.0f, p.age + p.ageRate * dt);
        p.dir += accel;
        p.animCell += fps * dt;
        if (std::fabs(wind) > 0.00001f)
            p.dir += (system.mWindDir - p.dir) * wind;
        SystemInstance* instance = InstanceAt(p.poolIdx);
        if (instance)
        {
            for (const MotionSystems::Attractor& a : instance->mAttractorSystems)
            {
                xVec3 d = a.mLocation - p.loc;
                const float d2 = d.length2();
                d.NormalizeSafe();
                // Falls off with the squared distance, a ninth at 3 units, and is held at full
                // strength within 1 unit so that it can't blow up near the centre. dt isn't
                // applied here, so mFrameStrength has to hold the frame's share already.
                p.dir += d * (a.mFrameStrength / std::max(1.0f, d2));
            }
            for (const MotionSystems::Vortex& v : instance->mVortexSystems)
            {
                // The cross product pushes at right angles to both the axis and the offset from
                // it, which makes particles circle. For a unit axis its length is the distance
                // from that axis, so the falloff works like the attractor's.
                xVec3 c = xVec3::cross(v.mDirection, p.loc - v.mLocation);
                const float c2 = c.length2();
                c.NormalizeSafe();
                p.dir += c * (v.mFrameStrength / std::max(1.0f, c2));
            }
            for (MotionSystems::Collision& c : instance->mCollisionSystems)
                Collide(c, p, dt);
        }
        if (system.mTurbulence && owner)
            p.dir += system.mTurbulence->Force(p.loc, owner->mTurbulenceIndex, dt);
        if (owner)
        {
            p.dir += owner->mAccelDir * dt;
            // Shifts the position, not the velocity, so particles are carried by their instance's
            // movement without gaining speed.
            p.loc += owner->mDPos * owner->mDPosScale;
        }
        // Applied after the forces above so that it limits their sum. Speed 20 with a maximum of
        // 10 is halved; a maximum of 0 means no limit.
        if (maxVelocity != 0.0f && p.dir.length2() > maxVelocity * maxVelocity)
            p.dir *= maxVelocity / p.dir.length();
        if (scaled)
        {
            const float hi = static_cast<float>(p.speedScaleVariance >> 16) * kInvVarScale;
            const float lo = static_cast<float>(static_cast<int16_t>(p.speedScaleVariance & 0xFFFF)) * kInvVarScale;
            const float e = system.mSpeedCurve.Evaluate(p.age);
            // The scale affects only this step and isn't stored in p.dir, so it doesn't build up
            // over frames. With smin 1, smax 2, e 0.5, lo 0.5 and hi 0.5 the factor is 1.5 * 1.75
            // = 2.625.
            p.loc += p.dir * (dt * (1.0f + hi) * (smin + e * (smax - smin + lo)));
        }
        else
        {
            p.loc += p.dir * dt;
        }
        if (rotType == ParticleData::RotationUpdateType::ByAcceleration)
        {
            // Adds the curve to the stored rotation and wraps it to 0 to 4 quarter turns: 3.9 plus
            // 0.2 becomes 0.1.
            const float t = 0.25f * (p.rot + dt * system.mRotationCurve.Evaluate(p.age));
            p.rot = 4.0f * (t - std::floor(t));
        }
        // Advanced here so that the skip below moves on to the next particle, while the removal
        // above stays on its slot.
        ++i;
        const float a = system.mAlphaCurve.Evaluate(p.age);
        // Hidden particles stay alive without a record; the records never
        // pass the buffer the batcher sized before its walk.
        if (a <= 1.0f / 510.0f || memStart + visible >= memCount)
            continue;
        // Records start at memStart, so those of earlier calls in the same buffer are kept.
        uint8_t* r = outmem + static_cast<size_t>(memStart + visible) * stride;
        ++visible;
        std::memcpy(r + system.mOffset_AlphaF, &a, 4);
        if (system.mOffset_Dir != kAbsent)
            std::memcpy(r + system.mOffset_Dir, &p.dir, 12);
        if (system.mOffset_Rot != kAbsent)
        {
            // ByValue adds the curve to the starting rotation only in the record. ByAcceleration
            // has already put its share into p.rot above.
            const float rot = rotType == ParticleData::RotationUpdateType::ByValue
                                  ? p.rot + system.mRotationCurve.Evaluate(p.age)
                                  : p.rot;
            std::memcpy(r + system.mOffset_Rot, &rot, 4);
        }
        // animCell keeps growing and is wrapped only here: 17.6 in a list of 16 cells draws cell
        // 1.
        const uint32_t cell = static_cast<uint32_t>(static_cast<int64_t>(p.animCell) % system.mUVAnimCount);
        std::memcpy(r + system.mOffset_UVidx, &cell, 4);
        const float e = system.mColorCurve.Evaluate(p.age);
        uint32_t rgba = 0;
        // Red goes to the top byte, then green and blue. The low byte stays 0 for the alpha that
        // SetupGeometry adds.
        for (int c = 0; c < 3; ++c)
            rgba |= static_cast<uint32_t>(static_cast<int>(base[c] + e * span[c]) & 0xFF) << (24 - 8 * c);
        std::memcpy(r + system.mOffset_RGBA, &rgba, 4);
        const float width = system.mWidthCurve.Evaluate(p.age) + p.scaleDelta;
        const float height = system.mHeightCurve.Evaluate(p.age) + p.scaleDelta;
        std::memcpy(r + system.mOffset_Width, &width, 4);
        std::memcpy(r + system.mOffset_Height, &height, 4);
        xVec3 at = p.loc;
        if (const MotionSystems::Attach* attach = instance ? instance->mAttachSystem.get() : nullptr;
            attach && attach->mQueueSize > 0)
        {
            // 1022, not 1023: the farthest particles draw a little past the trail.
            const float t =
                static_cast<float>((p.flags >> MotionSystems::Attach::kFlagShift) & MotionSystems::Attach::kFlagIdxMask) /
                1022.0f;
            // Blends between the current offset at t = 0 and the trail offset at t = 1. It changes
            // only the drawn position; p.loc stays without it for the next step.
            at += attach->mTrailDiff * t + attach->mCurrentDiff * (1.0f - t);
            // One random number serves as three coin flips: bits 13, 14 and 15 decide separately
            // whether x, y and z wobble.
            const uint32_t bits = xrand_GenRandInt32() & 0xFFFFu;
            float* axis[3] = {&at.x, &at.y, &at.z};
            for (int k = 0; k < 3; ++k)
            {
                if (bits & (1u << (13 + k)))
                    *axis[k] += attach->mWobbleAmount * (2.0f * Rand() - 1.0f);
            }
        }
        std::memcpy(r + system.mOffset_Loc, &at, 12);
        const float loc[3] = {at.x, at.y, at.z};
        for (int k = 0; k < 3; ++k)
        {
            // Only widens the bounds passed in, so the caller must give starting values, and
            // several calls can add to the same bounds.
            lower[k] = std::min(lower[k], loc[k]);
            upper[k] = std::max(upper[k], loc[k]);
        }
    }
    // The bounds hold particle centres so far. They are widened by the larger of the sizes at the
    // two ends of the curves, plus the size variance.
    const GradientCurve::MiniCurve* sizes[2] = {&system.mWidthCurve, &system.mHeightCurve};
    for (const GradientCurve::MiniCurve* curve : sizes)
        widest = std::max({widest, curve->Evaluate(0.0f), curve->Evaluate(1.0f)});
    const float grow = data.Update.Size.Variance.get() + widest;
    for (int k = 0; k < 3; ++k)
    {
        lower[k] -= grow;
        upper[k] += grow;
    }
    outVisible = visible;
    return count;
}

} // namespace FX::Particles
