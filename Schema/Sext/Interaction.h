// Records of the interaction points that players use: ropes, vines, levers,
// ledges and dangle points, crawlspaces, pry and crank points, sliding and
// sinking surfaces, water, currents and whirlpools, geysers, floating objects and
// bridges, and quest cards.
//
// Many begin with the header of an interaction point with icons: the header and
// twelve bytes of icon data that belong to its reader (`icons`), 28 bytes in
// all, after which the record's own fields begin.
#pragma once

#include "Schema/Sext/Base.h"
#include "Schema/Sext/Entities.h"
#include "Schema/Sext/Physics.h"
#include "Schema/Sext/Sound.h"
#include "Schema/Sext/Vectors.h"
#include "Schema/World/ModelInstanceAsset.h"
#include "Shared/Assets/DynamicFields.h"

#include <cstddef>

namespace Sext {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// A floating bridge that rises on balloons (type QvFloatingBridge).
struct zQvFloatingBridgeAsset
{
    xBaseAsset base;
    // Kept as plain words since their meaning belongs to another reader. They follow the 16-byte
    // header and end at 28, where a vec3 can start without a gap.
    be<uint32_t> icons[3];
    vec3 interactPos;
    be<float> interactRadius;
    // Fills 44 to 48, so that the model starts at a multiple of 16, as do the model placements in
    // the other records here. A named filler, unlike padding left to the compiler, can be listed
    // among the fields.
    be<uint32_t> pad;
    RenderedPhysicsModelAsset rpmAsset;
    uid AnimationSetID;
    vec3 Scale;
    SoundBankSource SoundRising;
    SoundBankSource SoundCollapsing;
    vec3 balloonPos;
    LinkAsset EventLinksNew;

    // The list repeats the members in the order of their declaration, fillers included. A member
    // added to the struct has to be added here too, or a visitor is not told of it.
    QX_FIELDS(base, icons, interactPos, interactRadius, pad, rpmAsset, AnimationSetID, Scale, SoundRising,
              SoundCollapsing, balloonPos, EventLinksNew)
};
// Pins the layout at compile time, so that an inserted or resized field stops the build instead of
// shifting what is read. A sound takes twelve bytes: 180 + 2 * 12 + 12 for balloonPos gives 216,
// and the eight bytes of links end the record at 224.
static_assert(sizeof(zQvFloatingBridgeAsset) == 224 && offsetof(zQvFloatingBridgeAsset, rpmAsset) == 48 &&
              offsetof(zQvFloatingBridgeAsset, SoundRising) == 180 && offsetof(zQvFloatingBridgeAsset, EventLinksNew) == 216);

// A spring between two end points. It has no header of its own and is embedded by value in the
// vine record at 16 to 64, so a change of its size moves the fields that follow it there.
struct QvSpringAsset
{
    vec3 posEndA;
    vec3 posEndB;
    be<bool> doFixedEndB;
    // A be<bool> takes one byte; three more bring the float to 28, a multiple of four.
    be<uint8_t> pad[3];
    be<float> length;
    vec3 force;
    be<uint8_t> numNodes;
    // A number in a filler's name is its offset within its own struct: force ends at 44, numNodes
    // takes that byte, and the filler starts at 45. If fields move, the name has to follow.
    be<uint8_t> pad45[3];

    QX_FIELDS(posEndA, posEndB, doFixedEndB, pad, length, force, numNodes, pad45)
};
static_assert(sizeof(QvSpringAsset) == 48);

// A vine to swing on (type SwingVine).
struct zSwingVineAsset
{
    xBaseAsset base;
    QvSpringAsset vineSpringAsset;
    uid neighborA;
    uid neighborB;
    vec3 swingDir;
    be<float> maxAngle;
    SoundBankSource SoundGrab;
    SoundBankSource SoundLower;
    SoundBankSource SoundSwing;
    SoundBankSource SoundRelease;
    // An Array32 takes eight bytes in the record however many ids it has, as the elements lie
    // elsewhere. Stops is at 144 and Landings at 152, which ends the record at 160.
    Array32<uid> Stops;
    Array32<uid> Landings;

    QX_FIELDS(base, vineSpringAsset, neighborA, neighborB, swingDir, maxAngle, SoundGrab, SoundLower, SoundSwing,
              SoundRelease, Stops, Landings)
};
static_assert(sizeof(zSwingVineAsset) == 160 && offsetof(zSwingVineAsset, SoundGrab) == 96 &&
              offsetof(zSwingVineAsset, Landings) == 152);

// A rope to climb (type WimblyRope).
struct zWimblyRopeAsset
{
    xBaseAsset base;
    be<uint32_t> icons[3];
    be<uint32_t> pad28;
    uid Ledge;
    be<bool> OdrowAlwaysHoldOn;
    // Seven bytes and not three, because an eight-byte id follows and has to start at a multiple
    // of eight: 40 + 1 + 7 = 48.
    be<uint8_t> pad41[7];
    uid OdrowWimblyRopeAnim;
    uid WimblyWimblyRopeAnim;
    uid OdrowTrigger;
    uid WimblyTrigger;
    SoundBankSource SoundLower;
    SoundBankSource SoundMove;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, icons, pad28, Ledge, OdrowAlwaysHoldOn, pad41, OdrowWimblyRopeAnim, WimblyWimblyRopeAnim,
              OdrowTrigger, WimblyTrigger, SoundLower, SoundMove, EventLinksNew)
};
static_assert(sizeof(zWimblyRopeAsset) == 112 && offsetof(zWimblyRopeAsset, SoundLower) == 80 &&
              offsetof(zWimblyRopeAsset, EventLinksNew) == 104);

