// Records of the scene-control objects: portals, checkpoints, the scene
// parameters, move points and directions, the environment, fog, screen warps and
// effect cylinders.
#pragma once

#include "Schema/Sext/Base.h"
#include "Schema/Sext/Events.h"
#include "Schema/Sext/Vectors.h"

#include <cstddef>

namespace Sext {

// A way to another scene (type Portal).
struct xPortalAsset
{
    xBaseScene base;
    uid cameraID;             // the camera the next scene starts with
    Pointer32<char> sceneID;  // the destination scene's path
    // The 4-byte sceneID ends at offset 28, but a uid is aligned to 8, so four padding bytes come
    // first and this field sits at 32.
    uid loadingScreenID;
    uid secondaryLoadingScreenID;
    Array32<uid> directionID; // start directions for the next scene
    LinkAsset EventLinksNew;

    // This list is separate from the declarations, so a member added to the struct must be added
    // here too for visitors to be handed it. Alignment gaps are not listed.
    QX_FIELDS(base, cameraID, sceneID, loadingScreenID, secondaryLoadingScreenID, directionID, EventLinksNew)
};
// The second offset proves the gap before loadingScreenID: two uids from 32 end at 48. Packed
// without the gap, the array would start at 44.
static_assert(offsetof(xPortalAsset, sceneID) == 24 && offsetof(xPortalAsset, directionID) == 48);

// A respawn checkpoint (type Checkpoint).
struct zCheckpointAsset
{
    xBaseScene base;
    be<uint32_t> type; // 1: mission start
    be<int32_t> index; // order along the level
    uid triggerID;
    uid scriptID;
    Array32<uid> Positions; // one start position (a direction) per player
    uid HousePosition;
    uid house;
    be<bool> houseTie;
    // houseTie takes one byte at 64 and the uid needs a multiple of 8, so seven bytes of padding
    // put this field at 72.
    uid houseTieOffPoint;
    be<bool> savePoint;
    // The links start at 84, after savePoint at 80 and three padding bytes. They end at 92, and
    // the 8-byte alignment rounds the record up to its registered 96.
    LinkAsset EventLinksNew;

    QX_FIELDS(base, type, index, triggerID, scriptID, Positions, HousePosition, house, houseTie, houseTieOffPoint,
              savePoint, EventLinksNew)
};
// Both offsets checked here come just after a lone bool, where the position depends on padding
// rather than on the sizes of the fields.
static_assert(offsetof(zCheckpointAsset, houseTieOffPoint) == 72 && offsetof(zCheckpointAsset, EventLinksNew) == 84);

// The scene's parameters (type Scene; no object header). Memory budgets in bytes.
struct Scene
{
    Array32<be<uint8_t>> ExtraIdle03; // elements not read by the program
    // Declared as a plain integer, unlike the Array32 before it, so a visitor is handed a number
    // here and not a reference to follow.
    be<uint32_t> ExtraIdle03Ptr;
    Array32<be<uint8_t>> ExtraIdle04;
    be<uint32_t> ExtraIdle04Ptr;
    // Four one-byte fields fill offsets 24 to 27, which leaves DefaultMusic aligned at 28.
    // Removing or widening one of them moves what follows.
    be<uint8_t> MaxBombs;
    be<uint8_t> ExtraIdleDelay; // seconds
    // Signed, unlike its neighbours: the range is -128 to 127, so a stored byte of 0xFF reads as
    // -1 and not 255.
    be<int8_t> NumCheckPoints;
    be<uint8_t> pad0;
    be<uint32_t> DefaultMusic;
    be<uint32_t> flags;
    be<float> WaterTileWidth;
    be<float> LODFadeDistance;
    be<float> DefaultParticleCullDistance;
    be<float> WaterTileOffsetX;
    be<float> WaterTileOffsetZ;
    be<float> GrassDistFade;
    be<float> GrassDistCull;
    be<uint32_t> Piggybank;
    be<uint32_t> MaxVertCount;
    // Three platform blocks of seven floats start here, each in the same order and 28 bytes long:
    // PS3 at 72, WII at 100 and XBOX at 128. A float holds every whole number only up to
    // 16,777,216, so larger byte counts may be rounded.
    be<float> MaxPS3GlobalMemory;
    be<float> MaxPS3AnimationMemory;
    be<float> MaxPS3ModelMemory;
    be<float> MaxPS3TextureMemory;
    be<float> MaxPS3CollMeshMemory;
    be<float> MaxPS3UIWidgetMemory;
    be<float> MaxPS3OtherMemory;
    be<float> MaxWIIGlobalMemory;
    be<float> MaxWIIAnimationMemory;
    be<float> MaxWIIModelMemory;
    be<float> MaxWIITextureMemory;
    be<float> MaxWIICollMeshMemory;
    be<float> MaxWIIUIWidgetMemory;
    be<float> MaxWIIOtherMemory;
    be<float> MaxXBOXGlobalMemory;
    be<float> MaxXBOXAnimationMemory;
    be<float> MaxXBOXModelMemory;
    be<float> MaxXBOXTextureMemory;
    be<float> MaxXBOXCollMeshMemory;
    be<float> MaxXBOXUIWidgetMemory;
    be<float> MaxXBOXOtherMemory;
    be<bool> HDREnable;
    be<float> HDRThreshold;
    be<float> HDRBloomScale;
    be<float> HDRBloomSize;
    be<float> HDRBloomBrightness;
    be<float> HDRStarScale;
    be<float> HDRBlurScale;
    uid pauseMenu;
    uid endLevelMenu;
    LinkAsset EventLinksNew;

