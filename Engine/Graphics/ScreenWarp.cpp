// The screen-warp manager: the warps' store and type lists, the grid's
// animation once a frame and the frame copy drawn back through it.
#include "Engine/Graphics/ScreenWarp.h"

#include "Engine/Graphics/RenderState.h"
#include "Engine/Graphics/RenderTarget.h"
#include "Engine/Graphics/Sampler.h"
#include "Engine/System/Globals.h"
#include "Platform/GX/GX.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace Graphics {

namespace ScreenWarp {

// Distorts the finished picture by drawing a copy of it through a grid whose texture coordinates
// have been pushed about. Animate resets this map, then walks the type lists, ages each warp and
// lets the function for its type add a displacement to nearby entries. RenderScreenWarp later
// sends the entries as texture coordinates at fixed screen positions. InitializeScreenWarp has to
// run first, since Emit, Update and RenderScreenWarp do nothing without it. Warps live in a fixed
// store, linked into one list per type.
Math::Vector2 UVMap[kGrid][kGrid];
float UVMapUOffset = 0.0f, UVMapVOffset = 0.0f, UVMapUScale = 1.0f, UVMapVScale = 1.0f;
bool RenderThisFrame = false;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kStep = 1.0f / 15.0f; // grid spacing in screen units

// The console's C library gives random numbers of 15 bits; the host's are
// wider, so the warble takes the low 15 bits.
float SignedRandom()
{
    // The masked value runs from 0 to 32767, so the result runs from -1 to 1, both ends included.
    return 2.0f * float(std::rand() & 0x7FFF) / 32767.0f - 1.0f;
}

// Calls fn(entry, d.x, d.y, D) for each visited grid point with D < R^2 (and
// D >= 1e-5 when `skipCentre`).
template <class Fn>
void EachPoint(const Warp& warp, const Math::Vector2& p, bool skipCentre, Fn fn)
{
    // The index range is a square around the warp, and the distance test below cuts it down to the
    // circle. A zero radius visits nothing because D is never below 0, so callbacks can divide by
    // r2.
    int iMin, iMax, jMin, jMax;
    GetUVMapRange(iMin, iMax, jMin, jMax, p.x(), p.y(), warp.radius);
    const float r2 = warp.radius * warp.radius;
    for (int i = iMin; i < iMax; ++i)
    {
        for (int j = jMin; j < jMax; ++j)
        {
            const float dx = float(i) * kStep - p.x(), dy = float(j) * kStep - p.y();
            const float D = dx * dx + dy * dy;
            // Skipping the centre leaves out points closer than about 0.003 screen units, which
            // the shock wave needs because it divides by the distance.
            if (D >= r2 || (skipCentre && D < 1e-5f))
                continue;
            fn(UVMap[i][j], dx, dy, D, r2);
        }
    }
}

void Displace(Math::Vector2& entry, float x, float y)
{
    // Subtracting a positive multiple of the offset from the centre makes the point sample nearer
    // the centre, which enlarges the picture there. A negative multiple shrinks it.
    entry.data[0] -= x;
    entry.data[1] -= y;
}

bool Infinite(const Warp& w)
{
    return (w.flags & kInfinite) != 0;
}

void AnimateWarble(const Warp& w, const Math::Vector2& p, float a, float, float t)
{
    // Here and in the functions below, t is the share of life left, falling from 1 to 0. A finite
    // warble fades out with it, while an infinite one holds full strength and so shows no jump
    // when its life wraps.
    const float A = a / 150.0f * (Infinite(w) ? 1.0f : t);
    EachPoint(w, p, false, [&](Math::Vector2& e, float, float, float D, float r2) {
        const float f = 1.0f - D / r2;
        e.data[0] += f * SignedRandom() * A * UVMapUScale;
        e.data[1] += f * SignedRandom() * A * UVMapVScale;
    });
}

void AnimateLens(const Warp& w, const Math::Vector2& p, float a, float, float t)
{
    // The sine is 0 at birth, swings freq times over the life and shrinks with t. With freq 1 and
    // a 1, t = 0.75 gives sin(pi / 2) = 1 and A = 0.015.
    const float A = 0.02f * a * t * std::sin((1.0f - t) * 2.0f * kPi * w.freq);
    EachPoint(w, p, true, [&](Math::Vector2& e, float dx, float dy, float D, float r2) {
        const float f = 1.0f - D / r2;
        Displace(e, f * dx * A * UVMapUScale, f * dy * A * UVMapVScale);
    });
}

void AnimateRipple(const Warp& w, const Math::Vector2& p, float a, float, float t)
{
    // The parabola is 0 at both ends of the life and 1 in the middle, so a finite ripple swells
    // and dies away without a jump; t = 0.75 gives 1 - 4 * 0.0625 = 0.75.
    const float A = Infinite(w) ? 0.1f * a : 0.1f * a * (1.0f - 4.0f * (t - 0.5f) * (t - 0.5f));
    EachPoint(w, p, false, [&](Math::Vector2& e, float dx, float dy, float D, float r2) {
        const float f = 1.0f - D / r2;
        // f falls from 1 at the centre to 0 at the rim, so as t drops a crest keeps its phase at a
        // smaller f and travels outwards. The last factor f fades the wave to nothing at the rim.
        const float s = std::sin((f + 1.0f - t) * 2.0f * kPi * w.freq) * f;
        Displace(e, s * dx * A * UVMapUScale, s * dy * A * UVMapVScale);
    });
}

void AnimateShockWave(const Warp& w, const Math::Vector2& p, float a, float, float t)
{
    const float A = 0.02f * a * t;
    EachPoint(w, p, true, [&](Math::Vector2& e, float dx, float dy, float D, float) {
        const float dist = std::sqrt(D);
        // The clamp leaves a single wave, because the sine is practically 0 at either limit. The
        // ring's middle, where the phase is 0, lies at 2.5 * (1 - t) * radius / freq: with freq 1
        // it is at half the radius when t = 0.8 and at the rim when t = 0.6.
        const float phase =
            std::clamp(2.0f * kPi * w.freq * dist / w.radius - 5.0f * kPi * (1.0f - t), -kPi, kPi);
        // Dividing by the distance turns (dx, dy) into a unit direction, so the push depends on
        // the phase alone and not on how far out the point is.
        const float s = std::sin(phase) / dist;
        Displace(e, s * dx * A * UVMapUScale, s * dy * A * UVMapVScale);
    });
}

void AnimateHeatShimmer(const Warp& w, const Math::Vector2& p, float a, float, float t)
{
    // Only the horizontal coordinate is moved here, so the vertical scale plays no part.
    const float A = 0.015f * a * UVMapUScale * (Infinite(w) ? 1.0f : t);
    int iMin, iMax, jMin, jMax;
    GetUVMapRange(iMin, iMax, jMin, jMax, p.x(), p.y(), w.radius);
    const float r2 = w.radius * w.radius;
    // The phase steps by a quarter turn along i and by a fixed rotation
    // (cosine 0.6440866, sine 0.7649526) along j.
    constexpr float kCos = 0.6440866f, kSin = 0.7649526f;
    // The iMin and jMin terms tie the phase to grid indices and not to the corner of the range, so
    // the pattern does not restart when a moving warp's range shifts. The fmod keeps the angle
    // within one turn before the sines are taken.
    const float start = std::fmod(8.0f * kPi * w.freq * t + float(iMin) * kPi / 2.0f + float(jMin) * 0.87266463f,
                                  2.0f * kPi);
    for (int i = iMin; i < iMax; ++i)
    {
        const float phase = start + float(i - iMin) * kPi / 2.0f;
        // One sine and cosine are taken per i; the inner loop then rotates the pair with the
        // angle-sum formulas. This running state is why the function has its own loops instead of
        // using EachPoint.
        float c = std::cos(phase), s = std::sin(phase);
        for (int j = jMin; j < jMax; ++j)
        {
            const float dx = float(i) * kStep - p.x(), dy = float(j) * kStep - p.y();
            const float q = (dx * dx + dy * dy) / r2;
            // With a zero radius q is infinite or not a number and fails this test, so nothing is
            // written. The rotation below must run for rejected points too, or the phase would
            // fall out of step with j.
            if (q < 1.0f)
                UVMap[i][j].data[0] += A * s * (1.0f - q);
            const float nc = c * kCos - s * kSin;
            s = s * kCos + c * kSin;
            c = nc;
        }
    }
}

void AnimateStaticLens(const Warp& w, const Math::Vector2& p, float a, float, float t)
{
    // The same shape as the lens without the oscillation: strongest at birth, then weakening in
    // proportion to the life left.
    const float A = 0.02f * a * t;
    EachPoint(w, p, true, [&](Math::Vector2& e, float dx, float dy, float D, float r2) {
        const float f = 1.0f - D / r2;
        Displace(e, f * dx * A * UVMapUScale, f * dy * A * UVMapVScale);
    });
}

using AnimateFn = void (*)(const Warp&, const Math::Vector2&, float, float, float);
// Indexed by warp type in Animate, so the order must match the values of eScreenWarpTypes, and a
// new type needs an entry here.
const AnimateFn ScreenWarpRenderFunctions[SCREEN_WARP_MAX_TYPE] = {
    AnimateWarble, AnimateLens, AnimateRipple, AnimateShockWave, AnimateHeatShimmer, AnimateStaticLens,
};

} // namespace