// A rope dragged between two points (type DragRope).
struct zDragRopeAsset
{
    xBaseScene base;
    be<uint8_t> numNodes;
    be<uint8_t> pad[3];
    be<float> ropeLength;
    be<float> maxLength;
    be<float> ropeThickness;
    be<float> dragginPlayerWalkSpeed;
    be<float> dragginPlayerRunSpeed;
    // An id of eight bytes, whereas cnB below is a vec3 of twelve. The two can't be handled alike
    // in spite of their names.
    uid cnA;
    vec3 inA;
    vec3 inB;
    be<uint8_t> endAttachedTo;
    be<uint8_t> pad73[3];
    vec3 cnB;
    uid OdrowHousePullAnim;
    uid WimblyHousePullAnim;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, numNodes, pad, ropeLength, maxLength, ropeThickness, dragginPlayerWalkSpeed, dragginPlayerRunSpeed,
              cnA, inA, inB, endAttachedTo, pad73, cnB, OdrowHousePullAnim, WimblyHousePullAnim, EventLinksNew)
};
// cnB needs only four-byte alignment and so may start at 76. It ends at 88, a multiple of eight,
// which lets the two animation ids follow without filler: 88 + 2 * 8 = 104 for the links.
static_assert(sizeof(zDragRopeAsset) == 112 && offsetof(zDragRopeAsset, cnB) == 76 &&
              offsetof(zDragRopeAsset, EventLinksNew) == 104);

// Where a rope is tied (type InteractRopeTie).
struct zInteractRopeTieAsset
{
    xBaseAsset base;
    be<uint32_t> icons[3];
    be<uint32_t> pad28;
    uid rope;
    vec3 position;
    be<float> xzRadius;
    be<bool> tieToPlayer;
    be<uint8_t> pad57[3];
    LinkAsset EventLinksNew;

    QX_FIELDS(base, icons, pad28, rope, position, xzRadius, tieToPlayer, pad57, EventLinksNew)
};
// The links need four-byte alignment only and sit at 60, right behind the three filler bytes of
// tieToPlayer. They end at 68, and the alignment of the record rounds its size up to 72.
static_assert(sizeof(zInteractRopeTieAsset) == 72 && offsetof(zInteractRopeTieAsset, EventLinksNew) == 60);

// A lever that launches what stands on its other end (type Lever).
struct alignas(16) zLeverAsset : xEntAsset
{
    // The record's own fields start at 248, behind those inherited from xEntAsset. A change in the
    // size of that base moves this field and trips the assert below.
    SoundBankSource SoundLaunch;
    SoundBankSource SoundTilt;
    SoundBankSource SoundThud;
    vec3 barPosition;
    Rotation3 barOrientation;
    // The orientation ends at 296 + 12 = 308; twelve bytes of filler bring the model to 320, a
    // multiple of 16.
    be<uint32_t> pad308[3];
    World::ModelInstanceAsset barModel;
    uid VFXRevealSpawn;
    // Four one-byte flags fill a whole word, 392 to 396, so the array behind them needs no filler.
    // A fifth flag here would shift the rest of the record.
    be<bool> BigLever;
    be<bool> NoShake;
    be<bool> SoftResetOnDismount;
    be<bool> RagdollLaunch;
    Array32<uid> launches;
    be<uint8_t> DefaultTilt;
    be<uint8_t> pad405[3];
    be<float> minLaunchHeight;
    vec3 iconWimbly;
    vec3 iconOdrow;
    LinkAsset EventLinksNew;

    // The base type is named first, so the inherited fields are not repeated in this list.
    QX_FIELDS_BASE(xEntAsset, SoundLaunch, SoundTilt, SoundThud, barPosition, barOrientation, pad308, barModel,
                   VFXRevealSpawn, BigLever, NoShake, SoftResetOnDismount, RagdollLaunch, launches, DefaultTilt,
                   pad405, minLaunchHeight, iconWimbly, iconOdrow, EventLinksNew)
};
// The links end at 436 + 8 = 444, and alignas(16) rounds the size up to 448. Base and derived
// struct both have fields, so the type is not standard-layout and offsetof on it draws the warning
// that is switched off at the top.
static_assert(sizeof(zLeverAsset) == 448 && offsetof(zLeverAsset, SoundLaunch) == 248 &&
              offsetof(zLeverAsset, barModel) == 320 && offsetof(zLeverAsset, launches) == 396 &&
              offsetof(zLeverAsset, EventLinksNew) == 436);

// A pack of dogs and its meter (type DogPack).
struct zDogPackAsset
{
    xBaseScene base;
    be<float> thresholdA;
    be<float> thresholdB;
    be<float> thresholdC;
    be<float> thresholdD;
    be<float> distanceScale;
    be<float> instaGain;
    be<float> gainRate;
    be<float> lossRate;
    uid meterBead;
    uid dustCloud;
    LinkAsset links;

    QX_FIELDS(base, thresholdA, thresholdB, thresholdC, thresholdD, distanceScale, instaGain, gainRate, lossRate,
              meterBead, dustCloud, links)
};
// Eight floats take 16 to 48, the two ids 48 to 64 and the links the last eight bytes, so no
// filler is needed.
static_assert(sizeof(zDogPackAsset) == 72);

// A ledge to hang from: a line of points (LedgeType 0) or a curve (1), driven by
// nothing (DriveType 0) or by an object (1). Read by the player framework.
struct Ledge
{
    struct LineLedge_Type
    {
        Array32<vec3> Points;

        QX_FIELDS(Points)
    };
    struct CurveLedge_Type
    {
        uid Curve;

        QX_FIELDS(Curve)
    };
    struct DriveTypeNone_Type
    {
        // The struct has no members, yet C++ gives it a size of at least one byte. Its sizeof
        // therefore says nothing about the eight bytes it stands for in the union.
        QX_FIELDS()
    };
    struct DriveTypeObject_Type
    {
        uid DriverObject;

        QX_FIELDS(DriverObject)
    };

    // Size of the two unions below, each of which has room for an id or an array of eight bytes.
    // It is passed on where the member's own size does not tell how much of the record the union
    // covers.
    static constexpr size_t kVariantBytes = 8;

    xBaseScene base;
    be<uint8_t> LedgeType; // selects the line or the curve
    be<uint8_t> pad[7];
    // Both members start at 24 and share the same eight bytes. LedgeType has to be checked before
    // either is used, or the words of the array would be taken for an id.
    union
    {
        LineLedge_Type Line;
        CurveLedge_Type Curve;
    };
    be<bool> ReverseDirection;
    be<uint8_t> pad33[7];
    union
    {
        DriveTypeNone_Type DrivenByNone;
        DriveTypeObject_Type DrivenByObject;
    };
    // Lies behind the union it selects, at 48 against 40, while LedgeType lies in front of its
    // own.
    be<uint8_t> DriveType; // selects what drives it
    be<uint8_t> pad49[7];