    QX_FIELDS(ExtraIdle03, ExtraIdle03Ptr, ExtraIdle04, ExtraIdle04Ptr, MaxBombs, ExtraIdleDelay, NumCheckPoints, pad0,
              DefaultMusic, flags, WaterTileWidth, LODFadeDistance, DefaultParticleCullDistance, WaterTileOffsetX,
              WaterTileOffsetZ, GrassDistFade, GrassDistCull, Piggybank, MaxVertCount, MaxPS3GlobalMemory,
              MaxPS3AnimationMemory, MaxPS3ModelMemory, MaxPS3TextureMemory, MaxPS3CollMeshMemory,
              MaxPS3UIWidgetMemory, MaxPS3OtherMemory, MaxWIIGlobalMemory, MaxWIIAnimationMemory, MaxWIIModelMemory,
              MaxWIITextureMemory, MaxWIICollMeshMemory, MaxWIIUIWidgetMemory, MaxWIIOtherMemory,
              MaxXBOXGlobalMemory, MaxXBOXAnimationMemory, MaxXBOXModelMemory, MaxXBOXTextureMemory,
              MaxXBOXCollMeshMemory, MaxXBOXUIWidgetMemory, MaxXBOXOtherMemory, HDREnable, HDRThreshold,
              HDRBloomScale, HDRBloomSize, HDRBloomBrightness, HDRStarScale, HDRBlurScale, pauseMenu, endLevelMenu,
              EventLinksNew)
};
// The offsets bracket the stretches most easily shifted: 24 ends the idle arrays, 156 is 72 plus
// three 28-byte budget blocks, 160 shows the padding after the bool, and 184 and 200 fix the uids
// and the links.
static_assert(offsetof(Scene, MaxBombs) == 24 && offsetof(Scene, HDREnable) == 156 &&
              offsetof(Scene, HDRThreshold) == 160 && offsetof(Scene, pauseMenu) == 184 &&
              offsetof(Scene, EventLinksNew) == 200);

// A point of a move-point network (type MovePoint).
struct xMovePointAsset
{
    static World::Entity* Create(World::EntityHandleBase* handle, xMovePointAsset* record);

    // The speed settings; `type` 0 means none. The first byte of both variants is
    // the union's selector, which the record lists once, before the variant.
    struct NoSpeed
    {
        be<uint8_t> type;

