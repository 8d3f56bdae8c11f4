// Records of effects, lights and rumble: decals, gradient curves, lens flares,
// electric points and arcs, the particle and object effect systems with their
// emitter volumes, effect spawns and instances, screen warps, ribbons, rumble
// effects and emitters, screen fades, shrapnel, lights and light effects.
#pragma once

#include "Schema/Sext/AnyType.h"
#include "Schema/Sext/Base.h"
#include "Schema/Sext/Physics.h"
#include "Schema/Sext/Sound.h"
#include "Schema/Sext/Vectors.h"
#include "Schema/World/ModelInstanceAsset.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>

namespace Sext {

// A value over a particle's or object's life: a curve scaled between two values.
struct CurveWithMinMax
{
    uid Curve; // its GradientCurve
    be<float> Min;
    be<float> Max;

    QX_FIELDS(Curve, Min, Max)
};
static_assert(sizeof(CurveWithMinMax) == 16);

// Starts like CurveWithMinMax and adds a Variance. The 20 bytes of data are filled up to 24, so
// that where several follow each other each Curve uid keeps to a multiple of 8: in the object
// systems' RotationData they start at 8, 32 and 56.
struct CurveWithMinMaxPlusVar
{
    uid Curve;
    be<float> Min;
    be<float> Max;
    be<float> Variance;
    be<uint32_t> pad;

    QX_FIELDS(Curve, Min, Max, Variance, pad)
};
static_assert(sizeof(CurveWithMinMaxPlusVar) == 24);

// The colour form of CurveWithMinMax: a single curve serves all three channels, with an RGB colour
// for each bound. 8 + 12 + 12 gives 32 bytes without filler.
struct ColorCurveWithMinMax
{
    uid Curve;
    FloatColorRGB Min;
    FloatColorRGB Max;

    QX_FIELDS(Curve, Min, Max)
};
static_assert(sizeof(ColorCurveWithMinMax) == 32);

struct ColorCurveWithMinMax1Max2
{
    uid Curve;
    FloatColorRGB Min;
    FloatColorRGB Max;
    FloatColorRGB Max2;
    // The uid and three colours come to 8 + 3 * 12 = 44 bytes; this rounds them up to 48.
    be<uint32_t> pad;

    QX_FIELDS(Curve, Min, Max, Max2, pad)
};
static_assert(sizeof(ColorCurveWithMinMax1Max2) == 48);

// Shared by the emit data of particle and object systems, so a field added here moves what follows
// it in both, such as the particles' Velocity, asserted at 76.
struct LifetimeData
{
    be<float> Base;
    be<float> Variance;

    QX_FIELDS(Base, Variance)
};

// Embedded in EmitterParameters, FXSpawn and FXInstance, so its 8 bytes count in the offsets of
// all three. FXScreenWarp has a cullDistance of its own and no priority.
struct CullingData
{
    be<float> cullDistance;
    be<int32_t> cullPriority;

    QX_FIELDS(cullDistance, cullPriority)
};

// Shared by FXSpawn and FXInstance. The script events of a spawn carry a chance of their own,
// apart from the one here.
struct FXTiming
{
    be<float> playTime;
    be<float> cycleTime;
    be<bool> loop;
    be<uint8_t> pad[3];
    be<float> chance;

    QX_FIELDS(playTime, cycleTime, loop, pad, chance)
};
static_assert(sizeof(FXTiming) == 16);

// What an effect follows: an entity (and a bone of it) with an offset.
struct FXAttachEntity
{
    uid entity;
    be<float> velScale;
    be<int16_t> bone;
    be<uint16_t> pad;
    vec3 Offset;
    Rotation3 Rotation;
    be<bool> volumeScale;
    // Seven bytes, not three: volumeScale is at 40 and the struct has to end at 48.
    be<uint8_t> pad2[7];

    QX_FIELDS(entity, velScale, bone, pad, Offset, Rotation, volumeScale, pad2)
};
static_assert(sizeof(FXAttachEntity) == 48);

// Where an effect system emits from: culling, the emitter volume by its type,
// and whether only its edge emits. Particle and object systems share it.
struct EmitterParameters
{
    // The stored number picks the union member in volumeUnion below. END_VolumeTypeENUM is the
    // count of the volumes and not a volume itself, so a record holding 7 goes to the default
    // branch there.
    QX_NESTED_ENUM(VolumeType, int32_t, Point = 0, Sphere = 1, Circle = 2, Line = 3, Model = 4, Box = 5,
                   CurveUID = 6, END_VolumeTypeENUM = 7)

    struct PointVolume
    {
        QX_FIELDS()
    };
    struct SphereVolume
    {
        be<float> radius;

        QX_FIELDS(radius)
    };
    struct CircleVolume
    {
        be<float> xRadius;
        be<float> yRadius;
        be<float> arc_length;
        be<float> height;

        QX_FIELDS(xRadius, yRadius, arc_length, height)
    };
    // The three pads complete the word that cylindrical opens, so xRadius is at 4, while in
    // CircleVolume it is at 0. Both structs take 16 bytes, but neither can be read in the other's
    // place.
    struct LineVolume
    {
        be<bool> cylindrical;
        be<uint8_t> pad1;
        be<uint8_t> pad2;
        be<uint8_t> pad3;
        be<float> xRadius;
        be<float> yRadius;
        be<float> length;

        QX_FIELDS(cylindrical, pad1, pad2, pad3, xRadius, yRadius, length)
    };
    struct BoxVolume
    {
        vec3 dimensions;

        QX_FIELDS(dimensions)
    };
    struct CurveVolume
    {
        uid curve;

        QX_FIELDS(curve)
    };

    // The emitter's volume: its model variant holds a model instance (at 32).
    struct volumeUnion
    {
        // Size of the union, set by its largest member, _Model: 16 bytes of type and pad plus
        // these 80 make the asserted 96. The visits of the smaller volumes pass it on to account
        // for the bytes behind them, so a larger volume means changing this number and the assert
        // together.
        static constexpr size_t kVolumeBytes = 80;

        be<VolumeType> type; // selects the volume
        be<uint32_t> pad[3];
        union
        {
            PointVolume _Point;
            SphereVolume _Sphere;
            CircleVolume _Circle;
            LineVolume _Line;
            ModelVolume _Model;
            BoxVolume _Box;
            CurveVolume _CurveUID;
        } u;