namespace {

// A grid coordinate truncated to an int; one far outside the grid (or no
// number) is held at -16 or 16 first, which leaves every range below the same
// and keeps the conversion defined.
int GridTrunc(float v)
{
    if (v >= 16.0f)
        return 16;
    // A value that is no number fails both comparisons and becomes -16. The upper bound is then
    // -14 while the lower is 0, which makes the range empty.
    return v > -16.0f ? int(v) : -16;
}

} // namespace

void GetUVMapRange(int& iMin, int& iMax, int& jMin, int& jMax, float x, float y, float r)
{
    // Of the 2 added to each upper bound, one makes up for truncation and one for the exclusive
    // end. With x = 0.5 and r = 0.2, 4.5 and 10.5 truncate to 4 and 10, giving i from 4 to 11. The
    // cap of 15 is exclusive as well, so points with index 15 keep their rest coordinates.
    iMin = std::max(0, GridTrunc(15.0f * (x - r)));
    iMax = std::min(15, GridTrunc(15.0f * (x + r)) + 2);
    jMin = std::max(0, GridTrunc(15.0f * (y - r)));
    jMax = std::min(15, GridTrunc(15.0f * (y + r)) + 2);
}

void ResetUVMap()
{
    // Warps add to whatever the entries hold, so this must run before each frame's animation or
    // the displacements would pile up. The scales are not used here; they only size the
    // displacements.
    for (int i = 0; i < kGrid; ++i)
    {
        for (int j = 0; j < kGrid; ++j)
        {
            UVMap[i][j].data[0] = UVMapUOffset + float(i) * kStep;
            UVMap[i][j].data[1] = UVMapVOffset + float(j) * kStep;
        }
    }
}