        // Empty because xMovePointAsset::VisitFields visits the selector itself; listing it here
        // would visit the same byte twice.
        QX_FIELDS()
    };

    struct Speed
    {
        // Must stay first and keep the same type as NoSpeed::type, since the selector is read
        // through ns whichever variant is stored. Three padding bytes follow, so SpeedStart is at
        // offset 4.
        be<uint8_t> type;
        be<float> SpeedStart;
        be<float> Acceleration;
        be<float> SpeedLimit;
        be<float> Deceleration;
        be<float> SpeedEnd;

        QX_FIELDS(SpeedStart, Acceleration, SpeedLimit, Deceleration, SpeedEnd)
    };

    // Size of the larger variant: the selector padded to 4 bytes, plus five 4-byte floats. NoSpeed
    // is a single byte, but its branch passes this size too, so both describe the whole union.
    static constexpr size_t kSpeedBytes = 24;

    xBaseScene base;
    vec3 Pos;
    be<uint16_t> Weight; // chance of being chosen among siblings
    be<uint16_t> flags;  // 0x01 starts on; 0x02 Bezier control point
    be<float> delay;     // seconds to wait on arrival
    be<float> PathVariance;
    union
    {
        NoSpeed ns;
        Speed sp;
    };
    // Points name each other by uid, so the network may contain loops, such as A leading to B and
    // B back to A.
    Array32<uid> Connections; // the next points
    LinkAsset EventLinksNew;

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("Pos", Pos);
        v("Weight", Weight);
        v("flags", flags);
        v("delay", delay);
        v("PathVariance", PathVariance);
        // Visited before the branch below, which depends on its value, and taken through ns
        // because the byte lies at offset 0 in both variants.
        v("type", ns.type);
        // Only 0 selects NoSpeed; any other value, 1 or 200 alike, is visited as Speed.
        if (ns.type.get() == 0)
            v.Variant("ns", ns, kSpeedBytes);
        else
            v.Variant("sp", sp, kSpeedBytes);
        // The fields after the union resume at offset 64, which is 40 plus kSpeedBytes, for either
        // variant.
        v("Connections", Connections);
        v("EventLinksNew", EventLinksNew);
    }
};
// Ties kSpeedBytes to the real layout: the union starts at 40 and its 24 bytes end where
// Connections begins. If Speed grows, the constant and these numbers must change together.
static_assert(sizeof(xMovePointAsset::Speed) == 24 && offsetof(xMovePointAsset, sp) == 40 &&
              offsetof(xMovePointAsset, Connections) == 64);

// A location with a facing (type Direction).
struct zDirectionAsset
{
    static World::Entity* Create(World::EntityHandleBase* handle, zDirectionAsset* asset);

    xBaseScene base;
    vec3 location;
    Rotation3 direction;
    LinkAsset EventLinksNew;

    // The position takes offsets 16 to 27 and the rotation 28 to 39, so the links fill 40 to 47
    // and end exactly at the registered 48 bytes.
    QX_FIELDS(base, location, direction, EventLinksNew)
};

// The level environment (type Env).
struct xEnvAsset
{
    xBaseScene base;
    uid bspAssetID;
    uid StartCamera;
    be<uint32_t> Climate;
    be<float> ClimateStrengthMin;
    be<float> ClimateStrengthMax;
    be<uint32_t> flags;
    uid bspCollisionAssetID;
    uid bspFXAssetID;
    uid bspCameraAssetID;
    uid bspMapperID;
    uid bspMapperCollisionID;
    uid bspMapperFXID;
    // This float at 96 and the two 12-byte vectors after it run without gaps up to dofEnabled at
    // 124.
    be<float> AdditionalLOLDHeight;
    vec3 MinBounds;
    vec3 MaxBounds;
    be<bool> dofEnabled;
    be<float> dofBlur;
    be<float> dofNearFocusPoint;
    be<float> dofNearFocusFalloff;
    be<float> dofFarFocusPoint;
    be<float> dofFarFocusFalloff;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, bspAssetID, StartCamera, Climate, ClimateStrengthMin, ClimateStrengthMax, flags,
              bspCollisionAssetID, bspFXAssetID, bspCameraAssetID, bspMapperID, bspMapperCollisionID, bspMapperFXID,
              AdditionalLOLDHeight, MinBounds, MaxBounds, dofEnabled, dofBlur, dofNearFocusPoint, dofNearFocusFalloff,
              dofFarFocusPoint, dofFarFocusFalloff, EventLinksNew)
};
// The bool at 124 is padded to 4 bytes and followed by five floats from 128, giving 148 for the
// links. They end at 156, and alignment brings the record to 160.
static_assert(offsetof(xEnvAsset, dofEnabled) == 124 && offsetof(xEnvAsset, EventLinksNew) == 148);