        // Written by hand because the field to visit depends on type, which a fixed QX_FIELDS list
        // cannot express. type is visited ahead of the switch: a visitor that fills the record in
        // must have set it before type.get() is asked for.
        template <class V>
        void VisitFields(V& v)
        {
            v("type", type);
            v("pad", pad);
            switch (type.get())
            {
            case VolumeType::Point: v.Variant("_Point", u._Point, kVolumeBytes); break;
            case VolumeType::Sphere: v.Variant("_Sphere", u._Sphere, kVolumeBytes); break;
            case VolumeType::Circle: v.Variant("_Circle", u._Circle, kVolumeBytes); break;
            case VolumeType::Line: v.Variant("_Line", u._Line, kVolumeBytes); break;
            // Visited as a plain field, without kVolumeBytes, because the model volume fills the
            // union and leaves no tail.
            case VolumeType::Model: v("_Model", u._Model); break;
            // With type 5 the box uses a vec3, 12 bytes, and the other 80 - 12 = 68 bytes of the
            // slot belong to no field.
            case VolumeType::Box: v.Variant("_Box", u._Box, kVolumeBytes); break;
            case VolumeType::CurveUID: v.Variant("_CurveUID", u._CurveUID, kVolumeBytes); break;
            // Reached with END_VolumeTypeENUM or a number outside the enum, since type is whatever
            // the record holds. The whole union goes to Unused, so its 80 bytes are still
            // accounted for.
            default: v.Unused(&u, kVolumeBytes); break;
            }
        }
    };
    static_assert(sizeof(volumeUnion) == 96);

    CullingData Culling;
    // Fills bytes 8 to 16, so that volume_data starts at 16 as asserted below.
    be<uint32_t> pad[2];
    volumeUnion volume_data;
    be<bool> EdgeVolume;
    // EdgeVolume is at 112, and these 15 bytes round the struct up to 128. It is the last part of
    // both system records, so their sizes, 496 and 560, depend on it.
    be<uint8_t> pad2[15];

    QX_FIELDS(Culling, pad, volume_data, EdgeVolume, pad2)
};
static_assert(sizeof(EmitterParameters) == 128 && offsetof(EmitterParameters, volume_data) == 16);

// What a particle system emits and how its particles move, look and change.
struct ParticleData
{
    // In each of these enums the END_ entry is the number of real values. DirectionType and
    // TextureDataType select union members further down; the two rotation enums have no influence
    // on the layout.
    QX_NESTED_ENUM(RotationType, int32_t, RANDOM_INITIAL = 0, NO_INITIAL_CHANGE = 1, ALONG_INITIAL_TANGENT = 2,
                   END_RotationTypeENUM = 3)
    QX_NESTED_ENUM(DirectionType, int32_t, ALONG_AXIS = 0, AWAY_AXIS = 1, AROUND_AXIS = 2, END_DirectionTypeENUM = 3)
    QX_NESTED_ENUM(TextureDataType, int32_t, FullTexture = 0, NoAnimation = 1, UseCells = 2, UseCoordList = 3,
                   END_TextureDataTypeENUM = 4)
    QX_NESTED_ENUM(RotationUpdateType, int32_t, None = 0, ByValue = 1, ByAcceleration = 2, AlongTangent = 3,
                   END_RotationUpdateTypeENUM = 4)

    struct NoneStruct
    {
        // Stands for the union choices that carry no data, such as AWAY_AXIS or FullTexture. C++
        // gives an empty struct a sizeof of at least 1, which says nothing of the 8 bytes stored,
        // so its visits pass the size of the slot.
        QX_FIELDS()
    };

    struct EmitData
    {
        struct AxisData
        {
            vec3 Direction;
            be<bool> WorldSpace;
            be<uint8_t> pad[3];

            QX_FIELDS(Direction, WorldSpace, pad)
        };
        struct AlongAxisData
        {
            be<float> velHAngle;
            be<float> velWAngle;

            QX_FIELDS(velHAngle, velWAngle)
        };
        struct VelocityData
        {
            be<float> Magnitude;
            be<float> Variance;

            QX_FIELDS(Magnitude, Variance)
        };

        // Size of the direction union, that of AlongAxisData, its one member with fields. DirType
        // is at 64, so the union runs from 68 to 76, where Velocity starts.
        static constexpr size_t kDirBytes = 8;

        be<bool> Burst;
        be<uint8_t> pad[7];
        CurveWithMinMax EmitRate;
        be<float> EmissionLifetime;
        LifetimeData Lifetime;
        be<float> CameraOffsetZ;
        be<bool> CameraProximityFade;
        // Named after its byte offset in this struct, as pad84 is below; moving the fields ahead
        // of it makes the name stale.
        be<uint8_t> pad41[3];
        be<RotationType> Rotation;
        AxisData Axis;
        be<DirectionType> DirType; // selects the direction data
        union
        {
            AlongAxisData ALONG_AXIS;
            NoneStruct AWAY_AXIS;
            NoneStruct AROUND_AXIS;
        };
        VelocityData Velocity;
        be<uint32_t> pad84;

        // Follows the storage order and picks the union member once DirType has been visited.
        // There is no QX_FIELDS line here, so a new field has to be added to this list by hand or
        // it is not visited.
        template <class V>
        void VisitFields(V& v)
        {
            v("Burst", Burst);
            v("pad", pad);
            v("EmitRate", EmitRate);
            v("EmissionLifetime", EmissionLifetime);
            v("Lifetime", Lifetime);
            v("CameraOffsetZ", CameraOffsetZ);
            v("CameraProximityFade", CameraProximityFade);
            v("pad41", pad41);
            v("Rotation", Rotation);
            v("Axis", Axis);
            v("DirType", DirType);
            switch (DirType.get())
            {
            // AlongAxisData is as large as the slot, so it takes the plain call; the two empty
            // choices below pass kDirBytes for the 8 bytes they do not describe.
            case DirectionType::ALONG_AXIS: v("ALONG_AXIS", ALONG_AXIS); break;
            case DirectionType::AWAY_AXIS: v.Variant("AWAY_AXIS", AWAY_AXIS, kDirBytes); break;
            case DirectionType::AROUND_AXIS: v.Variant("AROUND_AXIS", AROUND_AXIS, kDirBytes); break;
            // DirType 3, the END_ entry, or a number beyond the enum ends here. ALONG_AXIS only
            // lends its address as the start of the union.
            default: v.Unused(&ALONG_AXIS, kDirBytes); break;
            }
            v("Velocity", Velocity);
            v("pad84", pad84);
        }
    };
    // Axis lies ahead of the union and Velocity behind it, so a direction member that outgrows its
    // 8 bytes stops the build here.
    static_assert(sizeof(EmitData) == 88 && offsetof(EmitData, Axis) == 48 && offsetof(EmitData, Velocity) == 76);

    struct AnimationData
    {
        struct FrameData
        {
            uid VisualEffect;
            uid OverrideTexture;
            be<uint32_t> Rows;
            be<uint32_t> Columns;
            be<bool> ColumnFirst;
            be<uint8_t> pad[3];
            be<float> FPS;

