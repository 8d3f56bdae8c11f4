// Small control records: the button masher, the player-location connector,
// input mapping overrides, player animation sequences, model references,
// run-time entity templates, locators and pointers.
#pragma once

#include "Schema/Sext/Base.h"
#include "Schema/Sext/Sound.h"
#include "Schema/Sext/Vectors.h"
#include "Shared/Assets/DynamicFields.h"
#include "Schema/World/ModelInstanceAsset.h"

#include <cstddef>

namespace Sext {

QX_ENUM(ButtonType, int32_t, Start = 0, Select = 1, Aux1 = 2, Aux2 = 3, Up = 4, Right = 5, Down = 6, Left = 7,
        L1 = 8, L2 = 9, L3 = 10, L4 = 11, R1 = 12, R2 = 13, R3 = 14, R4 = 15, A = 16, B = 17, C = 18, D = 19, E = 20,
        F = 21, END_ButtonTypeENUM = 22)

QX_ENUM(ePadInput, uint32_t, ePadInput_None = 0, ePadInput_Button = 1, ePadInput_Tilt = 2, ePadInput_Swing = 3,
        ePadInput_ShakeSpeed = 4, ePadInput_ShakeCount = 5)

// The gestures' pads and directions: the remote (primary) or its extension
// (secondary), a tilt, a swing and a shake.
QX_ENUM(ePad, uint8_t, ePad_Primary = 0, ePad_Secondary = 1)
QX_ENUM(ePadTilt, uint8_t, ePadTilt_None = 0, ePadTilt_Up = 1, ePadTilt_Down = 2, ePadTilt_Left = 3,
        ePadTilt_Right = 4)
QX_ENUM(ePadSwing, uint8_t, ePadSwing_None = 0, ePadSwing_Up = 1, ePadSwing_Down = 2, ePadSwing_Left = 3,
        ePadSwing_Right = 4, ePadSwing_Any = 5)
QX_ENUM(ePadShake, uint8_t, ePadShake_None = 0, ePadShake_UpDown = 1, ePadShake_LeftRight = 2,
        ePadShake_ForwardBack = 3, ePadShake_Any = 4)

// A button gesture: the pad's button and how it is asked.
enum ePadButton : uint8_t
{
    ePadButton_DpadUp = 0, ePadButton_DpadDown = 1, ePadButton_DpadLeft = 2, ePadButton_DpadRight = 3,
    ePadButton_A = 4, ePadButton_B = 5, ePadButton_C = 6, ePadButton_D = 7, ePadButton_L1 = 8, ePadButton_L2 = 9,
    ePadButton_LStick = 10, ePadButton_R1 = 11, ePadButton_R2 = 12, ePadButton_RStick = 13, ePadButton_Select = 14,
    ePadButton_Start = 15, ePadButton_None = 16,
};
enum ePadButtonType : uint8_t
{
    ePadButtonType_Press = 0,
    ePadButtonType_Release = 1,
    ePadButtonType_On = 2,
};

// The context actions a player can be offered; the value is also the offer's
// priority (higher wins) and the index of the gesture table.
enum eContextActionID : uint8_t
{
    eContextActionID_None = 0, eContextActionID_Jump = 1, eContextActionID_MeleeAttack = 2,
    eContextActionID_BugSquish = 3, eContextActionID_BugCatch = 4, eContextActionID_RopeTie = 5,
    eContextActionID_OdrowBlowBalloon = 6, eContextActionID_OdrowBlowBalloon_Bridge = 7, eContextActionID_Push = 8,
    eContextActionID_LedgeGrab = 9, eContextActionID_LedgeHoist = 10, eContextActionID_WimblyDangle = 11,
    eContextActionID_FightTrap = 12, eContextActionID_ReleaseTrap = 13, eContextActionID_PopBalloons = 14,
    eContextActionID_Crawl = 15, eContextActionID_StepUp = 16, eContextActionID_Springboard = 17,
    eContextActionID_SpringboardBounce = 18, eContextActionID_Swim = 19, eContextActionID_Sniff = 20,
    eContextActionID_Dig = 21, eContextActionID_SkawkDangle = 22, eContextActionID_PlantTrapped = 23,
    eContextActionID_Slide = 24, eContextActionID_VineSwing = 25, eContextActionID_Pry = 26,
    eContextActionID_TobbinLever = 27, eContextActionID_RopeCut = 28, eContextActionID_Crank = 29,
    eContextActionID_TurnCrank = 30, eContextActionID_WimblyRope = 31, eContextActionID_SinkingSurface = 32,
    eContextActionID_LedgeShimmy = 33, eContextActionID_LedgeShimmyRegainBalance = 34,
    eContextActionID_CaveWormStruggle = 35, eContextActionID_HouseBalloonBounce = 36,
    eContextActionID_HouseFloat = 37, eContextActionID_WiiShake = 38, eContextActionID_WiiSaw = 39,
    END_eContextActionID_ENUM = 40,
};

// Counts presses of a button and reports the rate (type Button_Masher_Widget);
// rates in presses per second.
struct Button_Masher_Widget
{
    xBaseScene base;
    uid Player;
    be<ButtonType> Button;
    be<float> Low_Rate_Threshold;
    be<float> Medium_Rate_Threshold;
    be<float> High_Rate_Threshold;
    be<float> Time_Before_Decay; // seconds
    be<float> Decay_Rate;
    LinkAsset EventLinksNew;

