// Particle systems: creation, texture cells, curve tables and quad output.
#include "Game/Effects/zFXParticleSystem.h"

#include "Core/x/xMath.h"
#include "Core/x/xMemMgr.h"
#include "Engine/Memory/GlobalHeap.h"
#include "Engine/Util/RTTID.h"
#include "Game/Effects/xParticleBatch.h"
#include "Platform/GX/GX.h"
#include "Schema/Sext/Effects.h"

#include <cmath>
#include <cstring>
#include <new>

namespace FX::Particles {

namespace {

using Sext::ParticleData;
using TextureKind = ParticleData::TextureDataType;

Util::RTTID_CreateRegistration s_particleSystemCreate(
    "FXParticleSystem", &xBaseCreateEntry<Sext::FXParticleSystem, &zFXParticleSystem::Create>);

// Samples for a count computed in float: held in [0, 128] before the
// conversion (a damaged record can give any value, or none).
int SampleCount(float n)
{
    if (!(n > 0.0f))
        return 0;
    return n >= 128.0f ? 128 : static_cast<int>(n);
}

// The rectangle of grid cell (row i, column j) of a rows x columns texture.
UVCell GridCell(uint32_t i, uint32_t j, uint32_t rows, uint32_t columns)
{
    const float c = static_cast<float>(columns);
    const float r = static_cast<float>(rows);
    return {static_cast<float>(j) / c, 1.0f - static_cast<float>(i) / r, static_cast<float>(j + 1) / c,
            1.0f - static_cast<float>(i + 1) / r};
}

// Cell number n of the grid, numbered down columns first or along rows.
UVCell NumberedCell(uint32_t n, uint32_t rows, uint32_t columns, bool columnFirst)
{
    return columnFirst ? GridCell(n % rows, n / rows, rows, columns) : GridCell(n / columns, n % columns, rows, columns);
}

xVec3 Row(const Math::Matrix43& m, int i)
{
    const Math::Vector v = i == 3 ? m.GetPos() : m.GetRowInternal(i);
    return {v.data[0], v.data[1], v.data[2]};
}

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
    if (min == max)
        samples = 1;
    if (const GradientCurve::zGradientCurve* curve = GradientCurve::zGradientCurve::Find(curveUid))
        mini.Setup(*curve, min, max, samples);
    else
        mini.Setup(min, max, samples);
}

zFXParticleSystem::zFXParticleSystem(World::EntityHandleBase* handle, const Sext::FXParticleSystem* asset)
    : xOGEntity(handle), mAsset(asset)
{
    // Records of systems that turn along their direction keep it instead of
    // a rotation.
    if (asset->ParticleData.Update.Motion.Rotation.Type.get() == ParticleData::RotationUpdateType::AlongTangent)
    {
        mOffset_Dir = 32;
        mOffset_Rot = kAbsent;
        mOffsetTotal = 44;
    }
}

zFXParticleSystem::~zFXParticleSystem() = default;

World::Entity* zFXParticleSystem::Create(World::EntityHandleBase* handle, Sext::FXParticleSystem* asset)
{
    void* block =
        Memory::AllocGlobalHeap(sizeof(zFXParticleSystem), Memory::GlobalHeap, 16, eMemMgrTag_Particle, false);
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(zFXParticleSystem));
    auto* system = new (block) zFXParticleSystem(handle, asset);
    xBaseInit(system, &asset->base);
    system->UVSetup();
    return system;
}

void zFXParticleSystem::UVSetup()
{
    const auto& frames = mAsset->ParticleData.Texture.Animation.Frames;
    const auto& animation = mAsset->ParticleData.Texture.Animation;
    const uint32_t rows = frames.Rows.get();
    const uint32_t columns = frames.Columns.get();
    const bool columnFirst = frames.ColumnFirst.get();
    const uint64_t gridCells = uint64_t{rows} * columns;
    uint64_t count = 0;
    uint32_t start = 0;
    switch (animation.TextureDataKind.get())
    {
    case TextureKind::FullTexture: count = gridCells; break;
    case TextureKind::UseCells:
        start = animation.UseCells.StartFrame.get();
        // Only cells of the grid: a range past it, or ending before it
        // starts, gives no cells.
        if (animation.UseCells.EndFrame.get() >= start && animation.UseCells.EndFrame.get() < gridCells)
            count = uint64_t{animation.UseCells.EndFrame.get()} - start + 1;
        break;
    case TextureKind::UseCoordList: count = animation.UseCoordList.UVCoords.size(); break;
    default: count = 1; break;
    }
    mUVAnimList = count > 0 && count <= 0xFFFFFu
                      ? static_cast<UVCell*>(xMemAlloc(Memory::GlobalHeap, static_cast<unsigned>(count * sizeof(UVCell)),
                                                       0, eMemMgrTag_Particle))
                      : nullptr;
    if (!mUVAnimList)
    {
        // No cells (or no memory for them): one cell of the whole texture.
        static UVCell s_whole = {0.0f, 1.0f, 1.0f, 0.0f};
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
            mUVAnimList[k] = {c.s0.get(), 1.0f - c.t0.get(), c.s1.get(), 1.0f - c.t1.get()};
        }
        break;
    default: mUVAnimList[0] = {0.0f, 1.0f, 1.0f, 0.0f}; break;
    }
}