            QX_FIELDS(VisualEffect, OverrideTexture, Rows, Columns, ColumnFirst, pad, FPS)
        };
        struct CellTextureData
        {
            be<uint32_t> StartFrame;
            be<uint32_t> EndFrame;

            QX_FIELDS(StartFrame, EndFrame)
        };
        // One cell of a coordinate list: its texture rectangle.
        struct UVCoord
        {
            be<float> s0;
            be<float> t0;
            be<float> s1;
            be<float> t1;

            QX_FIELDS(s0, t0, s1, t1)
        };
        // Array32 takes 8 bytes in the record whatever the number of cells, so this choice fills
        // the texture slot exactly; the 16-byte UVCoord entries do not count in the size of
        // AnimationData.
        struct CoordListTextureData
        {
            Array32<UVCoord> UVCoords;

            QX_FIELDS(UVCoords)
        };

        // Size of the texture union: UseCells (two 4-byte numbers) and UseCoordList (one array)
        // both need the full 8 bytes.
        static constexpr size_t kTextureBytes = 8;

        FrameData Frames; // the Animation's FrameData
        be<bool> RandomStart;
        be<uint8_t> pad[3];
        be<TextureDataType> TextureDataKind; // selects the texture data
        union
        {
            NoneStruct FullTexture;
            NoneStruct NoAnimation;
            CellTextureData UseCells;
            CoordListTextureData UseCoordList;
        };

        template <class V>
        void VisitFields(V& v)
        {
            // Two names handed to the visitor differ from the members: Frames goes out as
            // FrameData and TextureDataKind as TextureDataType, words that already name types in
            // this scope. Renaming a member must leave its string alone if the field is to keep
            // its name.
            v("FrameData", Frames);
            v("RandomStart", RandomStart);
            v("pad", pad);
            v("TextureDataType", TextureDataKind);
            switch (TextureDataKind.get())
            {
            // Kinds 0 and 1 store nothing, yet the slot is still in the record, so its 8 bytes are
            // passed along.
            case TextureDataType::FullTexture: v.Variant("FullTexture", FullTexture, kTextureBytes); break;
            case TextureDataType::NoAnimation: v.Variant("NoAnimation", NoAnimation, kTextureBytes); break;
            case TextureDataType::UseCells: v("UseCells", UseCells); break;
            case TextureDataType::UseCoordList: v("UseCoordList", UseCoordList); break;
            default: v.Unused(&UseCells, kTextureBytes); break;
            }
        }
    };
    // Members of a union share their offset, so checking UseCoordList at 40 checks the other three
    // choices too.
    static_assert(sizeof(AnimationData) == 48 && offsetof(AnimationData, UseCoordList) == 40);

    // Adds no bytes of its own, so Texture's offset in ParticleData is also where AnimationData
    // starts. Folding it away would change the nesting that a visitor sees, though not the layout.
    struct TextureData
    {
        AnimationData Animation;

        QX_FIELDS(Animation)
    };

    struct UpdateData
    {
        struct ScaleData
        {
            CurveWithMinMax Magnitude;
            be<float> MaxVariance;
            be<float> Variance;

            QX_FIELDS(Magnitude, MaxVariance, Variance)
        };
        // Value is stored for each Type, None included: there is no union here, and the struct
        // stays at 24 bytes. The filler behind Type puts the curve's uid at 8.
        struct RotationData
        {
            be<RotationUpdateType> Type;
            be<uint32_t> pad;
            CurveWithMinMax Value;

            QX_FIELDS(Type, pad, Value)
        };
        // The motion systems' entries.
        struct AccelerationSystem
        {
            vec3 Direction;
            be<float> Magnitude;
            be<bool> WorldSpace;
            be<uint8_t> pad[3];

            QX_FIELDS(Direction, Magnitude, WorldSpace, pad)
        };
        struct TurbulenceSystem
        {
            be<float> Strength;
            be<float> UpdateRate;
            be<uint32_t> Dimension;
            be<float> Range;

            QX_FIELDS(Strength, UpdateRate, Dimension, Range)
        };
        struct AttractorSystem
        {
            vec3 Offset;
            be<float> Strength;

            QX_FIELDS(Offset, Strength)
        };
        struct WindSystem
        {
            vec3 Velocity;
            be<float> Coefficient;

            QX_FIELDS(Velocity, Coefficient)
        };
        // Carries a WorldSpace flag as the acceleration entry does; the turbulence, attractor and
        // wind entries have none.
        struct VortexSystem
        {
            vec3 Axis;
            vec3 Offset;
            be<float> Strength;
            be<bool> WorldSpace;
            be<uint8_t> pad[3];

            QX_FIELDS(Axis, Offset, Strength, WorldSpace, pad)
        };
        // Size changes its meaning with Shape: the same 12 bytes are a radius in x for shape 0,
        // half-extents for 1 and a normal for 2. Whoever changes Shape has to set Size anew.
        struct CollisionSystem
        {
            be<float> Percent;
            be<int32_t> Shape; // 0 sphere, 1 box, 2 plane, 3 world, 4 rain
            vec3 Size;         // sphere radius (x), box half-extents or plane normal
            vec3 Offset;
            be<bool> WorldOffset;
            // Seven filler bytes, because WorldOffset is at 32 and AgeExact is asserted at 40.
            be<uint8_t> pad33[7];
            be<float> AgeExact;
            be<bool> AgeRemaining;
            be<uint8_t> pad45[3];
            be<float> AgeFactor;
            be<int32_t> BounceType;
            be<float> EnergyLoss;
            be<float> DirectionFactor;
            uid EmitSystem;
            be<float> EmitPercent;
            be<int32_t> EmitCount;

            QX_FIELDS(Percent, Shape, Size, Offset, WorldOffset, pad33, AgeExact, AgeRemaining, pad45, AgeFactor,
                      BounceType, EnergyLoss, DirectionFactor, EmitSystem, EmitPercent, EmitCount)
        };
        // Its curve is spelled out with the bounds first, at 16 and 20, and the uid after them at
        // 24. CurveWithMinMax has the uid first, so it cannot replace these three fields.
        struct AttachSystem
        {
            uid Entity;
            be<float> Delay;
            be<float> MaxDistance;
            be<float> CurveMin;
            be<float> CurveMax;
            uid Curve;
            be<float> WobbleAmount;
            // Rounds 36 bytes up to 40, so that the uids keep to multiples of 8 from one array
            // entry to the next.
            be<uint32_t> pad;

            QX_FIELDS(Entity, Delay, MaxDistance, CurveMin, CurveMax, Curve, WobbleAmount, pad)
        };

