// The hero's fluid hose while goo-filled: the fluid reserve (15 seconds of
// squirting) and the squirt's fields, which the fluid spray and burst actions
// read and set. The reserve is refilled by the goo machine and reported to the
// hero HUD.
#pragma once

#include "Core/x/xMath3.h"

#include <cstdint>

class xBase;
class zQXPlayer;

class zQXPlayerHoseMode
{
public:
    static constexpr float kFluidMax = 15.0f; // seconds of squirting

    // The hose of `hero`: not squirting, aimed straight ahead, no hit object.
    void Init(zQXPlayer* hero);
    // A full reserve; "Set Fluid Meter" 1.0 to the hero HUD.
    void SetFluidToMax();
    static float GetFluidMax() { return kFluidMax; }
    // One frame of the hose while the hero is goo-filled. The jet itself (its
    // start and stop, the reserve it drains, the aim, the curve and what it
    // hits) is not built: the hose never squirts and the reserve stays full.
    void Update(float dt);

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
    zQXPlayer* player = nullptr;
    xBase* hose = nullptr; // the jet's arc effect
    float currAng = 1.0f;  // radians
    xBase* hitObj = nullptr;
    float elapsedFluidContinue = 0.0f;
    int32_t lastAlphaScaleIdx = 64;
    float hoseRotationSpeed = 0.0f;
};