    // Written out by hand because a plain field list can't choose between the members of a union.
    // The visitor is given a tag, then the one member that the tag selects, so the bytes of a
    // union are not presented twice under different types.
    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("LedgeType", LedgeType);
        v("pad", pad);
        switch (LedgeType.get())
        {
        case 0: v("Line", Line); break;
        case 1: v("Curve", Curve); break;
        // A LedgeType of 2, for example, names neither member. The visitor then gets the address
        // and length of the union instead of a typed field, and the walk goes on with
        // ReverseDirection.
        default: v.Unused(&Line, kVariantBytes); break;
        }
        v("ReverseDirection", ReverseDirection);
        v("pad33", pad33);
        // Passed on ahead of the union although it lies behind it, so that the visitor has the tag
        // before the bytes it governs. The calls thus go from 32 to 48 and back to 40; a visitor
        // can't count on rising offsets.
        v("DriveType", DriveType);
        switch (DriveType.get())
        {
        // Variant also takes the size of the union, needed here because the empty member does not
        // account for the eight bytes. The object case fills them and goes through the plain call.
        case 0: v.Variant("DrivenByNone", DrivenByNone, kVariantBytes); break;
        case 1: v("DrivenByObject", DrivenByObject); break;
        default: v.Unused(&DrivenByObject, kVariantBytes); break;
        }
        v("pad49", pad49);
    }
};
// The first union is at 24 and the second at 40, each eight bytes long and each preceded by a
// one-byte flag or tag with seven bytes of filler.
static_assert(sizeof(Ledge) == 56 && offsetof(Ledge, Line) == 24 && offsetof(Ledge, DriveType) == 48);

// Where a ledge is grabbed (type LedgeGrab).
struct LedgeGrab
{
    xBaseAsset base;
    // Within this struct the plain name Ledge now means this id and no longer the record type
    // above; the type is reached as Sext::Ledge.
    uid Ledge;
    be<bool> Climbable;
    be<uint8_t> pad[3];
    LinkAsset EventLinksNew;
    // The links end at 36, and the id in the record asks for eight-byte alignment. This word names
    // the rest up to 40.
    be<uint32_t> pad36;

    QX_FIELDS(base, Ledge, Climbable, pad, EventLinksNew, pad36)
};
static_assert(sizeof(LedgeGrab) == 40 && offsetof(LedgeGrab, EventLinksNew) == 28);

// A ledge one character hoists another up (type OdrowLedgeHoist).
struct OdrowLedgeHoist
{
    xBaseAsset base;
    uid Ledge;
    uid Animations;
    uid OdrowTrigger;
    uid WimblyTrigger;
    uid JumpHint;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Ledge, Animations, OdrowTrigger, WimblyTrigger, JumpHint, EventLinksNew)
};
// No filler is needed: 16 for the header, five ids of eight bytes and eight bytes of links make
// 64.
static_assert(sizeof(OdrowLedgeHoist) == 64);

// An object pushed and pulled: moved along (MovementType 0) or turned (1).
struct zPushPullAsset
{
    struct Translate_Type
    {
        be<float> Speed;
        be<float> XDist;
        be<float> XNegDist;
        be<float> ZDist;
        be<float> ZNegDist;

        QX_FIELDS(Speed, XDist, XNegDist, ZDist, ZNegDist)
    };
    struct Rotate_Type
    {
        be<float> Speed;
        be<float> CWAng;
        be<float> CCWAng;
        be<uint8_t> RotationAxis;
        be<uint8_t> pad[3];

        QX_FIELDS(Speed, CWAng, CCWAng, RotationAxis, pad)
    };

    // Size of the union, set by Translate with its five floats. Rotate has three floats, an axis
    // byte and three bytes of filler, 16 in all, and leaves the last four bytes of the union over.
    static constexpr size_t kMovementBytes = 20;

    xBaseAsset base;
    be<uint32_t> icons[3];
    be<uint32_t> CharactersNeeded;
    uid WimblyAnims;
    uid OdrowAnims;
    uid Object;
    be<float> AttachOffset;
    // Starts at 60, which suits the floats in both members. Speed is at the same place in both,
    // but the second float is XDist in one and CWAng in the other, so the tag has to be checked
    // first.
    union
    {
        Translate_Type Translate;
        Rotate_Type Rotate;
    };
    // Stored behind the union, at 60 + 20 = 80, but passed to the visitor ahead of it.
    be<uint8_t> MovementType; // selects the movement
    be<uint8_t> pad81[3];
    be<uint32_t> Flags;
    vec3 VFXOffset;
    be<uint32_t> pad100;
    uid VFXMiddleSpawn;
    uid VFXSideSpawn;
    LinkAsset EventLinksNew;

    // Follows the order of the record but for MovementType, which is taken before the union so
    // that the switch and the visitor both know which movement the 20 bytes hold.
    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("icons", icons);
        v("CharactersNeeded", CharactersNeeded);
        v("WimblyAnims", WimblyAnims);
        v("OdrowAnims", OdrowAnims);
        v("Object", Object);
        v("AttachOffset", AttachOffset);
        v("MovementType", MovementType);
        switch (MovementType.get())
        {
        case 0: v("Translate", Translate); break;
        // Rotate covers 16 of the 20 bytes, so the full size goes along with it. Translate fills
        // the union and needs no size.
        case 1: v.Variant("Rotate", Rotate, kMovementBytes); break;
        default: v.Unused(&Translate, kMovementBytes); break;
        }
        v("pad81", pad81);
        v("Flags", Flags);
        v("VFXOffset", VFXOffset);
        v("pad100", pad100);
        v("VFXMiddleSpawn", VFXMiddleSpawn);
        v("VFXSideSpawn", VFXSideSpawn);
        v("EventLinksNew", EventLinksNew);
    }
};
// The tag's offset also checks the size of the union: 60 + 20 = 80. If a member grew beyond
// kMovementBytes, this would fail before the visitor was given a wrong length.
static_assert(sizeof(zPushPullAsset) == 128 && offsetof(zPushPullAsset, Translate) == 60 &&
              offsetof(zPushPullAsset, MovementType) == 80 && offsetof(zPushPullAsset, EventLinksNew) == 120);