void GridStripIndices(uint16_t out[kStripIndices])
{
    int n = 0;
    for (int j = 0; j < kGrid - 1; ++j)
    {
        const bool even = j % 2 == 0;
        for (int k = 0; k < kGrid; ++k)
        {
            const int i = even ? k : kGrid - 1 - k;
            out[n++] = uint16_t(kGrid * j + i);
            int lower = i;
            // Band 0 ends 14, 30, 15, 30 and band 1 starts 31, 47. Triangle 30, 15, 30 has no
            // area, and 15, 30, 31 fills the missing half of the last cell. The final band has no
            // successor and ends on its true corner.
            if (k == kGrid - 1 && j < kGrid - 2)
                lower = even ? kGrid - 2 : 1;
            out[n++] = uint16_t(kGrid * (j + 1) + lower);
        }
    }
}

} // namespace ScreenWarp

using ScreenWarp::Warp;

int ScreenWarpManager::mCurrentFrame = 0;

namespace {
ScreenWarpManager screenWarpMod;
// Must stay below the manager: objects in one source file are constructed in order of definition,
// so the module exists before it is registered.
System::ModuleRegistrator s_screenWarpRegistrator(&screenWarpMod, "ScreenWarpManager");
} // namespace

ScreenWarpManager* gScreenWarpManager = &screenWarpMod;

ScreenWarpManager::ScreenWarpManager()
{
    // Subscribed to the swap update as well, which the base module answers
    // with nothing: the grid animates once a frame, in Update.
    events.stage[0] = EB_UPDATE | EB_SWAP_UPDATE;
}

void ScreenWarpManager::InitializeScreenWarp(World::GlobalFXEntity* entity)
{
    ScreenWarp::UVMapUScale = ScreenWarp::UVMapVScale = 1.0f;
    mCurrentFrame = 0;
    ScreenWarp::RenderThisFrame = false;
    mScreenQuadEntity = entity;
    for (int i = 0; i < ScreenWarp::kMaxWarps; ++i)
    {
        // Calling this again drops live warps without running their callbacks, and pointers to
        // them no longer name a live warp.
        mStore[i] = {};
        mUsed[i] = false;
    }
    std::fill(std::begin(mTypeList), std::end(mTypeList), nullptr);
    // The warble's random numbers: seeded with the start-up time (the
    // virtual clock's under --deterministic).
    std::srand(unsigned(OSGetTime()));
    mInitialized = true;
}

