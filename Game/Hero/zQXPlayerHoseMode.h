// The hero's fluid hose while goo-filled: the fluid reserve (15 seconds of
// squirting) drained by the squirt, the goo level stepped down as it falls,
// the aim by the stick, the jet laid out as a sagging cubic Bezier curve on
// 64 rows, what the jet hits (found by three rays along it), the cut of the
// jet at the hit and the fluid events and damage to what it hits. The fluid
// spray and burst actions read and set its fields. The reserve is refilled by
// the goo machine and reported to the hero HUD.
#pragma once

#include "Core/x/xMath3.h"
#include "Game/Hero/zQXPlayerHoseJet.h"

#include <cstdint>

class xBase;
class zQXHeroCommon;

class zQXPlayerHoseMode
{
public:
    static constexpr float kFluidMax = 15.0f;        // seconds of squirting
    static constexpr float kTransitionOut = 0.25f;   // seconds of the wind-down
    static constexpr int kRows = 64;                 // rows of the jet
    static constexpr int kCurveRows = 17;            // rows laid on the curve: 0 and 4k - 1
    static constexpr float kFluidDamage = 2.0f;      // hit points a second to NPC entities
    static constexpr float kFluidPeriod = 1.0f;      // seconds between "FluidDetected"

    // The hose of `hero`: not squirting, aimed straight ahead, no hit object;
    // the jet's arc effect and the spray spawner of the scene (either may be missing).
    void Init(zQXHeroCommon* hero);
    // Starts a squirt from the hero's place and facing; the reserve is left as it is.
    void InitializeSquirtValues();
    // A full reserve; "Set Fluid Meter" 1.0 to the hero HUD.
    void SetFluidToMax();
    static float GetFluidMax() { return kFluidMax; }
    // One frame of the hose while the hero is goo-filled: the squirt's start
    // and stop, the reserve and goo level, the aim, the jet's curve and what it
    // hits. Without the arc effect the rows are still laid out here and the
    // jet still drains and hits.
    void Update(float dt);
    // Rays a->b, b->c, c->d through the physics world; the first hit whose object
    // ProcessCollision accepts gives `hitPoint` and true.
    bool CheckForHit(const xVec3& a, const xVec3& b, const xVec3& c, const xVec3& d, xVec3& hitPoint);
    // Whether a hit object stops the jet (null never does), telling it and the
    // previous target that fluid arrives or stops.
    bool ProcessCollision(xBase* obj);

    // The jet's row `row` as last laid out (rows between the curve's rows lie
    // on the straight line between them).
    const xVec3& RowPos(int row) const { return rowPos[row]; }
    // Weight j of the Bernstein table's row k (t = k / 16).
    static float BernsteinWeight(int k, int j);

    bool isSquirting = false;
    bool shouldStopSquirting = false;
    float elapsed = 0.0f;                // seconds since the squirt started
    float fluidTimeLeft = 0.0f;          // seconds; full is kFluidMax
    float fluidTransitionOutTime = 0.0f; // seconds of the wind-down left
    float extraRatio = 0.0f;             // extra reach from aiming up, 0 to 1
    float blendY = 0.0f;                 // vertical aim, 0 to 1
    float blendX = 1.0f;                 // horizontal aim, 0.15 to 1.85; 1 straight ahead
    float blendVelY = 0.0f, blendVelX = 0.0f;
    float bezierCurveOffsetPoint1 = 0.0f, bezierCurveOffsetPoint2 = 0.0f, bezierCurveOffsetPoint3 = 0.0f;
    xMat3x3 initialMat{};
    zQXHeroCommon* player = nullptr; // either hero
    xBase* hose = nullptr;  // the jet's arc effect; null: none in the scene
    xBase* spray = nullptr; // the spray effect spawner at the hit point; null: none
    float currAng = 1.0f;   // radians
    xBase* hitObj = nullptr;
    float elapsedFluidContinue = 0.0f; // seconds until the next "FluidDetected"
    int32_t lastAlphaScaleIdx = kRows; // first hidden row (kRows: all visible)
    float hoseRotationSpeed = 0.0f;
    zQXPlayerHoseJet jet; // draws the jet while the scene has no arc effect

private:
    // Every row from `from` on shown (alpha 1) or hidden (alpha 0), on the arc when there is one.
    void SetRowsAlpha(int from, float alpha);
    // The curve's rows from the control points; the rows between lie on straight lines.
    void LayOut(const xVec3 (&p)[4]);

    xVec3 rowPos[kRows]{};
};