// A house floated down a river (type HouseFloat).
struct zHouseFloatAsset
{
    xBaseAsset base;
    be<uint32_t> icons[3];
    be<bool> Alive;
    be<uint8_t> pad[3];
    vec3 entryZ;
    vec3 entryA;
    vec3 entryB;
    // Three vectors from 32 end at 68; the filler brings the first matrix to 80, a multiple of 16.
    be<uint32_t> pad68[3];
    Matrix43POD startArea;
    Matrix43POD preStartArea;
    be<float> horizontalWidth;
    be<float> verticalWidth;
    be<float> houseSpeed;
    be<float> adjustmentSpeed;
    uid house;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, icons, Alive, pad, entryZ, entryA, entryB, pad68, startArea, preStartArea, horizontalWidth,
              verticalWidth, houseSpeed, adjustmentSpeed, house, EventLinksNew)
};
// A matrix takes 48 bytes, so the two run from 80 to 176. Four floats then lead to 192, where the
// id can start without filler.
static_assert(sizeof(zHouseFloatAsset) == 208 && offsetof(zHouseFloatAsset, startArea) == 80 &&
              offsetof(zHouseFloatAsset, house) == 192);

// Something to sniff out (type Snifflist).
struct zSniffAsset
{
    xBaseAsset base;
    be<uint32_t> icons[3];
    be<bool> Alive;
    be<uint8_t> pad[3];
    uid trigger;
    be<uint8_t> Type;
    // Type is a single byte at 40, and the id behind it has to start at 48, hence seven bytes.
    be<uint8_t> pad41[7];
    uid Object;
    uid VFXRevealSpawn;
    be<float> exposure;
    // Pairs with the float before it to fill eight bytes, so that the next id starts at 72.
    be<uint32_t> pad68;
    uid TobbinSniffAnim;
    Array32<uid> ItemList;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, icons, Alive, pad, trigger, Type, pad41, Object, VFXRevealSpawn, exposure, pad68, TobbinSniffAnim,
              ItemList, EventLinksNew)
};
static_assert(sizeof(zSniffAsset) == 96 && offsetof(zSniffAsset, ItemList) == 80);

// A balloon a house bounces on (type HouseBalloonBounce).
struct zHouseBalloonBounceAsset
{
    xBaseAsset base;
    be<uint32_t> icons[3];
    be<bool> Alive;
    be<uint8_t> pad[3];
    be<float> BounceHeight;
    be<uint8_t> IconType;
    be<uint8_t> pad37[3];
    vec3 balloonPos;
    be<float> balloonRad;
    // Position and radius end at 56; two words bring the model to 64. The model is 64 bytes long,
    // which puts the first animation id at 128.
    be<uint32_t> pad56[2];
    World::ModelInstanceAsset balloonModel;
    uid balloonAnimSet;
    uid TobbinHouseBounceAnim;
    uid WimblyHouseBounceAnim;
    uid OdrowHouseBounceAnim;
    LinkAsset EventLinksNew;
    // Brings the end from 168 to 176, a multiple of 16, in keeping with the model inside the
    // record.
    be<uint32_t> pad168[2];

    QX_FIELDS(base, icons, Alive, pad, BounceHeight, IconType, pad37, balloonPos, balloonRad, pad56, balloonModel,
              balloonAnimSet, TobbinHouseBounceAnim, WimblyHouseBounceAnim, OdrowHouseBounceAnim, EventLinksNew, pad168)
};
static_assert(sizeof(zHouseBalloonBounceAsset) == 176 && offsetof(zHouseBalloonBounceAsset, balloonModel) == 64 &&
              offsetof(zHouseBalloonBounceAsset, EventLinksNew) == 160);

// A springboard a bird throws a character from (type SkawkSpringboard).
struct zSkawkSpringboardAsset
{
    xBaseAsset base;
    be<uint32_t> icons[3];
    // Brings the matrix from 28 to 32. The pry, rope and crank records below have the same word in
    // front of their first matrix.
    be<uint32_t> pad28;
    Matrix43POD field;
    uid skawkLookDir;
    uid wimblyTargetDir;
    be<float> influence;
    be<bool> ForceSkawkPos;
    be<bool> ForceTargetPos;
    be<uint8_t> pad102[2];
    be<float> BounceHeight;
    be<float> BigBounceHeight;
    be<bool> Alive;
    // Alive is at 112, and an id comes next, so the filler runs to 120.
    be<uint8_t> pad113[7];
    uid SkawkSpringboardAnim;
    uid TobbinSpringboardAnim;
    uid WimblySpringboardAnim;
    uid OdrowSpringboardAnim;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, icons, pad28, field, skawkLookDir, wimblyTargetDir, influence, ForceSkawkPos, ForceTargetPos,
              pad102, BounceHeight, BigBounceHeight, Alive, pad113, SkawkSpringboardAnim, TobbinSpringboardAnim,
              WimblySpringboardAnim, OdrowSpringboardAnim, EventLinksNew)
};
// Four animation ids from 120 reach 152, and the links take the last eight bytes. An id added for
// a further character would change both the size here and the one in the registration.
static_assert(sizeof(zSkawkSpringboardAsset) == 160 && offsetof(zSkawkSpringboardAsset, SkawkSpringboardAnim) == 120);

// A place to pry something open (type Pry).
struct zPryAsset
{
    xBaseAsset base;
    be<uint32_t> icons[3];
    be<uint32_t> pad28;
    Matrix43POD field;
    uid DirID;
    uid Script;
    uid OdrowPryAnim;
    be<bool> Alive;
    be<bool> OneShot;
    be<uint8_t> pad106[2];
    LinkAsset EventLinksNew;
    // The links end at 116; three words take the record to 128, a multiple of 16.
    be<uint32_t> pad116[3];