void ScreenWarpManager::Shutdown()
{
    ClearAll();
    mInitialized = false;
    mScreenQuadEntity = nullptr;
    ScreenWarp::RenderThisFrame = false;
}

Warp* ScreenWarpManager::AllocateWarp(eScreenWarpTypes type)
{
    // Takes the lowest free slot and links it in at the head, so newer warps of a type animate
    // first. The type must already be checked, as it indexes the list array. Slots are reused, so
    // a pointer kept after its warp is freed may later refer to another warp.
    for (int i = 0; i < ScreenWarp::kMaxWarps; ++i)
    {
        if (mUsed[i])
            continue;
        mUsed[i] = true;
        Warp* warp = &mStore[i];
        *warp = {};
        warp->next = mTypeList[type];
        if (warp->next)
            warp->next->prev = warp;
        mTypeList[type] = warp;
        return warp;
    }
    return nullptr;
}

Warp* ScreenWarpManager::Emit(const Math::Vector2& loc, float radius, float duration, eScreenWarpTypes type,
                              float intensity, float freq, int flags, void (*callback)(Warp&), void* userData)
{
    if (!mInitialized || type < 0 || type >= SCREEN_WARP_MAX_TYPE)
        return nullptr;
    // An infinite warp wraps its life by its duration: without one it would
    // never end and write no number into the grid. A duration too short for
    // its reciprocal (or no number, or infinite) has no period either.
    const bool period = duration > 0.0f && std::isfinite(duration) && std::isfinite(1.0f / duration);
    // A duration of 1e-40 is positive, yet its reciprocal overflows a float, so it counts as
    // having no period.
    if ((flags & ScreenWarp::kInfinite) && !period)
        return nullptr;
    Warp* warp = AllocateWarp(type);
    if (!warp)
        return nullptr;
    warp->radius = radius;
    // A finite warp without a period is freed at its first update, before
    // its t is ever taken.
    warp->life = period ? duration : 0.0f;
    warp->iduration = period ? 1.0f / duration : 0.0f;
    warp->flags = flags;
    warp->intensity = intensity;
    warp->freq = freq;
    warp->type = type;
    warp->loc2 = loc;
    // A following warp keeps the address of the caller's vector, which must therefore outlive the
    // warp; a temporary will not do. Without the flag only the copy in loc2 is used.
    warp->trackLoc2 = (flags & ScreenWarp::kFollow) ? &loc : nullptr;
    warp->freeWarpCallback = callback;
    warp->userData = userData;
    return warp;
}

void ScreenWarpManager::FreeWarp(Warp* warp)
{
    if (!warp)
        return;
    const auto index = warp - mStore;
    // The used flag makes a second free of the same warp harmless until its slot is handed out
    // again.
    if (index < 0 || index >= ScreenWarp::kMaxWarps || !mUsed[index])
        return;
    // The slot still counts as used here, so a warp emitted by the callback cannot take it. If
    // that new warp goes to the head of the same list it changes this one's prev, which is why the
    // links are read only afterwards. The callback must not free this same warp, as it would pass
    // the check above and recurse.
    if (warp->freeWarpCallback)
        warp->freeWarpCallback(*warp);
    if (warp->prev)
        warp->prev->next = warp->next;
    else if (warp->type >= 0 && warp->type < SCREEN_WARP_MAX_TYPE && mTypeList[warp->type] == warp)
        mTypeList[warp->type] = warp->next;
    if (warp->next)
        warp->next->prev = warp->prev;
    warp->next = warp->prev = nullptr;
    mUsed[index] = false;
}

void ScreenWarpManager::ClearAll()
{
    std::fill(std::begin(mTypeList), std::end(mTypeList), nullptr);
    for (int i = 0; i < ScreenWarp::kMaxWarps; ++i)
    {
        // The other fields stay as they are until AllocateWarp resets the slot.
        mStore[i].next = mStore[i].prev = nullptr;
        mUsed[i] = false;
    }
}

int ScreenWarpManager::LiveCount() const
{
    return int(std::count(std::begin(mUsed), std::end(mUsed), true));
}

void ScreenWarpManager::Update(int stage)
{
    if (stage == 0 && mInitialized)
        Animate(Globals::dt);
}