        // Scale takes 24 bytes, MaxVelocity and its filler 8, Rotation 24 and the seven arrays 8
        // each, which makes 112. An empty array still takes its 8 bytes.
        struct MotionData
        {
            ScaleData Scale;
            be<float> MaxVelocity;
            be<uint32_t> pad;
            RotationData Rotation;
            // Each kind of motion system has an array of its own, so one particle system can hold
            // several entries of a kind, but no order between entries of different kinds is
            // stored.
            Array32<AccelerationSystem> AccelerationSystems;
            Array32<TurbulenceSystem> TurbulenceSystems;
            Array32<AttractorSystem> Attractors;
            Array32<WindSystem> WindSystems;
            Array32<VortexSystem> VortexSystems;
            Array32<CollisionSystem> CollisionSystems;
            Array32<AttachSystem> AttachSystems;

            QX_FIELDS(Scale, MaxVelocity, pad, Rotation, AccelerationSystems, TurbulenceSystems, Attractors,
                      WindSystems, VortexSystems, CollisionSystems, AttachSystems)
        };
        struct SizeData
        {
            CurveWithMinMax Width;
            CurveWithMinMax Height;
            be<float> Variance;
            be<uint32_t> pad;

            QX_FIELDS(Width, Height, Variance, pad)
        };
        // Alpha needs a curve of its own because ColorCurveWithMinMax holds RGB without alpha; 16
        // + 32 gives 48 bytes.
        struct ColorsData
        {
            CurveWithMinMax Alpha;
            ColorCurveWithMinMax Color;

            QX_FIELDS(Alpha, Color)
        };
        // The same trio of values as EmitSystem, EmitPercent and EmitCount in CollisionSystem, but
        // held once for the whole particle system and not per collision entry.
        struct Reemit_TYPE
        {
            uid SystemID;
            be<float> Percent;
            be<int32_t> EmitCount;

            QX_FIELDS(SystemID, Percent, EmitCount)
        };

        MotionData Motion;
        SizeData Size;
        ColorsData Colors;
        Reemit_TYPE Reemit;

        QX_FIELDS(Motion, Size, Colors, Reemit)
    };
    // 216 is 112 for Motion, 40 for Size, 48 for Colors and 16 for Reemit.
    static_assert(sizeof(UpdateData::MotionData) == 112 && sizeof(UpdateData) == 216);
    // The size of MotionData cannot reveal a change in these entries, since an array takes 8 bytes
    // there whatever its element type. Each entry type is therefore checked by itself.
    static_assert(sizeof(UpdateData::AccelerationSystem) == 20 && sizeof(UpdateData::TurbulenceSystem) == 16 &&
                  sizeof(UpdateData::AttractorSystem) == 16 && sizeof(UpdateData::WindSystem) == 16 &&
                  sizeof(UpdateData::VortexSystem) == 32 && sizeof(UpdateData::CollisionSystem) == 80 &&
                  offsetof(UpdateData::CollisionSystem, AgeExact) == 40 &&
                  offsetof(UpdateData::CollisionSystem, EmitSystem) == 64 && sizeof(UpdateData::AttachSystem) == 40 &&
                  offsetof(UpdateData::AttachSystem, WobbleAmount) == 32);

    EmitData Emit;
    TextureData Texture;
    UpdateData Update;

    QX_FIELDS(Emit, Texture, Update)
};
// Emit 88, Texture 48 and Update 216 add up to 352.
static_assert(sizeof(ParticleData) == 352 && offsetof(ParticleData, Texture) == 88 &&
              offsetof(ParticleData, Update) == 136);

// A particle system (type FXParticleSystem).
struct FXParticleSystem
{
    xBaseScene base;
    // The type is qualified because the member has the same name: unqualified, ParticleData would
    // change its meaning inside the class, which C++ does not allow.
    Sext::ParticleData ParticleData;
    EmitterParameters ParticleEmitterParameters;

    QX_FIELDS(base, ParticleData, ParticleEmitterParameters)
};
// The header takes 16 bytes and ParticleData 352, which puts the emitter at 368; its 128 bytes end
// the record at 496.
static_assert(sizeof(FXParticleSystem) == 496 && offsetof(FXParticleSystem, ParticleEmitterParameters) == 368);

// What an object system emits (a model) and how the objects move and change.
struct ObjectData
{
    // Not interchangeable with the enum of the same name in ParticleData: object systems have no
    // AlongTangent, so 3, a real value there, is the END_ entry here.
    QX_NESTED_ENUM(RotationUpdateType, int32_t, None = 0, ByValue = 1, ByAcceleration = 2,
                   END_RotationUpdateTypeENUM = 3)

    struct EmitData
    {
        vec3 velDir;
        be<bool> velWorldSpace;
        be<bool> Burst;
        // Burst shares a word with velWorldSpace, so two filler bytes are enough to bring EmitRate
        // to 16.
        be<uint8_t> pad[2];
        // A single number, where the particle systems' EmitRate is a curve with bounds. The two
        // EmitData structs share a name but not a layout.
        be<float> EmitRate;
        LifetimeData Lifetime;
        be<uint32_t> pad28;

        QX_FIELDS(velDir, velWorldSpace, Burst, pad, EmitRate, Lifetime, pad28)
    };
    static_assert(sizeof(EmitData) == 32);

    struct UpdateData
    {
        struct SpeedData
        {
            CurveWithMinMax Magnitude;
            be<float> Variance;
            be<uint32_t> pad;

            QX_FIELDS(Magnitude, Variance, pad)
        };
        // Held once as a member, while particle systems keep an array of accelerations. The filler
        // behind Direction puts the curve's uid at 16, and the struct takes 48 bytes.
        struct AccelerationData
        {
            vec3 Direction;
            be<uint32_t> pad;
            CurveWithMinMax Magnitude;
            be<bool> AccelWorldSpace;
            be<uint8_t> pad33[3];
            be<float> Max;
            be<float> Gravity;
            be<uint32_t> pad44;

            QX_FIELDS(Direction, pad, Magnitude, AccelWorldSpace, pad33, Max, Gravity, pad44)
        };
        // Each angle has its own curve, bounds and variance, and all three are stored whatever
        // Type says. 8 + 3 * 24 + 16 gives 96 bytes.
        struct RotationData
        {
            be<RotationUpdateType> Type;
            be<uint32_t> pad;
            CurveWithMinMaxPlusVar Yaw;
            CurveWithMinMaxPlusVar Pitch;
            CurveWithMinMaxPlusVar Roll;
            be<bool> UseUpVector;
            be<uint8_t> pad81[3];
            // Takes its 12 bytes whether or not UseUpVector is set, so the flag has to be checked
            // before the vector is used.
            vec3 UpVector;