    QX_FIELDS(base, icons, pad28, field, DirID, Script, OdrowPryAnim, Alive, OneShot, pad106, EventLinksNew, pad116)
};
static_assert(sizeof(zPryAsset) == 128 && offsetof(zPryAsset, EventLinksNew) == 108);

// A lever of one character with its casing (type TobbinLever).
struct zTobbinLeverAsset
{
    xBaseAsset base;
    be<uint32_t> icons[3];
    vec3 leverPosition;
    Rotation3 leverOrientation;
    // Position and orientation run from 28 to 52, so twelve bytes are needed to bring the model to
    // 64.
    be<uint32_t> pad52[3];
    World::ModelInstanceAsset leverModel;
    vec3 Scale;
    vec3 casingPosition;
    Rotation3 casingOrientation;
    // The casing repeats the pattern of the lever: its placement ends at 164, and twelve bytes
    // lead to its model at 176.
    be<uint32_t> pad164[3];
    World::ModelInstanceAsset casingModel;
    vec3 casingScale;
    // Scale vectors are twelve bytes long: casingScale ends at 252, and one word brings the id to
    // 256.
    be<uint32_t> pad252;
    uid tobbinLeverAnim;
    be<bool> Alive;
    be<uint8_t> pad265[3];
    LinkAsset EventLinksNew;
    be<uint32_t> pad276[3];

    QX_FIELDS(base, icons, leverPosition, leverOrientation, pad52, leverModel, Scale, casingPosition,
              casingOrientation, pad164, casingModel, casingScale, pad252, tobbinLeverAnim, Alive, pad265,
              EventLinksNew, pad276)
};
// The two models are 112 bytes apart: 64 for the first model, 12 for its scale, 24 for the
// casing's position and orientation and 12 of filler.
static_assert(sizeof(zTobbinLeverAsset) == 288 && offsetof(zTobbinLeverAsset, leverModel) == 64 &&
              offsetof(zTobbinLeverAsset, casingModel) == 176 && offsetof(zTobbinLeverAsset, EventLinksNew) == 268);

// A crank that raises a platform (type Crank).
struct zCrankAsset
{
    xBaseAsset base;
    be<uint32_t> icons[3];
    be<uint32_t> pad28;
    Matrix43POD fieldA;
    Matrix43POD fieldB;
    SoundBankSource SoundThud;
    // Eleven one-byte flags run from here to 151, and pad151 completes the twelfth byte so that
    // CrankSpeed starts at 152. A new flag could take the place of that filler without moving what
    // follows, provided the field list is changed with it.
    be<bool> NoPlat;
    be<bool> ZPlat;
    be<bool> NoTilt;
    be<bool> FieldAFixed;
    be<bool> FieldBFixed;
    be<bool> Dual;
    be<bool> OdrowAllowed;
    be<bool> WimblyAllowed;
    be<bool> TobbinAllowed;
    be<bool> Alive;
    be<bool> direction;
    be<uint8_t> pad151;
    be<float> CrankSpeed;
    be<float> UncrankSpeed;
    be<float> MaxNoTiltHeight;
    be<float> Height;
    uid DirIDA;
    uid DirIDB;
    be<uint8_t> PlatformAxis;
    be<uint8_t> crankAAxis;
    be<uint8_t> crankBAxis;
    // Three axis bytes start at 184; five more bytes bring the animation ids to 192.
    be<uint8_t> pad187[5];
    uid OdrowCrankAnim;
    uid WimblyCrankAnim;
    uid TobbinCrankAnim;
    vec3 firstCrankPosition;
    Rotation3 firstCrankOrientation;
    // No filler in front of this model, unlike the two below: 216 + 12 + 12 is 240, already a
    // multiple of 16. The next placement starts at 304 and ends at 328, so that one needs eight
    // bytes to reach 336.
    World::ModelInstanceAsset firstCrankModel;
    vec3 secondCrankPosition;
    Rotation3 secondCrankOrientation;
    be<uint32_t> pad328[2];
    World::ModelInstanceAsset secondCrankModel;
    vec3 platformPosition;
    Rotation3 platformOrientation;
    be<uint32_t> pad424[2];
    World::ModelInstanceAsset platformModel;
    vec3 Scale;
    LinkAsset EventLinksNew;
    be<uint32_t> pad516[3];

    QX_FIELDS(base, icons, pad28, fieldA, fieldB, SoundThud, NoPlat, ZPlat, NoTilt, FieldAFixed, FieldBFixed, Dual,
              OdrowAllowed, WimblyAllowed, TobbinAllowed, Alive, direction, pad151, CrankSpeed, UncrankSpeed,
              MaxNoTiltHeight, Height, DirIDA, DirIDB, PlatformAxis, crankAAxis, crankBAxis, pad187, OdrowCrankAnim,
              WimblyCrankAnim, TobbinCrankAnim, firstCrankPosition, firstCrankOrientation, firstCrankModel,
              secondCrankPosition, secondCrankOrientation, pad328, secondCrankModel, platformPosition,
              platformOrientation, pad424, platformModel, Scale, EventLinksNew, pad516)
};
// The three models are 96 bytes apart, at 240, 336 and 432: 64 for a model, 24 for the next
// position and orientation and 8 of filler.
static_assert(sizeof(zCrankAsset) == 528 && offsetof(zCrankAsset, SoundThud) == 128 &&
              offsetof(zCrankAsset, DirIDA) == 168 && offsetof(zCrankAsset, firstCrankModel) == 240 &&
              offsetof(zCrankAsset, secondCrankModel) == 336 && offsetof(zCrankAsset, platformModel) == 432 &&
              offsetof(zCrankAsset, EventLinksNew) == 508);

// A rope to cut (type RopeCut).
struct zRopeCutAsset
{
    xBaseAsset base;
    be<uint32_t> icons[3];
    be<uint32_t> pad28;
    Matrix43POD field;
    vec3 ropeFocus;
    // The vector ends at 92; one word brings the id behind it to 96.
    be<uint32_t> pad92;
    uid Script;
    uid WimblyRopeCutAnim;
    be<bool> Alive;
    be<uint8_t> pad113[3];
    LinkAsset EventLinksNew;
    // The links end at 124, so one word completes the 128 bytes.
    be<uint32_t> pad124;

