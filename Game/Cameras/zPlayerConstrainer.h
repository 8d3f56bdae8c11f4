// Keeps the players in view when they share one screen: the point the cameras
// centre on, the test whether players leave a camera's view, the pull-back and
// turn of the two-player and spline cameras that keep every player inside it,
// and the planes added to a player's character proxy so that the player cannot
// walk out of it. Static state only. Distances are world units, angles radians.
#pragma once

#include "Core/x/xMath3.h"

#include <cstdint>

class xCam;
struct hkpSimplexSolverInput;

class zPlayerConstrainer
{
public:
    // What a bounds test found.
    struct OOBExtent
    {
        OOBExtent() { init(); }
        void init();
        // s = d.n - 0.65 (the player's radius): inside the plane by at least
        // that (false; with flags bit 0x2 the margin becomes |right.n| s) or
        // outside (true; margin 0).
        static bool CalcDepen(float& margin, const xMat4x3& m, const xVec3& d, const xVec3& n, uint32_t flags);

        uint32_t flags;    // kNear, kFar, kLeft, kRight
        float nearFarDist; // how far inside the near wall or beyond the far wall
        float sideDist;
        xVec3 position; // the position tested
        xVec3 depen;
        float magDepen;
        float leftXMargin; // how far inside each side plane, along the camera's right axis
        float rightXMargin;
    };

    enum : uint32_t
    {
        kNear = 0x1,  // nearer than the near wall
        kFar = 0x2,   // beyond the far wall
        kLeft = 0x4,  // outside the first side plane
        kRight = 0x8, // outside the second side plane
    };

    static constexpr int kMaxPlanes = 7; // planes one call adds at most
    static constexpr float kPlayerRadius = 0.65f;

    static void SetConstraintsNear(float nearWall) { sNearWall = nearWall; }
    static void SetConstraintsFar(float farWall) { sFarWall = farWall; }
    static void SetConstraints(float nearWall, float farWall)
    {
        sNearWall = nearWall;
        sFarWall = farWall;
    }
    static void SetTether(float ratio) { sTetherRatio = ratio; }
    static void GetDefaults(float& nearWall, float& farWall)
    {
        nearWall = 5.0f;
        farWall = 30.0f;
    }

    // The one active player's position (at its last good height); between two
    // or more, a point on the bisector of the widest pair seen from viewport
    // 0's camera; with none, the last centre of several players.
    static xVec3 GetPlayerCenter();
    // Tests each player of the camera's focus against the near and far walls
    // and the side planes of cam's collision matrix (its field of view less 4
    // degrees); the union of the flags.
    static uint32_t PlayersOOB(OOBExtent& ext, const xCam& cam, const xVec3& v, uint32_t flags);
    static uint32_t PositionOOB(OOBExtent& ext, const xMat4x3& m, float fov, const xVec3& v, const xVec3& position,
                                uint32_t flags);
    // Pulls the camera back along its horizontal forward axis so that every
    // active player lies between the near and the far wall.
    static void AdjustCameraPosition(xMat4x3& m);
    // Turns the camera so that every active player lies inside its view.
    static void AdjustCameraMatrix(xMat4x3& m);
    // Appends to the solver input, at priority 2, the planes (at most 7) that
    // keep player `player` inside viewport 0's view: the tether to the players'
    // centre, the sides, top and bottom of the view, the near and far walls.
    static void AddCharacterProxyConstrains(int player, hkpSimplexSolverInput& input);

    static float sNearWall;
    static float sFarWall;
    static float sTetherRatio;
    static xVec3 lastGoodPlayerCenter;
};