void zFXParticleSystem::SetupTables()
{
    const ParticleData& data = mAsset->ParticleData;
    const int n = std::max(2, SampleCount(30.0f * data.Emit.Lifetime.Base.get()));
    const auto& rate = data.Emit.EmitRate;
    SetupCurve(mRateCurve, rate.Curve.Get(), rate.Min.get(), rate.Max.get(),
               SampleCount(60.0f * data.Emit.EmissionLifetime.get()));
    const auto& rot = data.Update.Motion.Rotation.Value;
    SetupCurve(mRotationCurve, rot.Curve.Get(), rot.Min.get() / 90.0f, rot.Max.get() / 90.0f, n);
    const auto& speed = data.Update.Motion.Scale.Magnitude;
    SetupCurve(mSpeedCurve, speed.Curve.Get(), 0.0f, 1.0f, speed.Min.get() == speed.Max.get() ? 1 : n);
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
}

void zFXParticleSystem::SetupGeometry(uint8_t* records, int count, ParticleGeometry& geom, void* context,
                                      const Math::Matrix43& camera)
{
    const auto& system = *static_cast<const zFXParticleSystem*>(context);
    const auto& emit = system.mAsset->ParticleData.Emit;
    const bool fade = emit.CameraProximityFade.get();
    const float offsetZ = emit.CameraOffsetZ.get();
    const xVec3 eye = Row(camera, 3);
    const size_t stride = system.mOffsetTotal;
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
            if (dist2 < 4.0f)
                continue;
            if (dist2 < 49.0f)
                a *= (dist2 - 4.0f) / 45.0f;
        }
        const uint32_t rgba = (Field<uint32_t>(r, system.mOffset_RGBA) & 0xFFFFFF00u) |
                              static_cast<uint32_t>(static_cast<int>(255.0f * std::clamp(a, 0.0f, 1.0f)) & 0xFF);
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

void zFXParticleSystem::AddParticle(ParticleGeometry& geom, int k, const xVec3& pos, const float (&st0)[2],
                                    const float (&st1)[2], uint32_t color, float width, float height, float rot,
                                    const Math::Matrix43& camera)
{
    const int first = geom.voffset + 4 * k;
    if (geom.sorter)
    {
        const xVec4& plane = geom.sorter->viewPlane;
        geom.sorter->indexGroups[k + geom.voffset / 4] = {static_cast<uint16_t>(first),
                                                          pos.x * plane.x + pos.y * plane.y + pos.z * plane.z -
                                                              plane.w};
    }
    else
    {
        for (int j = 0; j < 4; ++j)
            geom.indices[geom.ioffset + 4 * k + j] = static_cast<uint16_t>(first + j);
    }
    const xVec3 d = pos - Row(camera, 3);
    xVec3 right = xVec3::cross(d, Row(camera, 1));
    right.NormalizeSafe();
    xVec3 up = xVec3::cross(right, d);
    up.NormalizeSafe();
    const float theta = rot * (PI / 2.0f);
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const xVec3 w = (right * c - up * s) * (width * 0.5f);
    const xVec3 h = (up * c + right * s) * (height * 0.5f);
    const struct
    {
        xVec3 p;
        float s, t;
    } corners[4] = {{pos + w - h, st1[0], st1[1]},
                    {pos + w + h, st1[0], st0[1]},
                    {pos - w + h, st0[0], st0[1]},
                    {pos - w - h, st0[0], st1[1]}};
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

} // namespace FX::Particles