            QX_FIELDS(Type, pad, Yaw, Pitch, Roll, UseUpVector, pad81, UpVector)
        };
        struct MotionData
        {
            SpeedData Speed;
            AccelerationData Acceleration;
            RotationData Rotation;

            QX_FIELDS(Speed, Acceleration, Rotation)
        };
        // Variance occurs at two levels: one inside each dimension's curve data and one for the
        // struct. The particles' SizeData has only the latter.
        struct SizeData
        {
            CurveWithMinMaxPlusVar Width;
            CurveWithMinMaxPlusVar Height;
            CurveWithMinMaxPlusVar Depth;
            be<float> Variance;
            be<uint32_t> pad;

            QX_FIELDS(Width, Height, Depth, Variance, pad)
        };
        struct ColorsData
        {
            CurveWithMinMaxPlusVar Alpha;
            ColorCurveWithMinMax1Max2 Color;

            QX_FIELDS(Alpha, Color)
        };

        MotionData Motion;
        SizeData Size;
        ColorsData Colors;

        QX_FIELDS(Motion, Size, Colors)
    };
    // Speed 24, Acceleration 48 and Rotation 96 make 168; Size with 80 and Colors with 72 bring
    // the total to 320.
    static_assert(sizeof(UpdateData::MotionData) == 168 && sizeof(UpdateData) == 320);

    struct ModelData
    {
        World::ModelInstanceAsset Model;

        QX_FIELDS(Model)
    };

    EmitData Emit;
    ModelData Model;
    UpdateData Update;

    QX_FIELDS(Emit, Model, Update)
};
static_assert(sizeof(ObjectData) == 416 && offsetof(ObjectData, Model) == 32 && offsetof(ObjectData, Update) == 96);

// An object system (type FXObjectSystem).
struct FXObjectSystem
{
    xBaseScene base;
    Sext::ObjectData ObjectData;
    EmitterParameters ObjectEmitterParameters;

    QX_FIELDS(base, ObjectData, ObjectEmitterParameters)
};
// 16 bytes of header and 416 of ObjectData put the emitter at 432, and its 128 bytes end the
// record at 560.
static_assert(sizeof(FXObjectSystem) == 560 && offsetof(FXObjectSystem, ObjectEmitterParameters) == 432);

// Where and when an effect script plays (type FXSpawn).
struct FXSpawn
{
    // A timed event of the script: the effect resource it starts (its asset
    // type decides the kind), where in the effect's frame, when on the effect's
    // cycle clock (seconds), with what chance, and its start sound.
    struct ScriptEvent
    {
        uid effectId;
        vec3 offset;
        Rotation3 rotation;
        be<bool> worldRotation; // the resource keeps `rotation` in world space
        be<uint8_t> pad33[3];
        be<float> startTime;
        be<float> duration; // 0 or less: until the cycle or the script ends it
        be<float> startVariance;
        be<float> stopVariance;
        be<float> chance; // 0 to 1
        SoundBankSource Sound; // an empty source: no sound
        // Sound ends at 68; this rounds the event up to 72, so effectId keeps to a multiple of 8
        // from event to event.
        be<uint32_t> pad;

        QX_FIELDS(effectId, offset, rotation, worldRotation, pad33, startTime, duration, startVariance,
                  stopVariance, chance, Sound, pad)
    };
    static_assert(sizeof(ScriptEvent) == 72 && offsetof(ScriptEvent, worldRotation) == 32 &&
                  offsetof(ScriptEvent, startTime) == 36 && offsetof(ScriptEvent, Sound) == 56);

    xBaseScene base;
    be<bool> autoStart;
    be<uint8_t> pad[3];
    vec3 position;
    Rotation3 orientation;
    CullingData Culling;
    FXTiming Timing;
    // Timing ends at 68, and the filler puts Entity, which opens with a uid, at 72.
    be<uint32_t> pad68;
    FXAttachEntity Entity;
    // Takes 8 bytes however many events there are, so the record stays at 128.
    Array32<ScriptEvent> ScriptEvents;

    QX_FIELDS(base, autoStart, pad, position, orientation, Culling, Timing, pad68, Entity, ScriptEvents)
};
static_assert(sizeof(FXSpawn) == 128 && offsetof(FXSpawn, Entity) == 72 && offsetof(FXSpawn, ScriptEvents) == 120);

// A placed instance of an effect spawn (type FXInstance).
struct FXInstance
{
    xBaseScene base;
    // Names the spawn to place. The instance has its own start flag, position, orientation,
    // culling, timing and attachment, but no script events: those are found through this uid.
    uid SpawnID;
    be<bool> autoStart;
    be<uint8_t> pad[3];
    vec3 position;
    Rotation3 orientation;
    CullingData Culling;
    FXTiming Timing;
    // SpawnID moves the fields behind it by 8 bytes against FXSpawn, so this filler is at 76 and
    // not at 68. Both records still end at 128, because there is no event array here.
    be<uint32_t> pad76;
    FXAttachEntity Entity;

    QX_FIELDS(base, SpawnID, autoStart, pad, position, orientation, Culling, Timing, pad76, Entity)
};
static_assert(sizeof(FXInstance) == 128 && offsetof(FXInstance, Entity) == 80);

// A screen warp effect (type FXScreenWarp).
struct FXScreenWarp
{
    xBaseScene base;
    be<uint16_t> type;
    be<uint16_t> pad;
    be<float> radius;
    be<float> cullDistance;
    be<float> intensity;
    be<float> frequency;
    be<float> duration;

    QX_FIELDS(base, type, pad, radius, cullDistance, intensity, frequency, duration)
};
static_assert(sizeof(FXScreenWarp) == 40);

// A node of a decal's life curve: its time and, at it, colour, alpha and
// texture scale.
struct DecalCurveNode
{
    be<float> time;
    be<float> red, green, blue, alpha;
    be<float> scaleX, scaleY;

    QX_FIELDS(time, red, green, blue, alpha, scaleX, scaleY)
};
static_assert(sizeof(DecalCurveNode) == 28);

// Decals shed along the way (type Decal).
struct Decal
{
    struct VarianceData
    {
        be<float> widthVar;
        be<float> heightVar;
        be<bool> randRotation;
        be<bool> varianceLocked;
        be<uint8_t> pad[2];

        QX_FIELDS(widthVar, heightVar, randRotation, varianceLocked, pad)
    };

    xBaseScene base;
    be<float> emitRate;
    be<float> life;
    be<float> range;
    // Fills bytes 28 to 32, ahead of the entity uid.
    be<uint32_t> pad;
    uid entity;
    be<float> width;
    be<float> height;
    VarianceData Variance;
    be<uint32_t> animRows;
    be<uint32_t> animCols;
    be<float> fps;
    be<float> animTime;
    be<bool> randomStart;
    be<uint8_t> pad77[3];
    Array32<DecalCurveNode> curveNodes;

