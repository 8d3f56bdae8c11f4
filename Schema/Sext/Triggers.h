// Records of the triggers and volumes: shape triggers (players and entities),
// physics-phantom triggers and polygonal volumes.
#pragma once

#include "Schema/Sext/Base.h"
#include "Schema/Sext/Vectors.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>

namespace Sext {

// Placements shared by the trigger records: each a scaled box transform (three
// axes and a position) unless said otherwise.
namespace TriggerShapes {

struct AABB_Type
{
    Matrix43POD Transform;

    QX_FIELDS(Transform)
};

struct Box_Type
{
    Matrix43POD Transform;

    QX_FIELDS(Transform)
};

struct Capsule_Type
{
    Matrix43POD Transform;

    QX_FIELDS(Transform)
};

struct Circle_Type
{
    vec3 Center;
    be<float> Radius;

    QX_FIELDS(Center, Radius)
};

struct Cylinder_Type
{
    vec3 Center;
    be<float> Radius;
    be<float> Height;

    QX_FIELDS(Center, Radius, Height)
};

// The bounds of a polygon trigger: a polygonal volume.
struct Polygon_Type
{
    uid BoundsID;

    QX_FIELDS(BoundsID)
};

// A trigger without direction (no stored bytes of its own).
struct NoDir_Type
{
    QX_FIELDS()
};

// The one direction a directional trigger lets crossings through.
struct YesDir_Type
{
    Rotation3 Dir;

    QX_FIELDS(Dir)
};

} // namespace TriggerShapes

// The shape trigger: a box, sphere, cylinder, circle or polygon that players or
// entities enter and leave, optionally in one direction only.
struct TriggerOGBase
{
    QX_NESTED_ENUM(Subtype, uint8_t, Box = 0, Sphere = 1, Cylinder = 2, Circle = 3, Polygon = 4)

    struct Sphere_Type
    {
        vec3 Center;
        be<float> Radius;

        QX_FIELDS(Center, Radius)
    };

    static constexpr size_t kShapeBytes = 48;
    static constexpr size_t kDirectionBytes = 12;

    xBaseScene base;
    be<Subtype> subtype; // selects the shape
    be<bool> Targettable;
    LinkAsset EventLinksNew;
    be<uint8_t> pad[4];
    union
    {
        TriggerShapes::Box_Type Box;
        Sphere_Type Sphere;
        TriggerShapes::Cylinder_Type Cylinder;
        TriggerShapes::Circle_Type Circle;
        TriggerShapes::Polygon_Type Polygon;
    };
    union
    {
        TriggerShapes::NoDir_Type NoDir;
        TriggerShapes::YesDir_Type YesDir;
    };
    be<uint32_t> DirFlag; // 1: the trigger has a direction (YesDir)

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("subtype", subtype);
        v("Targettable", Targettable);
        v("EventLinksNew", EventLinksNew);
        v("pad", pad);
        switch (subtype.get())
        {
        case Subtype::Box: v.Variant("Box", Box, kShapeBytes); break;
        case Subtype::Sphere: v.Variant("Sphere", Sphere, kShapeBytes); break;
        case Subtype::Cylinder: v.Variant("Cylinder", Cylinder, kShapeBytes); break;
        case Subtype::Circle: v.Variant("Circle", Circle, kShapeBytes); break;
        case Subtype::Polygon: v.Variant("Polygon", Polygon, kShapeBytes); break;
        default: v.Unused(&Box, kShapeBytes); break;
        }
        v("DirFlag", DirFlag);
        if (DirFlag.get() == 1)
            v.Variant("YesDir", YesDir, kDirectionBytes);
        else
            v.Variant("NoDir", NoDir, kDirectionBytes);
    }
};
static_assert(offsetof(TriggerOGBase, EventLinksNew) == 20 && offsetof(TriggerOGBase, Box) == 32 &&
              offsetof(TriggerOGBase, YesDir) == 80 && offsetof(TriggerOGBase, DirFlag) == 92);

// A player trigger (type TriggerOG).
struct zTriggerAsset : TriggerOGBase
{
    QX_FIELDS_BASE(TriggerOGBase)
};

// A trigger that watches the objects it names (type TriggerEnt).
struct TriggerEntityAsset : TriggerOGBase
{
    Array32<uid> Entities;
    be<uint32_t> Threshold; // object count for the threshold events

    QX_FIELDS_BASE(TriggerOGBase, Entities, Threshold)
};
static_assert(sizeof(TriggerOGBase) == 96 && alignof(TriggerOGBase) == 8); // Entities at 96

// A trigger backed by a physics phantom (type TriggerPhantom): it tracks the
// bodies inside it and applies an action to them.
struct TriggerPhantomAsset
{
    QX_NESTED_ENUM(ShapeType, uint8_t, AABBox = 0, Box = 1, Sphere = 2, Capsule = 3)
    QX_NESTED_ENUM(ActionType, uint32_t, None = 0, VelocityTrigger = 1, VelocityPoint = 2, ImpulseTrigger = 3,
                   ImpulsePoint = 4, ForceTorqueTrigger = 5, ForceTorquePoint = 6)

    struct Sphere_Type
    {
        Matrix43POD Transform;

        QX_FIELDS(Transform)
    };

    // Action parameters; angles in degrees.
    struct NoneStruct
    {
        QX_FIELDS()
    };

    struct VelocityTriggerStruct
    {
        be<float> Magnitude;
        vec3 Direction;

        QX_FIELDS(Magnitude, Direction)
    };

    struct VelocityPointStruct
    {
        be<bool> Continuous;
        be<float> Magnitude;
        vec3 Offset;
        be<float> Yaw;
        be<float> Pitch;

        QX_FIELDS(Continuous, Magnitude, Offset, Yaw, Pitch)
    };