void ScreenWarpManager::Animate(float dt)
{
    ScreenWarp::ResetUVMap();
    ScreenWarp::RenderThisFrame = false;
    for (int type = 0; type < SCREEN_WARP_MAX_TYPE; ++type)
    {
        Warp* next = nullptr;
        for (Warp* warp = mTypeList[type]; warp; warp = next)
        {
            // Saved first because FreeWarp clears the warp's links.
            next = warp->next;
            warp->life -= dt;
            if (warp->flags & ScreenWarp::kInfinite)
            {
                if (warp->life < 0.0f)
                {
                    const float a = warp->life * warp->iduration;
                    // Drops whole periods and keeps the remainder, even when dt spans several.
                    // With duration 2 and life -2.5, a is -1.25, its fraction -0.25, and the new
                    // life 0.75 / 0.5 = 1.5.
                    warp->life = (a - std::trunc(a) + 1.0f) / warp->iduration;
                }
            }
            else if (warp->life <= 0.0f)
            {
                FreeWarp(warp);
                continue;
            }
            const Math::Vector2 p = (warp->flags & ScreenWarp::kFollow) && warp->trackLoc2 ? *warp->trackLoc2
                                                                                          : warp->loc2;
            const float r = warp->radius;
            // Skips warps whose square misses the screen. A position with both coordinates
            // negative is skipped whatever the radius. Hidden and off-screen warps have already
            // aged above, so they still expire on time.
            if ((p.x() < 0.0f && p.y() < 0.0f) || p.x() - r > 1.0f || p.x() + r < 0.0f || p.y() - r > 1.0f ||
                p.y() + r < 0.0f || (warp->flags & ScreenWarp::kHidden))
                continue;
            // The strength passed is a constant 1, and the last argument is the share of life
            // left.
            ScreenWarp::ScreenWarpRenderFunctions[type](*warp, p, 1.0f, 1.0f, warp->life * warp->iduration);
            ScreenWarp::RenderThisFrame = true;
        }
    }
}

void ScreenWarpManager::RenderScreenWarp(GXTexObj* frameCopy, TextureRenderTargetWii* target)
{
    if (!mInitialized || !mScreenQuadEntity || !frameCopy)
        return;
    const float W = float(GXGetTexObjWidth(frameCopy)), H = float(GXGetTexObjHeight(frameCopy));
    Mtx44 ortho;
    // Top 0 and bottom H put the origin at the top left with y downwards, so vertex positions are
    // in pixels of the frame copy.
    C_MTXOrtho(ortho, 0.0f, H, 0.0f, W, 0.0f, -100.0f);
    GXSetProjection(ortho, GX_ORTHOGRAPHIC);
    const Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetViewport(0.0f, 0.0f, W, H, 0.0f, 1.0f);
    GXSetScissor(0, 0, uint32_t(W), uint32_t(H));
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
    GXSetZMode(false, GX_ALWAYS, false);
    GXSetCullMode(GX_CULL_NONE);
    if (target)
        target->Start();

    // The frame copy as it is: one stage, the texel's colour.
    GXLoadTexObj(frameCopy, GX_TEXMAP0);
    GXSetNumChans(0);
    GXSetNumIndStages(0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevDirect(GX_TEVSTAGE0);
    GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    // With the first three inputs zero, the stage passes the fourth, the texel, through unchanged.
    // The alpha inputs do the same.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetDither(false);
    if (ScreenWarp::RenderThisFrame)
    {
        uint16_t indices[ScreenWarp::kStripIndices];
        ScreenWarp::GridStripIndices(indices);
        // The count promised here must equal the vertices sent before GXEnd, each a position
        // followed by a texture coordinate as the descriptors above declare.
        GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, ScreenWarp::kStripIndices);
        for (uint16_t index : indices)
        {
            // Undoes the numbering 16 j + i: index 30 gives i = 14 and j = 1, drawn at x = 14 W /
            // 15 and y = H / 15.
            const int i = index % ScreenWarp::kGrid, j = index / ScreenWarp::kGrid;
            GXPosition2f32(W * float(i) / 15.0f, H * float(j) / 15.0f);
            const Math::Vector2& uv = ScreenWarp::UVMap[i][j];
            // Warps near an edge can push coordinates past the frame copy, so they are held to its
            // border.
            GXTexCoord2f32(std::clamp(uv.x(), 0.0f, 1.0f), std::clamp(uv.y(), 0.0f, 1.0f));
        }
        GXEnd();
    }
    else
    {
        WiiScreenQuad(0.0f, 0.0f, W, H);
    }
    GXSetDither(true);
    if (target)
        target->Finish();
    // The GX calls above changed the hardware state directly, so the engine's cached idea of it no
    // longer holds and must be dropped before the next draw.
    RenderState::InvalidateCache(false);
    SamplerState::InvalidateCache();
}

} // namespace Graphics
