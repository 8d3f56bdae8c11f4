// Render records of the Sext schema: placed models, clips, curves and the render
// customizer settings.
#pragma once

#include "Schema/Sext/Vectors.h"
#include "Schema/World/ModelInstanceAsset.h"

namespace World {
class Entity;
class EntityHandleBase;
} // namespace World

namespace Sext {

// A placed model of the newer engine (type Basic3D).
struct Basic3D
{
    Matrix43POD transform;
    World::ModelInstanceAsset model;
    be<uint32_t> hackVisible; // not 0: shown in the primary scene at once
    be<uint8_t> pad[12];

    QX_FIELDS(transform, model, hackVisible, pad)
};
static_assert(sizeof(Basic3D) == 128);

// One part of a clip: 16 bytes the render code does not read, then a model.
struct ClipPart
{
    be<uint8_t> unread[16];
    World::ModelInstanceAsset model;

    QX_FIELDS(unread, model)
};
static_assert(sizeof(ClipPart) == 80);

// A clip (type Clip): its parts and its camera.
struct Clip
{
    Array32<ClipPart> parts;
    uid camera;

    QX_FIELDS(parts, camera)
};
static_assert(sizeof(Clip) == 16);

// The four coefficients c0 to c3 of one spline segment.
struct CurveSegment
{
    vec3 c[4];

    QX_FIELDS(c)
};
static_assert(sizeof(CurveSegment) == 48);

// A baked cubic spline (type Curve), one Coefficients element per segment.
struct Curve
{
    be<int32_t> ClosedCurve; // not 0: a loop
    vec3 LowBounds;
    vec3 HighBounds;
    Array32<CurveSegment> Coefficients;
    Array32<be<float>> SegmentLengths; // cumulative length at each segment's end
    Array32<be<float>> ParamValues;    // parameter at the segment joints

    QX_FIELDS(ClosedCurve, LowBounds, HighBounds, Coefficients, SegmentLengths, ParamValues)

    // The curve entity (World::CurveEntity).
    static World::Entity* Create(World::EntityHandleBase* handle, Curve* asset);
};
static_assert(sizeof(Curve) == 52);

// UV scrolling, rotating and scaling (type UVMovementSettings).
struct UVMovementSettings
{
    be<float> InitialDegree;
    be<float> DegreePerSec;
    UVPair InitialScale;
    UVPair ScalePerSec;
    UVPair InitialTranslate;
    UVPair TranslatePerSec;

    QX_FIELDS(InitialDegree, DegreePerSec, InitialScale, ScalePerSec, InitialTranslate, TranslatePerSec)
};
static_assert(sizeof(UVMovementSettings) == 40);

struct TextureFrame
{
    be<uint32_t> cell;        // 1-based, row-major over the rows x columns grid
    be<uint32_t> displayTime; // sixtieths of a second

    QX_FIELDS(cell, displayTime)
};
static_assert(sizeof(TextureFrame) == 8);

// Flip-book texture animation (type TextureAnimationSettings).
struct TextureAnimationSettings
{
    be<uint32_t> TextureRows;
    be<uint32_t> TextureColumns;
    be<float> TextureAnimationRateMultiplier;
    Array32<TextureFrame> TextureFrameTable;

    QX_FIELDS(TextureRows, TextureColumns, TextureAnimationRateMultiplier, TextureFrameTable)
};
static_assert(sizeof(TextureAnimationSettings) == 20);

// A movie played into a texture (type DTRMovieSettings).
struct DTRMovieSettings
{
    Pointer32<char> MovieName;
    be<uint32_t> FirstMip;
    be<uint32_t> LastMip;
    be<uint32_t> pad1;
    uid TargetTexture;
    be<bool> Alpha;
    be<bool> Preload;
    be<uint8_t> pad2[6];

    QX_FIELDS(MovieName, FirstMip, LastMip, pad1, TargetTexture, Alpha, Preload, pad2)
};
static_assert(sizeof(DTRMovieSettings) == 32);

// The front buffer copied into a texture (type DTRFrontBufferSettings).
struct DTRFrontBufferSettings
{
    uid TargetTexture;
    uid TargetObject;

    QX_FIELDS(TargetTexture, TargetObject)
};
static_assert(sizeof(DTRFrontBufferSettings) == 16);

} // namespace Sext