    QX_FIELDS(base, emitRate, life, range, pad, entity, width, height, Variance, animRows, animCols, fps, animTime,
              randomStart, pad77, curveNodes)
};
static_assert(sizeof(Decal) == 88 && offsetof(Decal, Variance) == 48 && offsetof(Decal, curveNodes) == 80);

// How a curve's segment reaches the point it ends at.
QX_ENUM(eInterpolationType, int32_t, LINEAR = 0, EXPONENTIAL = 1, SMOOTH = 2)

// An inner point of a gradient curve and the interpolation of the segment that
// ends at it.
struct sCurvePoint
{
    be<float> time; // 0 to 1
    be<float> val;
    // Describes the way to this point, not the way on from it: the segment comes from the next
    // earlier point in time, or from startVal if there is none.
    be<eInterpolationType> type;

    QX_FIELDS(time, val, type)
};
static_assert(sizeof(sCurvePoint) == 12);

// A curve of values over a parameter from 0 to 1 (type GradientCurve).
struct GradientCurve
{
    xBaseAsset base;
    // The value at 0, as endVal is the value at 1. With inner points at 0.3 and 0.7 the curve has
    // three segments: those up to 0.3 and 0.7 take their types from the points, and the one from
    // 0.7 to 1 takes endInterpType.
    be<float> startVal;
    be<float> endVal;
    // A single byte, where sCurvePoint stores the same enum in four, so it is held as a plain
    // number and has to be converted before it is compared with an eInterpolationType.
    be<uint8_t> endInterpType; // an eInterpolationType
    be<uint8_t> pad[3];
    // A neighbour in this array need not be a neighbour on the curve, so a reader has to sort the
    // points by time or search all of them.
    Array32<sCurvePoint> points; // the inner points, in any order
    LinkAsset EventLinksNew;
    be<uint32_t> pad2;

    QX_FIELDS(base, startVal, endVal, endInterpType, pad, points, EventLinksNew, pad2)
};
static_assert(sizeof(GradientCurve) == 48 && offsetof(GradientCurve, EventLinksNew) == 36);

// One spot of a lens flare: the immediate model it is drawn with, the curve of
// its size and the curve of its turn along the flare; the other bytes are not
// read.
struct LensFlareSpot
{
    uid entity;
    be<uint8_t> pad8[16];
    uid sizeCurve;
    be<uint8_t> pad32[8];
    uid rotCurve;
    be<uint8_t> pad48[8];

    QX_FIELDS(entity, pad8, sizeCurve, pad32, rotCurve, pad48)
};
// Each curve uid lies behind a run of unread bytes, 8 to 24 and 32 to 40. These offsets pin the
// lengths of the runs, which no field name would reveal if they were wrong.
static_assert(sizeof(LensFlareSpot) == 56 && offsetof(LensFlareSpot, sizeCurve) == 24 &&
              offsetof(LensFlareSpot, rotCurve) == 40);

// Where lens flares spawn (type LensFlareSpawnPt).
struct LensFlareSpawnPt
{
    xBaseScene base;
    be<uint8_t> alphaType;
    be<uint8_t> pad[3];
    vec3 center;
    Rotation3 direction;
    be<float> radius;
    be<int32_t> numPts;
    be<uint32_t> pad52;
    // The uid and the two bounds after it have the layout of a CurveWithMinMax, but they are
    // separate fields, so a visitor sees three names and no nested struct.
    uid falloffCurve;
    be<float> falloffMin;
    be<float> falloffMax;
    Array32<LensFlareSpot> spots;

    QX_FIELDS(base, alphaType, pad, center, direction, radius, numPts, pad52, falloffCurve, falloffMin, falloffMax,
              spots)
};
static_assert(sizeof(LensFlareSpawnPt) == 80 && offsetof(LensFlareSpawnPt, falloffCurve) == 56);

// An end of electric arcs (type ElectricPoint).
struct ElectricPointAsset
{
    xBaseScene base;
    World::ModelInstanceAsset ModelInstance;
    vec3 Position;
    Rotation3 Orientation;
    uid Attach;
    LinkAsset EventLinksNew;
    be<uint32_t> pad[2];

    QX_FIELDS(base, ModelInstance, Position, Orientation, Attach, EventLinksNew, pad)
};
static_assert(sizeof(ElectricPointAsset) == 128 && offsetof(ElectricPointAsset, Attach) == 104);

// Stored in four bytes in ElectricArcAsset, whose layout does not depend on the mode: each mode
// has the same fields. The END_ entry, 6, is the number of modes.
QX_ENUM(enMode, int32_t, enMode_ElectricArc = 0, enMode_SecurityLaser = 1, enMode_ElectricityMapped = 2,
        enMode_ElectricityVolume = 3, enMode_LaserMapped = 4, enMode_SpotLight = 5, END_enMode_ENUM = 6)

// An arc between two electric points (type ElectricArc).
struct ElectricArcAsset
{
    xBaseScene base;
    Array32<uid> Geoms;
    Array32<uid> Geoms2;
    be<uint32_t> InteractionFlags;
    be<uint32_t> DamageFlags;
    be<float> DamageAmount;
    be<float> DamageTimer;
    be<enMode> Mode;
    // Mode ends at 52; this puts Point1 at 56, and two uids and two floats later Spot lands on 80.
    be<uint32_t> pad;
    uid Point1;
    uid Point2;
    be<float> ProximityDistance;
    be<float> ProximityDetectTimer;
    uid Spot;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Geoms, Geoms2, InteractionFlags, DamageFlags, DamageAmount, DamageTimer, Mode, pad, Point1, Point2,
              ProximityDistance, ProximityDetectTimer, Spot, EventLinksNew)
};
static_assert(sizeof(ElectricArcAsset) == 96 && offsetof(ElectricArcAsset, Spot) == 80);

// A node of a ribbon's curve: its time (a fraction of a joint's life), colour
// (RGBA) and width multiplier.
struct RibbonCurveNode
{
    // As a fraction it scales with the life: a node at 0.25 applies half a second into a joint
    // that lives 2 seconds, and a longer life stretches the curve without a change to the nodes.
    be<float> time;
    // All four channels are packed into one 32-bit number, while DecalCurveNode spends a float on
    // each.
    be<uint32_t> color;
    be<float> scale;

    QX_FIELDS(time, color, scale)
};
static_assert(sizeof(RibbonCurveNode) == 12);