    static World::Entity* Create(World::EntityHandleBase* handle, Button_Masher_Widget* asset);

    QX_FIELDS(base, Player, Button, Low_Rate_Threshold, Medium_Rate_Threshold, High_Rate_Threshold, Time_Before_Decay,
              Decay_Rate, EventLinksNew)
};

// Moves objects to a player's location (type Player_Location_Ent_Connector).
struct Player_Location_Ent_Connector
{
    xBaseScene base;
    Array32<uid> Widgets;
    uid Player;
    be<bool> ContinuousUpdate;
    be<bool> MatchOrientation;
    be<bool> OffsetIsLocal;
    vec3 VectorOffset;
    be<bool> UseAssetOffset;
    be<uint8_t> pad1;
    be<uint8_t> pad2;
    be<uint8_t> pad3;
    LinkAsset EventLinksNew;

    // The live connector (Game/Players/zPlayerLocationEntConnector.cpp).
    static World::Entity* Create(World::EntityHandleBase* handle, Player_Location_Ent_Connector* asset);

    QX_FIELDS(base, Widgets, Player, ContinuousUpdate, MatchOrientation, OffsetIsLocal, VectorOffset, UseAssetOffset,
              pad1, pad2, pad3, EventLinksNew)
};
static_assert(offsetof(Player_Location_Ent_Connector, VectorOffset) == 36 &&
              offsetof(Player_Location_Ent_Connector, EventLinksNew) == 52);

// Gestures that replace the default input of context actions (type
// InputMapping; no object header).
struct InputMappingAsset
{
    // The gesture data for each input kind.
    struct ButtonData
    {
        be<uint8_t> ButtonID;
        be<uint8_t> ButtonType;

        QX_FIELDS(ButtonID, ButtonType)
    };

    struct TiltData
    {
        be<uint8_t> TiltPad;
        be<uint8_t> TiltDir;
        be<float> TiltAngle; // degrees

        QX_FIELDS(TiltPad, TiltDir, TiltAngle)
    };

    struct SwingData
    {
        be<uint8_t> SwingPad;
        be<uint8_t> SwingDir;
        be<float> SwingMag;

        QX_FIELDS(SwingPad, SwingDir, SwingMag)
    };

    struct ShakeSpeedData
    {
        be<uint8_t> ShakePad;
        be<uint8_t> ShakeDir;
        be<float> ShakeSpeedNum;

        QX_FIELDS(ShakePad, ShakeDir, ShakeSpeedNum)
    };

    struct ShakeCountData
    {
        be<uint8_t> ShakePad;
        be<int32_t> ShakeCountNum;

        QX_FIELDS(ShakePad, ShakeCountNum)
    };

    // One gesture: its input kind selects the data.
    struct Gesture
    {
        static constexpr size_t kDataBytes = 8;

        be<ePadInput> inputType;
        union
        {
            ButtonData Button;
            TiltData Tilt;
            SwingData Swing;
            ShakeSpeedData ShakeSpeed;
            ShakeCountData ShakeCount;
        };