    QX_FIELDS(base, icons, pad28, field, ropeFocus, pad92, Script, WimblyRopeCutAnim, Alive, pad113, EventLinksNew,
              pad124)
};
static_assert(sizeof(zRopeCutAsset) == 128 && offsetof(zRopeCutAsset, EventLinksNew) == 116);

// A ledge to shimmy along, keeping balance (type LedgeShimmy).
struct zLedgeShimmyAsset
{
    struct MaxThreshold_Type
    {
        be<float> MaxSpeed;
        be<float> MaxProbability;

        QX_FIELDS(MaxSpeed, MaxProbability)
    };
    struct MinThreshold_Type
    {
        be<float> MinProbability;

        QX_FIELDS(MinProbability)
    };

    xBaseAsset base;
    be<uint32_t> icons[3];
    Array32<uid> triggers;
    be<float> ShimmySpeed;
    // In the record the lower threshold comes first, at 40, and the upper one at 44, though their
    // types are declared the other way round. The two differ in size, four bytes against eight, so
    // they can't be swapped.
    MinThreshold_Type MinThreshold;
    MaxThreshold_Type MaxThreshold;
    be<float> FullBalanceDistance;
    be<float> FullBalanceTime;
    be<float> OffBalanceDuration;
    be<int32_t> BalanceNumButtonPress;
    // Seven four-byte values and the two thresholds' floats leave off at 68; this word brings the
    // id to 72.
    be<uint32_t> pad68;
    uid Ledge;
    uid WimblyShimmyAnim;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, icons, triggers, ShimmySpeed, MinThreshold, MaxThreshold, FullBalanceDistance, FullBalanceTime,
              OffBalanceDuration, BalanceNumButtonPress, pad68, Ledge, WimblyShimmyAnim, EventLinksNew)
};
// The array starts at 28 right behind the icon data, which its four-byte alignment allows. An id
// there would have needed filler first.
static_assert(sizeof(zLedgeShimmyAsset) == 96 && offsetof(zLedgeShimmyAsset, Ledge) == 72);

// A branch that bends under weight and snaps (type BranchSwitch).
struct zBranchSwitchAsset
{
    xBaseScene base;
    // The 16-byte header already ends at a multiple of 16, so the model follows it directly and
    // ends at 80.
    World::ModelInstanceAsset ModelInstance;
    vec3 Pos;
    // Five orientations of twelve bytes run from 92 to 152. They are separate members and not an
    // array, so code that goes through the stages of the bend has to name them.
    Rotation3 OriginalOrientation;
    Rotation3 LightBendOrientation;
    Rotation3 HeavyBendOrientation;
    Rotation3 MaxBendOrientation;
    Rotation3 SnapOrientation;
    be<float> MaxBendTimer;
    be<float> BendSpeed;
    be<float> RestoreSpeed;
    SoundBankSource SoundBend;
    SoundBankSource SoundRestore;
    SoundBankSource SoundSnap;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, ModelInstance, Pos, OriginalOrientation, LightBendOrientation, HeavyBendOrientation,
              MaxBendOrientation, SnapOrientation, MaxBendTimer, BendSpeed, RestoreSpeed, SoundBend, SoundRestore,
              SoundSnap, EventLinksNew)
};
// Three floats bring 152 to 164, and three sounds of twelve bytes bring that to 200, where the
// links start.
static_assert(sizeof(zBranchSwitchAsset) == 208 && offsetof(zBranchSwitchAsset, SoundBend) == 164 &&
              offsetof(zBranchSwitchAsset, EventLinksNew) == 200);

// A slope to slide down (type Slope).
struct zSlopeAsset
{
    xBaseAsset base;
    Array32<uid> triggers;
    uid SlopeCurve;
    uid AICurve;
    be<float> SlideSpeed;
    be<float> MoveSpeed;
    be<float> MoveAccel;
    be<bool> Alive;
    be<uint8_t> pad53[3];
    uid TobbinSlideAnim;
    uid WimblySlideAnim;
    uid OdrowSlideAnim;
    uid SkawkSlideAnim;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, triggers, SlopeCurve, AICurve, SlideSpeed, MoveSpeed, MoveAccel, Alive, pad53, TobbinSlideAnim,
              WimblySlideAnim, OdrowSlideAnim, SkawkSlideAnim, EventLinksNew)
};
// The flag at 52 and its three bytes of filler end at 56, so the four animation ids follow without
// a gap and reach the links at 88.
static_assert(sizeof(zSlopeAsset) == 96 && offsetof(zSlopeAsset, TobbinSlideAnim) == 56);

// A surface characters sink into: its place an object (SurfaceType 0) or a
// position (1); its death depth the character's height (DeathType 0) or given
// (1).
struct zSinkingSurfaceAsset
{
    struct ObjectSurface_Type
    {
        uid SurfaceEntity;

        QX_FIELDS(SurfaceEntity)
    };
    struct PositionSurface_Type
    {
        uid PositionDirWidget;

        QX_FIELDS(PositionDirWidget)
    };
    struct CharacterHeight_Type
    {
        // Stored and visited for DeathType 0 as well, so that case is not empty even though the
        // depth is not a given one.
        be<float> HiddenDeathDepth;

        QX_FIELDS(HiddenDeathDepth)
    };
    struct SpecifiedDepth_Type
    {
        be<float> DeathDepth;

        QX_FIELDS(DeathDepth)
    };

    xBaseAsset base;
    Array32<uid> triggers;
    be<bool> CanJump;
    be<uint8_t> pad25[3];
    be<float> JumpSpeed;
    be<float> JumpTimerMax;
    be<uint8_t> SurfaceType; // selects the surface's place
    be<uint8_t> pad37[3];
    // Either member is a single id of eight bytes. The bytes look the same in both cases, and
    // SurfaceType alone tells what the id refers to.
    union
    {
        ObjectSurface_Type Object;
        PositionSurface_Type Position;
    };
    be<float> SinkingRate;
    be<float> SurfaceWalkingSpeed;
    be<float> SubmergedWalkingSpeed;
    be<bool> Alive;
    // Shares a word with Alive in front of it, at 61 and 60, with two bytes of filler behind. Its
    // union follows at once, at 64.
    be<uint8_t> DeathType; // selects the death depth
    be<uint8_t> pad62[2];
    union
    {
        CharacterHeight_Type Character;
        SpecifiedDepth_Type Specified;
    };
    be<uint32_t> pad68;
    uid TobbinSinkingAnim;
    uid WimblySinkingAnim;
    uid OdrowSinkingAnim;
    uid SkawkSinkingAnim;
    LinkAsset EventLinksNew;