// A ribbon trailing behind (type Ribbon): its emission is fixed (emitType 0) or
// follows an entity (1).
struct Ribbon
{
    struct FixedData
    {
        vec3 velocity;
        be<bool> velocityWorldSpace;
        be<uint8_t> pad[3];
        be<float> velConeAngle;
        vec3 accel;

        QX_FIELDS(velocity, velocityWorldSpace, pad, velConeAngle, accel)
    };
    struct FollowData
    {
        // Nothing is stored for this kind; the entity uid lies outside the union and is there for
        // either kind.
        QX_FIELDS()
    };
    struct UVAnim
    {
        be<float> U;
        be<float> V;

        QX_FIELDS(U, V)
    };
    struct UVFlipbook
    {
        be<float> fps;
        be<uint16_t> rows;
        be<uint16_t> cols;

        QX_FIELDS(fps, rows, cols)
    };

    // Size of the emission union, that of FixedData: 12 + 4 + 4 + 12. The union runs from 24 to
    // 56, where entity is asserted.
    static constexpr size_t kEmitBytes = 32;

    xBaseScene base;
    be<float> life;
    be<uint8_t> emitType; // selects the emission data
    be<uint8_t> pad[3];
    union
    {
        FixedData Fixed;
        FollowData Follow;
    };
    uid entity;
    be<float> size;
    be<bool> autoCalcNorm;
    be<uint8_t> pad69[3];
    UVAnim uvAnim;
    UVFlipbook uvFlipbook;
    Array32<RibbonCurveNode> curveNodes;

    // Written by hand because the emission member depends on emitType, which is visited before the
    // switch reads it. The fields behind the switch are visited for every emitType, so a further
    // kind needs no more than a case here, as long as its data fit into 32 bytes.
    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("life", life);
        v("emitType", emitType);
        v("pad", pad);
        switch (emitType.get())
        {
        // emitType is a bare byte without an enum, so 2 to 255 are possible and go to the default
        // branch, which still covers the 32 bytes.
        case 0: v("Fixed", Fixed); break;
        case 1: v.Variant("Follow", Follow, kEmitBytes); break;
        default: v.Unused(&Fixed, kEmitBytes); break;
        }
        v("entity", entity);
        v("size", size);
        v("autoCalcNorm", autoCalcNorm);
        v("pad69", pad69);
        v("uvAnim", uvAnim);
        v("uvFlipbook", uvFlipbook);
        v("curveNodes", curveNodes);
    }
};
static_assert(sizeof(Ribbon) == 96 && offsetof(Ribbon, entity) == 56 && offsetof(Ribbon, curveNodes) == 88);

// A rumble of the controllers, with its screen shake (type Rumble).
struct Rumble
{
    // Part of each rumble record, at 40. Its flags byte is separate from the flags of the Rumble
    // itself.
    struct ScreenShake
    {
        be<float> magnitude;
        be<float> cycleMax;
        be<float> rotational_magnitude;
        be<uint8_t> flags;
        be<uint8_t> pad[3];

        QX_FIELDS(magnitude, cycleMax, rotational_magnitude, flags, pad)
    };

    xBaseScene base;
    be<float> time;
    be<float> intensity;
    be<uint32_t> effectId;
    // Four single bytes share the word at 28, so param1 follows at 32 without filler.
    be<uint8_t> priority;
    be<uint8_t> rumbleType;
    be<uint8_t> flags;
    be<uint8_t> focusType;
    be<float> param1;
    be<float> param2;
    ScreenShake Screen_Shake;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, time, intensity, effectId, priority, rumbleType, flags, focusType, param1, param2, Screen_Shake,
              EventLinksNew)
};
static_assert(sizeof(Rumble) == 64 && offsetof(Rumble, Screen_Shake) == 40);

// Where a rumble is felt: a box (type Rumble_Box_Emitter) or a sphere (type
// Rumble_Spherical_Emitter).
struct Rumble_Box_Emitter
{
    xBaseScene base;
    uid effect;
    // The box is kept as two corners, not as a centre and a size. A test of a point against it
    // works only if no component of min_Corner is above its partner in max_Corner.
    vec3 min_Corner;
    vec3 max_Corner;
    be<uint8_t> flags;
    be<uint8_t> pad[3];
    LinkAsset EventLinksNew;
    be<uint32_t> pad2;

    QX_FIELDS(base, effect, min_Corner, max_Corner, flags, pad, EventLinksNew, pad2)
};
static_assert(sizeof(Rumble_Box_Emitter) == 64 && offsetof(Rumble_Box_Emitter, EventLinksNew) == 52);

// The counterpart of the box. Here flags is a full 32-bit number, where the box has one byte and
// three of filler, so code that reads flags cannot be shared between them without regard to the
// width.
struct Rumble_Spherical_Emitter
{
    xBaseScene base;
    uid effect;
    be<float> radius;
    vec3 position;
    be<uint32_t> flags;
    LinkAsset EventLinksNew;
    be<uint32_t> pad;

    QX_FIELDS(base, effect, radius, position, flags, EventLinksNew, pad)
};
static_assert(sizeof(Rumble_Spherical_Emitter) == 56 && offsetof(Rumble_Spherical_Emitter, EventLinksNew) == 44);

// A fade of the screen to a colour and back (type ScreenFade).
struct ScreenFade
{
    xBaseScene base;
    be<uint32_t> color;
    // The three times follow each other: down to the colour, the wait at it, and up again. Values
    // of 1, 2 and 1 make a fade of length 4.
    be<float> Fade_down_time;
    be<float> Wait_time;
    be<float> Fade_up_time;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, color, Fade_down_time, Wait_time, Fade_up_time, EventLinksNew)
};
static_assert(sizeof(ScreenFade) == 40);

// The fragments an object breaks into (type ShrapnelAssetDef).
struct ShrapnelAssetDef
{
    // A group of launch values used only when its type is 0 (enabled).
    template <class T>
    struct Field
    {
        be<uint32_t> type; // 0 enabled, 1 disabled
        // Stored for a disabled group as well, so the size does not depend on type: 20 bytes with
        // a BoneVector, 16 with a vec3.
        T u;

        QX_FIELDS(type, u)
    };
    // A vector with a bone index the fragment code does not read.
    struct BoneVector
    {
        be<int32_t> Index;
        vec3 Vector;

        QX_FIELDS(Index, Vector)
    };
    // A BoneVector's fields with a radius behind them. It is not wrapped in Field, so there is no
    // type that could disable it.
    struct LaunchPosition
    {
        be<int32_t> Index;
        vec3 Vector;
        be<float> rand_radius;

        QX_FIELDS(Index, Vector, rand_radius)
    };
    struct LightInfo
    {
        FloatColorRGBA lightColor;
        be<float> radius;
        be<float> fadeUpTime;
        be<float> fadeDownTime;
        be<float> duration;

