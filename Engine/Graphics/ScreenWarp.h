// Screen warps: full-screen distortions (shimmer, lenses, ripples, shock
// waves) drawn after the scene. A copy of the frame is drawn back through a
// 16 x 16 grid whose texture coordinates the live warps push around their
// screen positions once a frame. Up to 128 warps live at a time, one list per
// type.
#pragma once

#include "Engine/Math/Vector.h"
#include "Engine/System/Module.h"

#include <cstdint>

struct GXTexObj;

namespace World {
class GlobalFXEntity;
}

namespace Graphics {

class TextureRenderTargetWii;

enum eScreenWarpTypes
{
    SCREEN_WARP_TYPE_INVALID = -1,
    SCREEN_WARP_TYPE_WARBLE = 0,
    SCREEN_WARP_TYPE_LENS = 1,
    SCREEN_WARP_TYPE_RIPPLE = 2,
    SCREEN_WARP_TYPE_SHOCKWAVE = 3,
    SCREEN_WARP_TYPE_HEAT_SHIMMER = 4,
    SCREEN_WARP_TYPE_STATIC_LENS = 5,
    SCREEN_WARP_MAX_TYPE = 6,
};

namespace ScreenWarp {

constexpr int kGrid = 16;      // grid points a side
constexpr int kMaxWarps = 128;
constexpr int kStripVertices = kGrid * kGrid;              // 256
constexpr int kStripIndices = 2 * kGrid * (kGrid - 1);     // 480

// Warp flags.
constexpr int kFollow = 1;    // follow trackLoc2
constexpr int kInfinite = 4;  // life wraps instead of ending
constexpr int kHidden = 16;   // not animated this frame

struct Warp
{
    Warp* next = nullptr;
    Warp* prev = nullptr;
    int flags = 0;
    float life = 0.0f;      // seconds left
    float iduration = 0.0f; // 1 / duration
    float radius = 0.0f;    // screen units (the screen is 1 x 1)
    float intensity = 0.0f; // stored; no animation reads it
    float freq = 0.0f;
    eScreenWarpTypes type = SCREEN_WARP_TYPE_INVALID;
    Math::Vector2 loc2 = {};                   // x right, y down, in [0, 1]
    const Math::Vector2* trackLoc2 = nullptr;  // followed position, or null
    void (*freeWarpCallback)(Warp&) = nullptr; // called when the warp is freed
    void* userData = nullptr;
};

// The grid of texture coordinates: entry (i, j), i along x, j along y.
extern Math::Vector2 UVMap[kGrid][kGrid];
extern float UVMapUOffset, UVMapVOffset, UVMapUScale, UVMapVScale;
// Some warp changed the grid this frame.
extern bool RenderThisFrame;

// The grid points a warp at (x, y) of radius r visits: i from iMin up to but
// not including iMax, j likewise. No number in x, y or r visits none.
void GetUVMapRange(int& iMin, int& iMax, int& jMin, int& jMax, float x, float y, float r);
// Every entry back at (offset + i / 15, offset + j / 15).
void ResetUVMap();

// The grid drawn as one triangle strip: vertex (i, j) is number 16 j + i;
// band j lists the pairs (i, j), (i, j + 1), i forwards in even bands and
// backwards in odd ones; in every band but the last the final pair's lower
// vertex is its neighbour one column back, which closes the band and carries
// the strip on through degenerate triangles.
void GridStripIndices(uint16_t out[kStripIndices]);

} // namespace ScreenWarp

class ScreenWarpManager : public System::Module
{
public:
    ScreenWarpManager();

    // Set up from the global effects entity (the post-processing set-up):
    // grid scales 1, the warp store, empty lists, the warble's random numbers
    // seeded.
    void InitializeScreenWarp(World::GlobalFXEntity* entity);
    // Leaves the manager as constructed (tests; program end).
    void Shutdown();

    // A new warp at the head of its type's list, or null when 128 live or the
    // type is not one of the six. A warp whose duration is 0 or less, too
    // short for its reciprocal, infinite or no number has no period: it is
    // refused when infinite and lives one update otherwise.
    ScreenWarp::Warp* Emit(const Math::Vector2& loc, float radius, float duration, eScreenWarpTypes type,
                           float intensity, float freq, int flags, void (*callback)(ScreenWarp::Warp&),
                           void* userData);
    // The callback runs with the warp, then it leaves its list and the store
    // takes it back. Null is ignored.
    void FreeWarp(ScreenWarp::Warp* warp);
    // Every warp back to the store, without callbacks (scene exit).
    void ClearAll();

    // The frame's animation of the grid (stage 0, once initialised).
    void Update(int stage) override;
    // Advances every warp by dt seconds and animates the grid.
    void Animate(float dt);

    // Draws the frame copy back through the grid (one quad when no warp moved
    // it); nothing before initialisation.
    void RenderScreenWarp(GXTexObj* frameCopy, TextureRenderTargetWii* target);

    bool Initialized() const { return mInitialized; }
    int LiveCount() const;
    ScreenWarp::Warp* ListHead(int type) const { return mTypeList[type]; }

    World::GlobalFXEntity* mScreenQuadEntity = nullptr;
    static int mCurrentFrame; // one grid buffer: always 0

private:
    ScreenWarp::Warp* AllocateWarp(eScreenWarpTypes type);

    bool mInitialized = false;
    ScreenWarp::Warp mStore[ScreenWarp::kMaxWarps];
    bool mUsed[ScreenWarp::kMaxWarps] = {};
    ScreenWarp::Warp* mTypeList[SCREEN_WARP_MAX_TYPE] = {};
};

extern ScreenWarpManager* gScreenWarpManager;

} // namespace Graphics