    // Two unions are resolved independently, each by its own tag, so the four pairings of surface
    // and death depth are possible. Both tags lie in front of their unions, and the visitor
    // therefore gets the fields in the order of the record.
    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("triggers", triggers);
        v("CanJump", CanJump);
        v("pad25", pad25);
        v("JumpSpeed", JumpSpeed);
        v("JumpTimerMax", JumpTimerMax);
        v("SurfaceType", SurfaceType);
        v("pad37", pad37);
        switch (SurfaceType.get())
        {
        case 0: v("Object", Object); break;
        case 1: v("Position", Position); break;
        // The size of one member serves for the union because both members are the same size. A
        // larger member added to it would call for a size constant, as in the push-pull record
        // above.
        default: v.Unused(&Object, sizeof Object); break;
        }
        v("SinkingRate", SinkingRate);
        v("SurfaceWalkingSpeed", SurfaceWalkingSpeed);
        v("SubmergedWalkingSpeed", SubmergedWalkingSpeed);
        v("Alive", Alive);
        v("DeathType", DeathType);
        v("pad62", pad62);
        switch (DeathType.get())
        {
        case 0: v("Character", Character); break;
        case 1: v("Specified", Specified); break;
        // Here too both members are the same size, one float of four bytes, so either would give
        // the right length.
        default: v.Unused(&Character, sizeof Character); break;
        }
        v("pad68", pad68);
        v("TobbinSinkingAnim", TobbinSinkingAnim);
        v("WimblySinkingAnim", WimblySinkingAnim);
        v("OdrowSinkingAnim", OdrowSinkingAnim);
        v("SkawkSinkingAnim", SkawkSinkingAnim);
        v("EventLinksNew", EventLinksNew);
    }
};
// The second union ends at 68, and pad68 brings the animation ids to 72; four of them reach the
// links at 104.
static_assert(sizeof(zSinkingSurfaceAsset) == 112 && offsetof(zSinkingSurfaceAsset, Object) == 40 &&
              offsetof(zSinkingSurfaceAsset, Character) == 64 && offsetof(zSinkingSurfaceAsset, EventLinksNew) == 104);

// Water to swim in (type Water).
struct zWaterAsset
{
    xBaseAsset base;
    // A one-byte flag inside the water record. It is no reference to a record of type Current,
    // which has its own strength, direction and triggers.
    be<bool> Current;
    be<uint8_t> pad17[3];
    Array32<uid> triggers;
    be<float> Strength;
    uid DirID;
    be<bool> Alive;
    be<uint8_t> pad41[3];
    vec3 middle;
    uid TobbinSwimAnim;
    uid WimblySwimAnim;
    uid OdrowSwimAnim;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Current, pad17, triggers, Strength, DirID, Alive, pad41, middle, TobbinSwimAnim, WimblySwimAnim,
              OdrowSwimAnim, EventLinksNew)
};
// The array sits at 20 between flag and strength, which leaves DirID at 32, a multiple of eight,
// without further filler.
static_assert(sizeof(zWaterAsset) == 88 && offsetof(zWaterAsset, DirID) == 32 && offsetof(zWaterAsset, middle) == 44);

// A current that carries what is in it (type Current).
struct zCurrentAsset
{
    xBaseAsset base;
    be<bool> Alive;
    be<uint8_t> pad[3];
    be<float> Strength;
    uid DirID;
    Array32<uid> triggers;
    LinkAsset EventLinksNew;

    QX_FIELDS(base, Alive, pad, Strength, DirID, triggers, EventLinksNew)
};
// Holds flag, strength, direction and triggers like the water record, but in another order: DirID
// is at 24 and the triggers at 32. The two can't be read through one common layout.
static_assert(sizeof(zCurrentAsset) == 48);

// A whirlpool (type Whirlpool).
struct zWhirlpoolAsset
{
    xBaseAsset base;
    vec3 WhirlPosition;
    be<float> Strength;
    be<float> Radius;
    be<float> SpinSpeed;
    be<bool> Clockwise;
    be<bool> Alive;
    be<uint8_t> pad[2];
    LinkAsset EventLinksNew;
    be<uint32_t> pad52;

    QX_FIELDS(base, WhirlPosition, Strength, Radius, SpinSpeed, Clockwise, Alive, pad, EventLinksNew, pad52)
};
// The links end at 52, and pad52 rounds the record to 56. The direction of the spin is a flag of
// its own, next to Alive at 40 and 41.
static_assert(sizeof(zWhirlpoolAsset) == 56 && offsetof(zWhirlpoolAsset, EventLinksNew) == 44);

// A geyser, single (GeyserType 0) or dual (1).
struct zGeyserAsset
{
    struct sSingleGeyser
    {
        // The boost point is at the start of the single geyser but at 24 in the dual one, where
        // the block point comes first. The two layouts have no common beginning to read before the
        // type is known.
        vec3 BoostPoint;
        be<uint32_t> pad;
        uid BoostPushPull;

        QX_FIELDS(BoostPoint, pad, BoostPushPull)
    };
    struct sDualGeyser
    {
        vec3 BlockPoint;
        be<uint32_t> pad;
        uid BlockPushPull;
        vec3 BoostPoint;
        be<uint32_t> pad36;
        uid BoostPushPull;

        QX_FIELDS(BlockPoint, pad, BlockPushPull, BoostPoint, pad36, BoostPushPull)
    };

    // Size of the dual geyser, which is two groups of vector, filler word and id, 24 bytes each.
    // The single geyser has one such group and leaves the second half of the union over.
    static constexpr size_t kGeyserBytes = 48;