        QX_FIELDS(lightColor, radius, fadeUpTime, fadeDownTime, duration)
    };

    // A fragment: its model, body, launch and attached effect.
    struct Fragment
    {
        be<float> Lifetime;
        be<float> Delay;
        uid ModelInstanceReference;
        // Runs from 16 to 100, so a change in the size of PhysicsDataStruct moves every field
        // behind it and fails the asserts below.
        PhysicsDataStruct PhysicsData;
        be<bool> HasCollision;
        be<uint8_t> pad101[3];
        be<int32_t> MaxBounces;
        LaunchPosition LaunchPos;
        be<uint32_t> ProjectileFlags; // bit 0: faces along its velocity, no spin
        // This and the next four groups each have a type of their own, so a Velocity can be
        // enabled while its VelocityRange is disabled.
        Field<BoneVector> Velocity;
        Field<vec3> VelocityRange;
        Field<BoneVector> AngularSpeed; // axis times degrees a second
        Field<vec3> AngularSpeedRange;
        Field<vec3> InitialRotation; // degrees
        be<int32_t> child;
        vec3 scale;
        be<float> maxVelocity;
        LightInfo lightInfo;
        uid fxSpawn;
        SoundBankSource Sound;
        be<uint32_t> pad;

        QX_FIELDS(Lifetime, Delay, ModelInstanceReference, PhysicsData, HasCollision, pad101, MaxBounces, LaunchPos,
                  ProjectileFlags, Velocity, VelocityRange, AngularSpeed, AngularSpeedRange, InitialRotation, child,
                  scale, maxVelocity, lightInfo, fxSpawn, Sound, pad)
    };
    // Fragments are array entries, so the 32 bytes of ShrapnelAssetDef reveal nothing about their
    // layout. The offsets are spread along the struct to catch a shift that a filler might hide
    // from the total.
    static_assert(sizeof(Fragment) == 296 && offsetof(Fragment, PhysicsData) == 16 &&
                  offsetof(Fragment, LaunchPos) == 108 && offsetof(Fragment, Velocity) == 132 &&
                  offsetof(Fragment, scale) == 224 && offsetof(Fragment, fxSpawn) == 272 &&
                  offsetof(Fragment, Sound) == 280);

    xBaseAsset base;
    be<float> IntraCollisionDelay;
    Array32<Fragment> fragList;
    be<uint32_t> pad;

    QX_FIELDS(base, IntraCollisionDelay, fragList, pad)
};
static_assert(sizeof(ShrapnelAssetDef) == 32);

// The light source inside LightAsset, from 120 to 180. Point and spot lights share one layout:
// orientation and coneAngles are stored whatever lightType holds.
struct LightPointSpotAsset
{
    be<uint16_t> lightType;
    be<uint16_t> lightMask;
    be<float> projectScale;
    FloatColorRGB color;
    be<float> intensity;
    vec3 pos;
    be<float> radius;
    Rotation3 orientation;
    vec2 coneAngles;

    QX_FIELDS(lightType, lightMask, projectScale, color, intensity, pos, radius, orientation, coneAngles)
};
static_assert(sizeof(LightPointSpotAsset) == 60);

// A dynamic light with its card (type light).
struct LightAsset
{
    xBaseScene base;
    uid lightEffect;
    be<float> lightEffectSpeed;
    be<bool> InitiallyOn;
    be<uint8_t> pad[3];
    uid attachTo;
    // Fills bytes 40 to 48, where the light card's model instance is asserted.
    be<uint32_t> pad40[2];
    World::ModelInstanceAsset lightCardModelInstance;
    be<float> lightCardScale;
    be<float> LODDistance;
    LightPointSpotAsset PointSpotAsset;
    LinkAsset EventLinksNew;
    // The links end at 188, and this word closes the record at 192.
    be<uint32_t> pad188;

    QX_FIELDS(base, lightEffect, lightEffectSpeed, InitiallyOn, pad, attachTo, pad40, lightCardModelInstance,
              lightCardScale, LODDistance, PointSpotAsset, EventLinksNew, pad188)

    static World::Entity* Create(World::EntityHandleBase* handle, LightAsset* asset);
};
static_assert(sizeof(LightAsset) == 192 && offsetof(LightAsset, lightCardModelInstance) == 48 &&
              offsetof(LightAsset, PointSpotAsset) == 120 && offsetof(LightAsset, EventLinksNew) == 180);

// Light effects: a flicker (type Light_Effect_Flicker) and a strobe (type
// Light_Effect_Strobe).
struct Light_Effect_Flicker
{
    xBaseScene base;
    FloatColorRGBA flickerRange;
    be<float> flickerTime;
    be<float> randomFlickerTime;
    be<float> blendTime;
    be<uint32_t> flags;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, flickerRange, flickerTime, randomFlickerTime, blendTime, flags, EventLinksNew)

    static World::Entity* Create(World::EntityHandleBase* handle, Light_Effect_Flicker* asset);
};
static_assert(sizeof(Light_Effect_Flicker) == 56);

// Two fades and two holds make up the strobe. The holds, at the maximum and at the minimum, each
// have a random time beside the fixed one; the fades have none.
struct Light_Effect_Strobe
{
    xBaseScene base;
    FloatColorRGBA minColor;
    be<float> fadeUpTime;
    be<float> fadeDownTime;
    be<float> timeAtMax;
    be<float> timeAtMin;
    be<float> randomTimeAtMax;
    be<float> randomTimeAtMin;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, minColor, fadeUpTime, fadeDownTime, timeAtMax, timeAtMin, randomTimeAtMax, randomTimeAtMin,
              EventLinksNew)

    static World::Entity* Create(World::EntityHandleBase* handle, Light_Effect_Strobe* asset);
};
static_assert(sizeof(Light_Effect_Strobe) == 64);

// Records known by their fix only: the bytes the fix does not touch are kept as
// filler.

// Links at 48, with no header (ParticleSink).
struct ParticleSink
{
    // Twelve words put the links at 48. No header is declared, so the bytes where most records
    // have theirs belong to this filler.
    be<uint32_t> unread[12];
    LinkAsset EventLinksNew;

    QX_FIELDS(unread, EventLinksNew)
};
static_assert(sizeof(ParticleSink) == 56);

// A header and a model placement at 64 (Cloud).
struct Cloud
{
    xBaseScene base;
    // 48 bytes behind the 16 of the header bring the model to 64; the assert below fails if the
    // count is changed.
    be<uint32_t> unread16[12];
    World::ModelInstanceAsset model;

    QX_FIELDS(base, unread16, model)
};
static_assert(offsetof(Cloud, model) == 64);

} // namespace Sext