// Distance and height fog (type Fog).
struct zFogAsset
{
    xBaseScene base;
    be<uint32_t> color;
    be<float> start;
    be<float> end;
    be<FogInterpolationMode> mode;
    be<float> heightStart;
    be<float> heightEnd;
    be<FogInterpolationMode> heightMode;
    // The links end at offset 52; the registered size of 56 includes four bytes of tail padding.
    LinkAsset EventLinksNew;

    QX_FIELDS(base, color, start, end, mode, heightStart, heightEnd, heightMode, EventLinksNew)
};

// A placed screen warp (type ScreenWarp).
struct ScreenWarp
{
    xBaseScene base;
    be<uint16_t> type;
    be<bool> infinite;
    // Fills byte 19, after the 2-byte type and the 1-byte infinite, so location starts at 20.
    // Being a declared member, it is visited like the others.
    be<bool> pad;
    vec3 location;
    be<float> radius;
    be<float> cullDistance;
    be<float> intensity;
    be<float> frequency;
    be<float> duration; // seconds
    uid attachTo;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, type, infinite, pad, location, radius, cullDistance, intensity, frequency, duration, attachTo,
              EventLinksNew)
};
// duration ends at 52, so this offset confirms the four padding bytes that align the uid.
static_assert(offsetof(ScreenWarp, attachTo) == 56);

// An animated cylinder of models (type CylinderAsset).
struct CylinderAsset
{
    // Texture scroll per second.
    using _uvAnim = UVPair;

    xBaseScene base;
    be<uint32_t> rows;
    be<uint32_t> cols;
    be<float> radiusX;
    be<float> radiusY;
    be<float> yStretch;
    be<float> dradius;
    be<uint32_t> frequency;
    // Seven 4-byte fields from 16 end at 44, so four padding bytes precede this uid at 48.
    uid modelUID;
    FloatColorRGBA colorPt1;
    FloatColorRGBA colorPt2;
    be<float> flicker;
    be<float> scale;
    be<float> scaleVariation;
    be<float> variationWeighting;
    be<float> timerIdle;
    be<float> timerIdleVariation;
    be<int32_t> lockFront;
    be<int32_t> lockBack;
    be<int32_t> reference;
    be<uint32_t> flags;
    _uvAnim uvAnim;
    be<int32_t> MotionRate;
    be<bool> OuterOnly;
    be<bool> Smoothing;

    QX_FIELDS(base, rows, cols, radiusX, radiusY, yStretch, dradius, frequency, modelUID, colorPt1, colorPt2, flicker,
              scale, scaleVariation, variationWeighting, timerIdle, timerIdleVariation, lockFront, lockBack, reference,
              flags, uvAnim, MotionRate, OuterOnly, Smoothing)
};
// The first two offsets check the uid's padding and the run of colours and numbers after it. The
// last shows the two bools packed at 140 and 141, with two bytes of tail padding up to the
// registered 144.
static_assert(offsetof(CylinderAsset, modelUID) == 48 && offsetof(CylinderAsset, uvAnim) == 128 &&
              offsetof(CylinderAsset, Smoothing) == 141);

} // namespace Sext