    xBaseScene base;
    union
    {
        sSingleGeyser SingleGeyser;
        sDualGeyser DualGeyser;
    };
    // A full 32-bit word, whereas the other tags in this header are single bytes. It lies behind
    // the union, at 16 + 48 = 64.
    be<uint32_t> GeyserType; // selects the geyser
    be<uint32_t> pad68[3];
    World::ModelInstanceAsset HoleModel;
    World::ModelInstanceAsset SpoutModel;
    uid SplashVFX;
    uid DropletRingVFX;
    be<float> Height;
    be<float> RadiusMultiplier;
    be<float> StayHighTime;
    be<float> StayLowTime;
    be<float> BoostTime;
    SoundBankSource SoundIdle;
    SoundBankSource SoundShooting;
    LinkAsset EventLinksNew;
    be<uint32_t> pad276[3];

    // Takes GeyserType first, although it lies behind the union, so that the visitor knows which
    // of the two layouts the bytes from 16 to 64 have.
    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("GeyserType", GeyserType);
        switch (GeyserType.get())
        {
        // The single geyser is 24 bytes long, so the full 48 go along with it; otherwise the
        // second half of the union would be unaccounted for.
        case 0: v.Variant("SingleGeyser", SingleGeyser, kGeyserBytes); break;
        case 1: v("DualGeyser", DualGeyser); break;
        default: v.Unused(&DualGeyser, kGeyserBytes); break;
        }
        v("pad68", pad68);
        v("HoleModel", HoleModel);
        v("SpoutModel", SpoutModel);
        v("SplashVFX", SplashVFX);
        v("DropletRingVFX", DropletRingVFX);
        v("Height", Height);
        v("RadiusMultiplier", RadiusMultiplier);
        v("StayHighTime", StayHighTime);
        v("StayLowTime", StayLowTime);
        v("BoostTime", BoostTime);
        v("SoundIdle", SoundIdle);
        v("SoundShooting", SoundShooting);
        v("EventLinksNew", EventLinksNew);
        v("pad276", pad276);
    }
};
// GeyserType at 64 confirms the 48 bytes of the union. The two models take 80 to 208, two ids and
// five floats lead to 244, and two sounds to the links at 268.
static_assert(sizeof(zGeyserAsset) == 288 && offsetof(zGeyserAsset, GeyserType) == 64 &&
              offsetof(zGeyserAsset, HoleModel) == 80 && offsetof(zGeyserAsset, SoundIdle) == 244 &&
              offsetof(zGeyserAsset, EventLinksNew) == 268);

// Quest cards (type QvQuestCard).
struct zQvQuestCardAsset
{
    // A card: a list of offsets at 8 and offsets at 20 and 28; the rest belongs
    // to its reader.
    struct QuestCard
    {
        // Words without a known type. They stay in the field list, so the visitor still meets them
        // and the offsets behind them hold.
        be<uint32_t> unread[2];
        // The list takes eight bytes in the card, and its elements are 32-bit offsets in their
        // turn. What they lead to is marked opaque, so no field layout is given for it here.
        Array32<Pointer32<Fields::Opaque>> entries;
        be<uint32_t> unread16;
        Pointer32<Fields::Opaque> offset20;
        be<uint32_t> unread24;
        Pointer32<Fields::Opaque> offset28;

        QX_FIELDS(unread, entries, unread16, offset20, unread24, offset28)
    };
    static_assert(sizeof(QuestCard) == 32);

    xBaseScene base;
    Array32<QuestCard> QuestCards;
    LinkAsset EventLinksNew;

    // Written out by hand because the cards go by the name "QuestCard" while the member is called
    // QuestCards. A generated field list would tie the two names together.
    template <class V>
    void VisitFields(V& v)
    {
        v("base", base);
        v("QuestCard", QuestCards);
        v("EventLinksNew", EventLinksNew);
    }
};
static_assert(sizeof(zQvQuestCardAsset) == 32);

// Records known by their fix only: the bytes the fix does not touch are kept as
// filler.

// A header and a model placement at 48 (House).
struct HouseAsset
{
    xBaseScene base;
    // Eight words from 16 to 48. The count is derived from the offset of the model, so it has to
    // change along with it.
    be<uint32_t> unread16[8];
    World::ModelInstanceAsset model;

    QX_FIELDS(base, unread16, model)
};
static_assert(offsetof(HouseAsset, model) == 48 && sizeof(HouseAsset) == 112);

// A header, model placements at 64 and 208 and a sound at 288
// (QvFloatingObjectGenerator).
struct QvFloatingObjectGenerator
{
    xBaseScene base;
    // Twelve words take 16 to 64. The model ends at 128, and the twenty words behind it take 80
    // bytes to reach 208.
    be<uint32_t> unread16[12];
    World::ModelInstanceAsset model64;
    be<uint32_t> unread128[20];
    World::ModelInstanceAsset model208;
    be<uint32_t> unread272[4];
    SoundBankSource sound288;

    QX_FIELDS(base, unread16, model64, unread128, model208, unread272, sound288)
};
// The second model ends at 272 and four words lead to the sound at 288. The sound ends at 300, and
// alignment rounds the record to the 304 given at its registration.
static_assert(offsetof(QvFloatingObjectGenerator, model208) == 208 &&
              offsetof(QvFloatingObjectGenerator, sound288) == 288);

// A header and links at `linksAt` (the dangle points, crawlspaces and step-ups).
template <size_t linksAt>
struct LinksAt
{
    xBaseScene base;
    // The words between header and links: for 72 it is (72 - 16) / 4 = 14, for 104 it is 22 and
    // for 120 it is 26. linksAt has to be a multiple of four above 16: with 74 the division would
    // drop the remainder and leave the links at 72, and below 16 the unsigned subtraction would
    // wrap.
    be<uint32_t> unread16[(linksAt - 16) / 4];
    LinkAsset EventLinksNew;

    QX_FIELDS(base, unread16, EventLinksNew)
};
// Checks the smallest and the largest offset in use, so the arithmetic for the filler is proven at
// compile time and not merely assumed.
static_assert(offsetof(LinksAt<72>, EventLinksNew) == 72 && offsetof(LinksAt<120>, EventLinksNew) == 120);

#pragma GCC diagnostic pop

} // namespace Sext
