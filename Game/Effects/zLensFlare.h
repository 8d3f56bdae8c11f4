// Lens flares: a placed light source (the sun, a bright lamp) whose visibility
// is measured every frame for every active split-screen viewport: in front of
// the camera, near enough by its falloff curve, and how much of a small ring of
// sample points around it is on the screen and not hidden behind level
// geometry. Ray casts are budgeted: at most about five a frame, the work
// rotating through the points from frame to frame; the others reuse their
// last results.
//
// Drawing: each shown flare lays its spots on the line from its screen point
// through the screen centre (spot i of n at the fraction i / (n - 1) of the way
// from the flare to its mirror point), each a square sized by its size curve
// (a fraction of the viewport's height) and turned by its rotation curve
// (turns), tinted white with the flare's alpha, drawn with the spot's immediate
// model in that viewport's user-interface view.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath2.h"
#include "Core/x/xMath3.h"

#include <cstdint>

namespace Sext {
struct LensFlareSpawnPt;
}

namespace GradientCurve {
class zGradientCurve;
}

namespace System {
class JsonWriter;
}

namespace World {
class ImmediatePrototypeEntity;
}

// What a lens flare asks of the viewports and the physics world: the game's
// split-screen viewports and the physics world by default; tests put their own.
class zLensFlareSight
{
public:
    virtual ~zLensFlareSight() = default;
    virtual bool Active(int viewport) = 0;
    virtual const xMat4x3& Camera(int viewport) = 0;
    // Screen x and y in [-1, 1]; false when the point is off the screen.
    virtual bool ToScreen(int viewport, const xVec3& point, xVec2& screen) = 0;
    // A ray from `from` to `to` meets nothing visible that blocks the sight.
    virtual bool Unblocked(const xVec3& from, const xVec3& to) = 0;
};

class zLensFlareSpawnPt : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 117;
    static constexpr int kViewports = 4;
    static constexpr int kRayCastBudget = 5;

    struct sPoint
    {
        xVec3 pos;
        bool lastRayCastValue[kViewports];
    };
    struct sSpot
    {
        World::ImmediatePrototypeEntity* ent;
        GradientCurve::zGradientCurve* sizeCurve;
        GradientCurve::zGradientCurve* rotCurve;
    };
    // What the draw step was handed last for one viewport this frame.
    struct sShown
    {
        bool shown;
        xVec2 screenPt;
        float alpha;
    };

    explicit zLensFlareSpawnPt(World::EntityHandleBase* handle) : xOGEntity(handle) {}
    ~zLensFlareSpawnPt() override;

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::LensFlareSpawnPt* asset);
    void Init(Sext::LensFlareSpawnPt* asset);
    // "Visible" and "Invisible" switch the point's computing on and off.
    int HandleEvent(uint32_t event);

    // Once a frame, after the cameras: the draw pass with the last results,
    // then the budgeted computation; then the shown flares are drawn.
    static void UpdateAll(float seconds);
    // The same over a list of points (UpdateAll's is the scene's, in order).
    static void UpdateList(zLensFlareSpawnPt* const* list, uint32_t n, float seconds);
    // Every active viewport, last first.
    void Update(float seconds, bool rayCast);
    // True when the flare shows in the viewport; alpha and screenPt updated.
    bool ComputeLensFlare(int viewport, bool rayCast);

    // The flare's curve parameter at a distance: (distance - falloffMin) /
    // (falloffMax - falloffMin) in [0, 1]; with both bounds equal, 0 below the
    // bound and 1 at or beyond it.
    static float FalloffParameter(float distance, float falloffMin, float falloffMax);

    // The base's state, then "lensFlare": alpha, screen point, visible and per
    // viewport whether it shows, where and with which alpha.
    void DumpState(System::JsonWriter& json) const override;

    // The sight in use (never null); null puts the game's back.
    static void SetSight(zLensFlareSight* sight);
    static zLensFlareSight& Sight();
    // Ray casts made this frame; where the next frame's computation starts.
    static int numLensFlareRayCasts;
    static uint32_t startIndex;

    Sext::LensFlareSpawnPt* asset = nullptr;
    sPoint* points = nullptr;
    uint32_t numPoints = 0;
    xVec2 screenPt = {};
    float alpha = 0.0f;
    bool visible = true;
    GradientCurve::zGradientCurve* alphaFalloffCurve = nullptr;
    sSpot* spots = nullptr;
    uint32_t numSpots = 0;
    sShown shownIn[kViewports] = {};

private:
    // The draw step: the viewport shows the flare at `at` with `a` this frame.
    void Show(int viewport, const xVec2& at, float a);
    void Draw() const;
};