    struct ImpulseTriggerStruct
    {
        be<float> Magnitude;
        vec3 Direction;

        QX_FIELDS(Magnitude, Direction)
    };

    struct ImpulsePointStruct
    {
        be<float> Magnitude;
        vec3 Offset;
        be<float> Yaw;
        be<float> Pitch;

        QX_FIELDS(Magnitude, Offset, Yaw, Pitch)
    };

    struct ForceTorqueTriggerStruct
    {
        be<float> Magnitude;
        vec3 Direction;
        be<bool> FallOff;
        be<float> FallOffDist;

        QX_FIELDS(Magnitude, Direction, FallOff, FallOffDist)
    };

    struct ForceTorquePointStruct
    {
        be<float> Magnitude;
        vec3 Offset;
        be<float> Yaw;
        be<float> Pitch;
        be<bool> FallOff;
        be<float> FallOffDist;

        QX_FIELDS(Magnitude, Offset, Yaw, Pitch, FallOff, FallOffDist)
    };

    static constexpr size_t kShapeBytes = 48;
    static constexpr size_t kActionBytes = 32;

    xBaseScene base;
    LinkAsset EventLinksNew;
    be<ShapeType> Type; // selects the shape
    be<uint8_t> pad[7];
    union
    {
        TriggerShapes::AABB_Type AABBox;
        TriggerShapes::Box_Type Box;
        Sphere_Type Sphere;
        TriggerShapes::Capsule_Type Capsule;
    };
    be<uint32_t> Threshold; // body count for the threshold events
    be<float> DotDamageAmount;
    be<float> DotDamageFreq; // seconds between ticks
    be<bool> DotDrownThePlayer;
    be<float> VelocityDampeningDelay;
    Array32<uid> EntitiesInclude; // empty: every object
    Array32<uid> EntitiesExclude;
    be<float> WeightThreshold;
    be<bool> Targettable;
    be<uint8_t> Pad00;
    be<uint8_t> Pad01;
    be<uint8_t> Pad02;
    be<ActionType> Action; // selects the action parameters
    union
    {
        NoneStruct None;
        VelocityTriggerStruct VelocityTrigger;
        VelocityPointStruct VelocityPoint;
        ImpulseTriggerStruct ImpulseTrigger;
        ImpulsePointStruct ImpulsePoint;
        ForceTorqueTriggerStruct ForceTorqueTrigger;
        ForceTorquePointStruct ForceTorquePoint;
    };

    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("EventLinksNew", EventLinksNew);
        v("Type", Type);
        v("pad", pad);
        switch (Type.get())
        {
        case ShapeType::AABBox: v.Variant("AABBox", AABBox, kShapeBytes); break;
        case ShapeType::Box: v.Variant("Box", Box, kShapeBytes); break;
        case ShapeType::Sphere: v.Variant("Sphere", Sphere, kShapeBytes); break;
        case ShapeType::Capsule: v.Variant("Capsule", Capsule, kShapeBytes); break;
        default: v.Unused(&Box, kShapeBytes); break;
        }
        v("Threshold", Threshold);
        v("DotDamageAmount", DotDamageAmount);
        v("DotDamageFreq", DotDamageFreq);
        v("DotDrownThePlayer", DotDrownThePlayer);
        v("VelocityDampeningDelay", VelocityDampeningDelay);
        v("EntitiesInclude", EntitiesInclude);
        v("EntitiesExclude", EntitiesExclude);
        v("WeightThreshold", WeightThreshold);
        v("Targettable", Targettable);
        v("Pad00", Pad00);
        v("Pad01", Pad01);
        v("Pad02", Pad02);
        v("Action", Action);
        switch (Action.get())
        {
        case ActionType::None: v.Variant("None", None, kActionBytes); break;
        case ActionType::VelocityTrigger: v.Variant("VelocityTrigger", VelocityTrigger, kActionBytes); break;
        case ActionType::VelocityPoint: v.Variant("VelocityPoint", VelocityPoint, kActionBytes); break;
        case ActionType::ImpulseTrigger: v.Variant("ImpulseTrigger", ImpulseTrigger, kActionBytes); break;
        case ActionType::ImpulsePoint: v.Variant("ImpulsePoint", ImpulsePoint, kActionBytes); break;
        case ActionType::ForceTorqueTrigger: v.Variant("ForceTorqueTrigger", ForceTorqueTrigger, kActionBytes); break;
        case ActionType::ForceTorquePoint: v.Variant("ForceTorquePoint", ForceTorquePoint, kActionBytes); break;
        default: v.Unused(&ForceTorquePoint, kActionBytes); break;
        }
    }
};
static_assert(offsetof(TriggerPhantomAsset, Box) == 32 && offsetof(TriggerPhantomAsset, Threshold) == 80 &&
              offsetof(TriggerPhantomAsset, VelocityDampeningDelay) == 96 &&
              offsetof(TriggerPhantomAsset, Action) == 124 && offsetof(TriggerPhantomAsset, VelocityPoint) == 128);
static_assert(sizeof(TriggerPhantomAsset::VelocityPointStruct) == 28 &&
              sizeof(TriggerPhantomAsset::ImpulsePointStruct) == 24 &&
              sizeof(TriggerPhantomAsset::ForceTorqueTriggerStruct) == 24 &&
              sizeof(TriggerPhantomAsset::ForceTorquePointStruct) == 32);

// A prism over a polygon (type PolygonalVolume).
struct zPolygonalVolumeAsset
{
    struct PVBounds
    {
        Array32<vec3> Points; // the corners, in order around the polygon

        QX_FIELDS(Points)
    };

    xBaseScene base;
    PVBounds Bounds;
    be<float> Height;

    QX_FIELDS(base, Bounds, Height)
};

} // namespace Sext