        template <class V>
        void VisitFields(V& v)
        {
            v("inputType", inputType);
            switch (inputType.get())
            {
            case ePadInput::ePadInput_Button: v.Variant("Button", Button, kDataBytes); break;
            case ePadInput::ePadInput_Tilt: v.Variant("Tilt", Tilt, kDataBytes); break;
            case ePadInput::ePadInput_Swing: v.Variant("Swing", Swing, kDataBytes); break;
            case ePadInput::ePadInput_ShakeSpeed: v.Variant("ShakeSpeed", ShakeSpeed, kDataBytes); break;
            case ePadInput::ePadInput_ShakeCount: v.Variant("ShakeCount", ShakeCount, kDataBytes); break;
            default: v.Unused(&Tilt, kDataBytes); break;
            }
        }
    };

    // The gesture of one context action.
    struct Action
    {
        be<uint8_t> contextActionID;
        be<uint8_t> pad[7]; // not read
        Pointer32<Gesture> gesture;

        QX_FIELDS(contextActionID, pad, gesture)
    };

    Array32<Action> ActionsArray;

    QX_FIELDS(ActionsArray)
};
static_assert(sizeof(InputMappingAsset::Gesture) == 12 && sizeof(InputMappingAsset::Action) == 12);

// A sequence of animations a player plays on request (type PlayerAnimSeq; no
// object header).
struct PlayerAnimSeq
{
    struct OptionFlags
    {
        be<bool> LoopSeq; // after the last entry, start again at the first

        QX_FIELDS(LoopSeq)
    };

    struct Entry
    {
        uid Animation;
        be<float> BlendTime; // seconds into this entry; below 0: the default, 0: none
        be<float> Speed;
        be<float> LoopTime;  // seconds, for a looping entry
        be<uint8_t> PlayOnce; // 0: the entry loops
        be<uint8_t> pad1[7];
        SoundBankSource Sound; // not played by the player
        be<uint8_t> pad2[8];

        QX_FIELDS(Animation, BlendTime, Speed, LoopTime, PlayOnce, pad1, Sound, pad2)
    };

    OptionFlags Options;
    Array32<Entry> Entries;

    QX_FIELDS(Options, Entries)
};
static_assert(sizeof(PlayerAnimSeq::Entry) == 48 && offsetof(PlayerAnimSeq::Entry, Sound) == 28);

// An object's uid under the hash of its name (type UIDReference; no object
// header, no fix). Also the stub create function of the types whose records
// are only data (a live object with no behaviour).
struct UIDReference
{
    be<uint32_t> nameHash; // xStrHash of the object's name
    be<uint32_t> pad;
    uid target;

    QX_FIELDS(nameHash, pad, target)

    static World::Entity* Create(World::EntityHandleBase* handle, void* record);
};
static_assert(offsetof(UIDReference, target) == 8);

// A model placed by name (type UIDModelReference; no object header).
struct UIDModelReference
{
    be<uint32_t> nameHash;
    be<uint32_t> dummy1;
    be<uint8_t> pad[8];
    World::ModelInstanceAsset mia;
    vec3 location;

    QX_FIELDS(nameHash, dummy1, pad, mia, location)
};
static_assert(offsetof(UIDModelReference, mia) == 16 && offsetof(UIDModelReference, location) == 80);

// What an entity made at run time looks and sounds like (type
// RuntimeEntityAsset; no object header).
struct RuntimeEntityAsset
{
    World::ModelInstanceAsset ModelInstance;
    uid RibbonEffectID;
    uid ActiveFXSpawnID;
    uid SpawnFXSpawnID;
    uid DeathFXSpawnID;
    uid PingFXSpawnID;
    uid TimeoutFXSpawnID;
    SoundSourcesPhysics SoundsPhysics;
    be<uint8_t> pad[8];

    QX_FIELDS(ModelInstance, RibbonEffectID, ActiveFXSpawnID, SpawnFXSpawnID, DeathFXSpawnID, PingFXSpawnID,
              TimeoutFXSpawnID, SoundsPhysics, pad)
};
static_assert(offsetof(RuntimeEntityAsset, SoundsPhysics) == 112);

// A named place (type Locator): no stored fields.
struct Locator
{
    QX_FIELDS()
};

// A pointer object (type Pointer): the program knows only its links.
struct Pointer
{
    be<uint8_t> data[24]; // not read by the program
    Array32<LinkAssetBaseNew> Links;

    QX_FIELDS(data, Links)
};

} // namespace Sext
