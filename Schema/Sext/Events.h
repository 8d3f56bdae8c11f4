// Event-parameter records: what a link sends with an event. Every record derives
// from EventAny through EventActionNew (records that make an object act) or
// EventNotifyNew (records that notify). A parameter record is fixed by the event
// id it is sent with; only the records that carry text hold offsets.
//
// Sections:
//   1. Enumerations stored in parameter records
//   2. Base records
//   3. Notifications
//   4. Actions: numbers, widgets and vectors
//   5. Actions: objects, players and combat
//   6. Actions: animation, effects and presentation
//   7. Actions: scene, camera and system settings
//   8. Actions with a union
//   9. Actions that carry text
#pragma once

#include "Schema/Sext/Vectors.h"
#include "Shared/Assets/DynamicFields.h"
#include "Shared/Assets/Fields.h"

namespace Sext {

// --- 1. Enumerations stored in parameter records ---------------------------------
// Members that the readers of the records name; the others are stored numbers.

// The cause of a hit. 53 is a knock-back dealt by one particular character;
// 13, 15, 17, 18 and 22 are not used. Stored as a number (no names in dumps).
enum class eHitSource : int32_t
{
    // Values are written out because records hold the number. With implicit numbering,
    // eHitSourceEVENT_KILL would follow eHitSourceENEMY_ELECTRIFY = 12 as 13 instead of 14, and
    // the members after it would shift too, giving stored hits another cause.
    eHitSourceEVENT = 0, eHitSourceGENERAL = 1, eHitSourceEXPLOSION = 2, eHitSourceZERO_POINT = 3,
    eHitSourceJUGGLE = 4, eHitSourceLASER_PLAYER = 5, eHitSourceLASER_ENEMY = 6, eHitSourceSURFACE = 7,
    eHitSourceDEATHPLANE = 8, eHitSourceKNOCKBACK = 9, eHitSourceENEMY_HEAVY = 10, eHitSourceENEMY_LIGHT = 11,
    eHitSourceENEMY_ELECTRIFY = 12, eHitSourceEVENT_KILL = 14, eHitSourceDOT = 16, eHitSourceDOT_DROWN = 19,
    eHitSourceDEATHPLANE_DROWN = 20, eHitSourceDEATHPLANE_FALL = 21, eHitSourceCAVE_WORM = 23,
    eHitSourceDART_GUN = 24, eHitSourceSNARE = 25, eHitSourcePLANT = 26, eHitSourceSPIN_ATTACK = 27,
    eHitSourceSPIN_NOHAMMER_ATTACK = 28, eHitSourceHAMMER_ATTACK = 29, eHitSourceHAMMER_CRUSHING_ATTACK = 30,
    eHitSourcePUCK_ATTACK = 31, eHitSourceSPIN_TUMBELBUFF_ATTACK = 32, eHitSourceHAMMER_TUMBELBUFF_ATTACK = 33,
    eHitSourcePUCK_TUMBELBUFF_ATTACK = 34, eHitSourceSPIN_POWERUP_ATTACK = 35,
    eHitSourceHAMMER_POWERUP_ATTACK = 36, eHitSourcePUCK_POWERUP_ATTACK = 37, eHitSourceTURRET1 = 38,
    eHitSourceSPLASH_SPIN = 39, eHitSourceSPLASH_HAMMER = 40, eHitSourceSPLASH_PUCK = 41,
    eHitSourceHIGH_FALL_QX = 42, eHitSourceSPLASH_NPCSpawner = 43, eHitSourcePROJECTILE = 44,
    eHitSourceQX_PROJECTILE_NPC_BOMB_EXPLOSION = 45, eHitSourcePLAYER_FLUID = 46, eHitSourceGRUMWICK_STUN = 47,
    eHitSourceGRUMWICK_DAMAGE = 48, eHitSourceTUMBELBUFF_CANDY = 49, eHitSourceBUNGEE = 50,
    eHitSourceTUMBELBUFF_BUNGEE = 51, eHitSourceSPLASHBACK = 52, eHitSourceCHARACTER_KNOCKBACK = 53,
    eHitSourceQX_ELECTRIC_ARC = 54, eHitSourceRUBBER_BAND = 55, eHitSourcePLAYER = 56, eHitSourceBUG_CATCH = 57,
    eHitSourceBIPLANE_PLAYER1 = 58, eHitSourceBIPLANE_PLAYER2 = 59, eHitSourceBIPLANE_PLAYER3 = 60,
    // The END member is one past the highest value, 61. Because of the gaps it bounds the range of
    // numbers and is not a count of the named causes.
    eHitSourceBIPLANE_PLAYER4 = 61, END_eHitSourceENUM = 62,
};
// An enum without members still has a use: the fixed underlying type makes it four bytes wide and
// lets it hold whatever 32-bit number a record stores, while keeping it a distinct type from the
// other enums. Compare such values as numbers, or add members with explicit values. The same goes
// for the empty enums below.
enum class eJawboneSpeechType : int32_t
{
};
enum class ePressSource : int32_t
{
};
enum class eMethod : int32_t
{
};
enum class eBossMeterType : int32_t
{
};
enum class eDestroyedBy : int32_t
{
};
enum class ePlayerTypeQv : int32_t
{
};
enum class eKillType : int32_t
{
};
// The members are passed to QX_ENUM as arguments, unlike the plain enums above. END_eState_ENUM is
// one past the last state, 10, so a state added at the end takes 11 and moves it to 12.
QX_ENUM(eGameStateCombined, int32_t, eState_Title_Start = 0, eState_Title_Attract = 1, eState_Pause_Pause = 2,
        eState_Pause_TRC = 3, eState_Pause_Join = 4, eState_Pause_Misc = 5, eState_Game_FirstTime = 6,
        eState_Game_Playing = 7, eState_Game_SceneSwitch = 8, eState_Game_Dead = 9, eState_Game_Exit = 10,
        END_eState_ENUM = 11)
QX_ENUM(eNPCMoveType, int32_t, eNPCMoveType_Mosey = 0, eNPCMoveType_Walk = 1, eNPCMoveType_Jog = 2,
        eNPCMoveType_Run = 3, eNPCMoveType_Sprint = 4, eNPCMoveType_Stalk = 5, eNPCMoveType_Charge = 6,
        eNPCMoveType_Custom = 7, END_eNPCMoveType_ENUM = 8)
QX_ENUM(FogInterpolationMode, int32_t, FOGMODE_None = 0, FOGMODE_Linear = 1, FOGMODE_Exponential = 2,
        FOGMODE_Exponential2 = 3, FOGMODE_InverseExponential = 4, FOGMODE_InverseExponential2 = 5,
        END_FOGMODE_ENUM = 6)
QX_ENUM(eQXCustomAnimType, int32_t, eQXCustomAnimType_Single = 0, eQXCustomAnimType_AnimPackage = 1)
QX_ENUM(eAimType, int32_t, HitTargetWidget = 0, InDirectionToTarget = 1, InDirectionOfSpawner = 2)

// --- 2. Base records -------------------------------------------------------------
// EventAny (the base of all) is declared with the field-list mechanism.

struct EventActionNew : EventAny
{
};
// The base, not the type's name, puts a record among the notifications: ButtonPressed and
// PlantWasDestroyed derive from here, while EventProjectileApproach derives from EventActionNew.
struct EventNotifyNew : EventAny
{
};
// Actions without parameters.
struct EventActionNoParams : EventActionNew
{
};

// --- 3. Notifications ------------------------------------------------------------

struct EventNotifyCountIs : EventNotifyNew
{
    // A 16-bit signed count, so it covers -32768 to 32767; a larger counter value does not fit.
    be<int16_t> Value;

    QX_FIELDS(Value)
};

// Carries the value on both sides of the change, so a receiver can tell the direction and see
// whether a threshold was crossed without keeping the earlier value itself. For example, oldHP 30
// and HP 10 pass a mark at 20.
struct EventNotifyReachedHitpoint : EventNotifyNew
{
    be<float> oldHP;
    be<float> HP;

    QX_FIELDS(oldHP, HP)
};

struct ReachedHitpoint : EventNotifyReachedHitpoint
{
    // No field is added, so the list is taken from the base by name. A field declared in this
    // struct would not be covered by naming the base alone.
    QX_FIELDS_BASE(EventNotifyReachedHitpoint)
};

struct EventNotifyCinematicDone : EventNotifyNew
{
    be<bool> shouldReset;

    QX_FIELDS(shouldReset)
};

struct EventNotifyTriggeredAnimDone : EventNotifyNew
{
    be<uint32_t> param0;

    QX_FIELDS(param0)
};

struct EventNotifyDispatcher_CombinedGameState : EventNotifyNew
{
    be<eGameStateCombined> param0;

    QX_FIELDS(param0)
};

struct ButtonPressed : EventNotifyNew
{
    be<ePressSource> pressSource;

    QX_FIELDS(pressSource)
};

struct EventNotifyTrap : EventNotifyNew
{
    vec3 trapPosition;
    // Offset 12, right after the vector; the three bytes behind it are padding.
    be<uint8_t> trapType;

    QX_FIELDS(trapPosition, trapType)
};

struct PlantWasDestroyed : EventNotifyNew
{
    be<eDestroyedBy> destroyedBy;

    QX_FIELDS(destroyedBy)
};

// --- 4. Actions: numbers, widgets and vectors ------------------------------------

struct EventActionOneFloat : EventActionNew
{
    be<float> param0;

    QX_FIELDS(param0)
};

struct EventActionOneInt : EventActionNew
{
    // Only 16 bits wide, unlike EventActionOneUnsignedInt below. The two cannot stand in for each
    // other, as the record is two bytes long here and four there.
    be<int16_t> param0;

    QX_FIELDS(param0)
};

struct EventActionOneUnsignedInt : EventActionNew
{
    be<uint32_t> param0;

    QX_FIELDS(param0)
};

struct EventActionOneWidget : EventActionNew
{
    // A uid takes 8 bytes, as this record's registered size shows, and starts on a multiple of 8.
    // That alignment explains the gaps in the records below that put smaller fields before one.
    uid paramWidgetAssetID;

    QX_FIELDS(paramWidgetAssetID)
};

struct EventActionVector : EventActionNew
{
    vec3 param0;

    QX_FIELDS(param0)
};

// A distinct type with the base's layout: the 12 bytes can be read through EventActionVector,
// while the type keeps its own registered name.
struct QXFillWithGooVec : EventActionVector
{
    QX_FIELDS_BASE(EventActionVector)
};

// The 16-bit value ends at 2 and the uid begins at 8, so six bytes of padding lie between them and
// the record is 16 bytes long, not 10.
struct EventActionSetCount : EventActionNew
{
    be<int16_t> param0;
    uid paramWidgetAssetID;

    QX_FIELDS(param0, paramWidgetAssetID)
};

// Four floats fill offsets 0 to 15, so the uid lands on 16 without a gap. This layout also serves
// the UI events registered by id in Events.cpp, and moving a field would change how the parameters
// of those events are read.
struct EventActionLegacy : EventActionNew
{
    be<float> param0;
    be<float> param1;
    be<float> param2;
    be<float> param3;
    uid paramWidgetAssetID;

    QX_FIELDS(param0, param1, param2, param3, paramWidgetAssetID)
};

struct EventActionSetColorIntensity : EventActionNew
{
    be<float> param0;
    be<float> param1;
    be<float> param2;
    be<float> param3;

    QX_FIELDS(param0, param1, param2, param3)
};

struct EventActionScale : EventActionNew
{
    be<float> param0;
    be<float> param1;
    be<float> param2;
    be<float> param3;

    QX_FIELDS(param0, param1, param2, param3)
};

struct EventActionPlatformMotion : EventActionNew
{
    be<float> param0;
    be<float> param1;
    be<float> param2;
    be<float> param3;

    QX_FIELDS(param0, param1, param2, param3)
};

// This record and those down to EventActionPortal repeat the single uid of EventActionOneWidget,
// but they share no base beyond EventActionNew. A field added to one does not reach the others,
// and code written for one does not accept another.
struct EventActionDirection : EventActionNew
{
    uid paramWidgetAssetID;

    QX_FIELDS(paramWidgetAssetID)
};

struct EventActionEnt : EventActionNew
{
    uid paramWidgetAssetID;

    QX_FIELDS(paramWidgetAssetID)
};

struct EventActionEntOrGroup : EventActionNew
{
    uid paramWidgetAssetID;

    QX_FIELDS(paramWidgetAssetID)
};

struct EventActionSwitchWallNet : EventActionNew
{
    uid paramWidgetAssetID;

    QX_FIELDS(paramWidgetAssetID)
};

struct EventActionMovePoint : EventActionNew
{
    uid paramWidgetAssetID;

    QX_FIELDS(paramWidgetAssetID)
};

struct EventActionStoreCheckPoint : EventActionNew
{
    uid paramWidgetAssetID;

    QX_FIELDS(paramWidgetAssetID)
};

struct EventActionPortal : EventActionNew
{
    uid paramWidgetAssetID;

    QX_FIELDS(paramWidgetAssetID)
};

struct EventActionGoodPosDrive : EventActionNew
{
    uid DrivePos;

    QX_FIELDS(DrivePos)
};

struct EventActionMoveToTarget : EventActionNew
{
    be<float> param0;
    be<float> param1;
    uid paramWidgetAssetID;

    QX_FIELDS(param0, param1, paramWidgetAssetID)
};

// The numbering starts at param1, so the field at offset 0 is param1 here and param0 in most
// neighbours. Go by position and not by the digit when comparing records.
struct EventActionTransToAbsoluteDirection : EventActionNew
{
    be<float> param1;
    be<float> param2;
    be<float> param3;
    uid paramWidgetAssetID;

    QX_FIELDS(param1, param2, param3, paramWidgetAssetID)
};

struct EventActionRotSetOrientation : EventActionNew
{
    be<float> param0;
    be<float> param1;
    be<float> param2;

    QX_FIELDS(param0, param1, param2)
};

// The three angles come first, so param0 is the fourth float, at offset 12. In
// EventActionRotSetOrientation param0 is at offset 0, which is where pitch stands here.
struct EventActionRotGotoOrientation : EventActionNew
{
    be<float> pitch;
    be<float> yaw;
    be<float> roll;
    be<float> param0;
    be<float> param1;
    be<float> param2;

    QX_FIELDS(pitch, yaw, roll, param0, param1, param2)
};

struct EventActionAccelerate : EventActionNew
{
    be<float> param0;
    be<float> param1;

    QX_FIELDS(param0, param1)
};

struct EventActionOn : EventActionNew
{
    be<float> param0;

    QX_FIELDS(param0)
};

struct EventActionTimer : EventActionNew
{
    be<float> param0;

    QX_FIELDS(param0)
};

struct EventActionToggle : EventActionNew
{
    be<float> param0;

    QX_FIELDS(param0)
};

// An integer, where On, Timer and Toggle hold a float in the same four bytes. The integer 1 has
// the bits 0x00000001 but the float 1.0 has 0x3F800000, so reading one as the other gives a wrong
// value and no error.
struct EventActionVisible : EventActionNew
{
    be<uint32_t> param0;

    QX_FIELDS(param0)
};

// --- 5. Actions: objects, players and combat -------------------------------------

struct EventActionHit : EventActionNew
{
    be<float> damage;
    be<eHitSource> hitSource;
    vec3 knockback;
    // Offset 20, after two 4-byte fields and the 12-byte vector; padding rounds the record from 21
    // to 24. The name starts with a capital here and with a small letter in
    // EventActionDestructableFlag, so code that handles both must spell each as declared.
    be<bool> SentByDestructable;

    QX_FIELDS(damage, hitSource, knockback, SentByDestructable)
};

struct EventActionDamagePlayer : EventActionNew
{
    be<float> param0;
    // The same cause numbers as hitSource in EventActionHit, also at offset 4. This record has no
    // knockback vector, so its flag follows at 8 and not at 20.
    be<eHitSource> param1;
    be<bool> param2;

    QX_FIELDS(param0, param1, param2)
};

struct EventActionAdjustHitpoint : EventActionNew
{
    be<eMethod> Method;
    be<float> HP;

    QX_FIELDS(Method, HP)
};

struct EventActionHealth : EventActionNew
{
    be<float> param0;

    QX_FIELDS(param0)
};

struct EventActionHealthF : EventActionNew
{
    be<float> param0;
    be<float> param1;

    QX_FIELDS(param0, param1)
};

struct EventActionKill : EventActionNew
{
    be<eKillType> param0;

    QX_FIELDS(param0)
};

struct EventActionDestructableFlag : EventActionNew
{
    be<bool> sentByDestructable;

    QX_FIELDS(sentByDestructable)
};

struct EventActionQXPowerup : EventActionNew
{
    be<uint8_t> type;

    QX_FIELDS(type)
};

struct EventActionQXTurnAttackOnOrOff : EventActionNew
{
    be<uint8_t> attack;
    be<uint8_t> enabled;

    QX_FIELDS(attack, enabled)
};

struct EventActionQXBungeeReturn : EventActionNew
{
    be<bool> PlayFX;
    be<bool> ForceReturn;

    QX_FIELDS(PlayFX, ForceReturn)
};

// Four one-byte flags end at 4, the uid begins at 8 and the bone index at 16. The fields end at 20
// and the uid's alignment rounds the record to 24. A fifth flag placed after cam would fall into
// the gap and leave the later offsets alone.
struct EventActionDrivenBy : EventActionNew
{
    be<bool> param0;
    be<bool> param1;
    be<bool> param2;
    be<bool> cam;
    uid specificPassenger;
    be<int32_t> bone;

    QX_FIELDS(param0, param1, param2, cam, specificPassenger, bone)
};

struct EventActionSetPlayerPosition : EventActionNew
{
    be<bool> param0;
    uid paramWidgetAssetID;

    QX_FIELDS(param0, paramWidgetAssetID)
};

struct EventActionTeleportPlayer : EventActionNew
{
    be<bool> ForceSameScene;
    be<bool> SameScene;

    QX_FIELDS(ForceSameScene, SameScene)
};

// With the uid first there is no gap inside: the offset vector covers 8 to 19, and the last four
// of the 24 bytes are padding.
struct EventActionSpawnCollectibleAtPosition : EventActionNew
{
    uid targetUID;
    vec3 offset;

    QX_FIELDS(targetUID, offset)
};

struct EventActionFollowPath : EventActionNew
{
    // Four bytes, followed by four of padding before the uid at 8. NPCFollowPath inherits this
    // field and the next, so changes here alter both records.
    be<eNPCMoveType> moveType;
    uid paramWidgetAssetID;

    QX_FIELDS(moveType, paramWidgetAssetID)
};

struct NPCFollowPath : EventActionFollowPath
{
    QX_FIELDS_BASE(EventActionFollowPath)
};

// Derives from EventActionNew although its name lacks the word Action, so it is handled as a
// record that makes an object act.
struct EventProjectileApproach : EventActionNew
{
    be<uint32_t> projID;

    QX_FIELDS(projID)
};

// Player index first, character second. In EventActionHudContextAction the ePlayerTypeQv value is
// at offset 0 instead, so the two 8-byte records must not be read through each other.
struct EventActionHudSetPlayer : EventActionNew
{
    be<int32_t> playerIdx;
    be<ePlayerTypeQv> characterID;

    QX_FIELDS(playerIdx, characterID)
};

struct EventActionHudContextAction : EventActionNew
{
    be<ePlayerTypeQv> player;
    be<uint8_t> action;

    QX_FIELDS(player, action)
};

struct EventActionShowCounter : EventActionNew
{
    be<uint32_t> counterIcon;
    // 16 bits at offset 4; two bytes of padding bring the uid to 8.
    be<int16_t> param0;
    uid paramWidgetAssetID;

    QX_FIELDS(counterIcon, param0, paramWidgetAssetID)
};

struct EventActionShowBossMeter : EventActionNew
{
    be<eBossMeterType> BossType;

    QX_FIELDS(BossType)
};

struct EventActionDispatcher_SetPlayerCharacter : EventActionNew
{
    be<uint32_t> param0;
    uid paramWidgetAssetID;

    QX_FIELDS(param0, paramWidgetAssetID)
};

// Five separate bytes, not bits of one word, so each flag can be visited under its own name. The
// record has no padding: a sixth flag would make it 6 bytes long.
struct EventActionControlOff : EventActionNew
{
    be<bool> showLetterbox;
    be<bool> eventSkippable;
    be<bool> idleExtraOff;
    be<bool> allDialogOff;
    be<bool> disablePause;

    QX_FIELDS(showLetterbox, eventSkippable, idleExtraOff, allDialogOff, disablePause)
};

struct EventActionPointerControl : EventActionNew
{
    be<uint32_t> Pointers;

    QX_FIELDS(Pointers)
};

struct EventActionEndOfLevel : EventActionNew
{
    uid portal;
    uid qvOnlyScript;

    QX_FIELDS(portal, qvOnlyScript)
};

// --- 6. Actions: animation, effects and presentation -----------------------------

struct EventActionAnimPlay : EventActionNew
{
    be<uint32_t> param0;
    // The animation records number their parameters with gaps. Offset 4 holds param2 as a float
    // here, param1 as an integer in EventActionAnimPlayRandom and param1 as a float in
    // EventActionAnimPlayMaybe. All three records are 12 bytes long, so choosing the wrong one
    // cannot be noticed from the size.
    be<float> param2;
    be<float> param3;

    QX_FIELDS(param0, param2, param3)
};

struct EventActionAnimPlayRandom : EventActionNew
{
    be<uint32_t> param0;
    be<uint32_t> param1;
    be<float> param3;

    QX_FIELDS(param0, param1, param3)
};

struct EventActionAnimPlayMaybe : EventActionNew
{
    be<uint32_t> param0;
    be<float> param1;
    be<float> param3;

    QX_FIELDS(param0, param1, param3)
};

struct EventActionAnimRefModelPlay : EventActionNew
{
    uid refModelID;
    uid animationAssetID;
    be<uint32_t> firstInstance;
    // Signed, while firstInstance is unsigned, so a comparison or sum of the two mixes signs and a
    // negative count would turn into a large unsigned number.
    be<int32_t> numInstances;
    be<bool> looping;
    be<bool> randomizeStart;

    QX_FIELDS(refModelID, animationAssetID, firstInstance, numInstances, looping, randomizeStart)
};

struct EventActionAnimRefModelStop : EventActionNew
{
    uid refModelID;
    be<uint32_t> firstInstance;
    be<int32_t> numInstances;

    QX_FIELDS(refModelID, firstInstance, numInstances)
};

// Has no bone range, unlike the NPC and platform versions. Four 4-byte fields put the uid at 16
// and the bone index at 24, and four bytes of padding bring the record to 32.
struct EventActionJawboneAnimateOnPlayer : EventActionNew
{
    be<eJawboneSpeechType> paramSpeechType;
    be<float> paramMinAngle;
    be<float> paramMaxAngle;
    be<float> paramSpeechPeriod;
    uid paramVFXAssetID;
    be<int32_t> paramVFXBone;

    QX_FIELDS(paramSpeechType, paramMinAngle, paramMaxAngle, paramSpeechPeriod, paramVFXAssetID, paramVFXBone)
};

// The two 16-bit bone numbers share the first four bytes. With the four fields after them 20 bytes
// precede the uid, which therefore starts at 24; the bone index sits at 32 and the record ends at
// 40.
struct EventActionJawboneAnimateOnNPC : EventActionNew
{
    be<int16_t> FirstBone;
    be<int16_t> LastBone;
    be<eJawboneSpeechType> SpeechType;
    be<float> MinAngle;
    be<float> MaxAngle;
    be<float> SpeechPeriod;
    uid VFXAssetID;
    be<int32_t> VFXBone;

    QX_FIELDS(FirstBone, LastBone, SpeechType, MinAngle, MaxAngle, SpeechPeriod, VFXAssetID, VFXBone)
};

struct EventActionJawboneAnimateOnPlatform : EventActionNew
{
    be<int16_t> paramFirstBone;
    be<int16_t> paramLastBone;
    be<eJawboneSpeechType> paramSpeechType;
    be<float> paramMinAngle;
    be<float> paramMaxAngle;
    uid paramVFXAssetID;
    be<int32_t> paramVFXBone;
    // Comes last here but before the uid in the NPC version. With it moved, 16 bytes precede the
    // uid, which needs no gap, and the last two fields fill 24 to 31. Copy between the two records
    // field by field, not as a block.
    be<float> paramSpeechPeriod;

    QX_FIELDS(paramFirstBone, paramLastBone, paramSpeechType, paramMinAngle, paramMaxAngle, paramVFXAssetID,
              paramVFXBone, paramSpeechPeriod)
};

struct EventActionStartLightEffect : EventActionNew
{
    be<bool> param0;
    uid paramWidgetAssetID;

    QX_FIELDS(param0, paramWidgetAssetID)
};

struct EventActionSetColorMultiplier : EventActionNew
{
    be<float> param0;
    be<float> param1;
    be<float> param2;

    QX_FIELDS(param0, param1, param2)
};

struct EventActionSetTextureBlend : EventActionNew
{
    be<float> param0;
    be<float> param1;
    be<float> param2;
    // A uid, though fields called param3 in other records are floats. The three floats before it
    // end at 12, so four bytes of padding follow and the two uids sit at 16 and 24.
    uid param3;
    uid param4;

    QX_FIELDS(param0, param1, param2, param3, param4)
};

struct EventActionSetShadowCastDepth : EventActionNew
{
    be<float> param0;

    QX_FIELDS(param0)
};

struct EventAttachArcPoint : EventActionNew
{
    be<uint32_t> param0;
    uid paramWidgetAssetID;

    QX_FIELDS(param0, paramWidgetAssetID)
};

struct EventActionAttachUIImage : EventActionNew
{
    uid attachedTo;
    be<uint32_t> boneIdx;

    QX_FIELDS(attachedTo, boneIdx)
};

struct EventActionPlayMovie : EventActionNew
{
    be<uint32_t> param0;
    // A full 32-bit number, unlike the one-byte flags of other records. Together with param0 it
    // fills the eight bytes before the first uid, so narrowing it would not make the record
    // smaller.
    be<uint32_t> paramSkippable;
    uid paramWidgetAssetID;
    uid paramSubtitles;

    QX_FIELDS(param0, paramSkippable, paramWidgetAssetID, paramSubtitles)
};

// Deriving from EventActionNoParams does not make this record empty: it adds a uid. Code that
// takes that base as a sign of no data would miss the subtitles.
struct Dispatcher_SubtitlesOn : EventActionNoParams
{
    uid paramSubtitles;

    QX_FIELDS(paramSubtitles)
};

struct EventActionSetGlobalReverb : EventActionNew
{
    be<uint32_t> reverbType;
    be<float> fadeTime;

    QX_FIELDS(reverbType, fadeTime)
};

struct EventActionSwitch : EventActionNew
{
    be<uint32_t> viewport;
    be<bool> forceRestart;

    QX_FIELDS(viewport, forceRestart)
};

struct EventActionSwitchToBW : EventActionNew
{
    be<float> param0;
    be<bool> param1;

    QX_FIELDS(param0, param1)
};

// --- 7. Actions: scene, camera and system settings -------------------------------

struct EventActionActivateFog : EventActionNew
{
    be<float> param0;

    QX_FIELDS(param0)
};

struct EventActionSetFogStartEnd : EventActionNew
{
    be<float> param0;
    be<float> param1;
    // Stored as a 4-byte enum after the two floats, so the record is 12 bytes long, the same as
    // EventActionSetFogColor, whose three fields are integers.
    be<FogInterpolationMode> fogMode;

    QX_FIELDS(param0, param1, fogMode)
};

// Integer components, while EventActionSetColorMultiplier, also three values in 12 bytes, uses
// floats. Values cannot be copied from one to the other without conversion.
struct EventActionSetFogColor : EventActionNew
{
    be<uint32_t> param0;
    be<uint32_t> param1;
    be<uint32_t> param2;

    QX_FIELDS(param0, param1, param2)
};

struct EventActionSetSkyDome : EventActionNew
{
    be<bool> param0;
    be<bool> param1;

    QX_FIELDS(param0, param1)
};

struct EventActionSetZPlaneParams : EventActionNew
{
    be<float> param0;
    be<float> param1;

    QX_FIELDS(param0, param1)
};

// Each flag stands directly before its own value and is padded to four bytes, giving offsets 0, 4,
// 8 and 12. Putting both flags first would shorten the record to 12 bytes and no longer match the
// registered 16.
struct EventActionSetNearFar : EventActionNew
{
    be<bool> changeNear;
    be<float> nearValue;
    be<bool> changeFar;
    be<float> farValue;

    QX_FIELDS(changeNear, nearValue, changeFar, farValue)
};

struct EventActionSetDoF : EventActionNew
{
    be<bool> Enabled;
    // Starts at 4 because the one-byte flag before it is padded; the five floats then run without
    // gaps to 24.
    be<float> Blur;
    be<float> NearFocusPoint;
    be<float> NearFocusFalloff;
    be<float> FarFocusPoint;
    be<float> FarFocusFalloff;

    QX_FIELDS(Enabled, Blur, NearFocusPoint, NearFocusFalloff, FarFocusPoint, FarFocusFalloff)
};

struct EventActionLightKitScene : EventActionNew
{
    uid LightKitAssetID;
    // Four one-byte flags fill 8 to 11, and the uid's alignment adds four bytes at the end to make
    // 16.
    be<bool> NPC;
    be<bool> Player;
    be<bool> Object;
    be<bool> Environment;

    QX_FIELDS(LightKitAssetID, NPC, Player, Object, Environment)
};

struct EventActionSetGravity : EventActionNew
{
    be<float> param0;
    be<float> param1;
    be<float> param2;

    QX_FIELDS(param0, param1, param2)
};

struct EventActionSetSplitScreenMode : EventActionNew
{
    be<uint32_t> param0;
    be<uint32_t> param1;

    QX_FIELDS(param0, param1)
};

struct EventActionSaveInfoToTextDepot : EventActionNew
{
    be<uint32_t> param0;
    be<uint32_t> param1;
    be<uint32_t> param2;
    be<uint32_t> param3;

    QX_FIELDS(param0, param1, param2, param3)
};

struct EventActionAllowAllPadActiveOnPressStart : EventActionNew
{
    be<bool> param0;

    QX_FIELDS(param0)
};

struct EventActionResetPadStatus : EventActionNew
{
    be<uint32_t> param0;

    QX_FIELDS(param0)
};

struct EventActionAllowDeviceLostSelection : EventActionNew
{
    be<bool> param0;

    QX_FIELDS(param0)
};

// --- 8. Actions with a union -----------------------------------------------------

struct QXPlayAnim_Single
{
    uid Animation;

    QX_FIELDS(Animation)
};

// Like QXPlayAnim_Single this is a part of a record and not a record itself: it has no EventAny
// base and no entry in Events.cpp. The uid and the index end at 12, which alignment rounds to 16,
// the size of the union below.
struct QXPlayAnim_AnimPackage
{
    uid AnimPackage;
    be<uint32_t> AnimIndex;

    QX_FIELDS(AnimPackage, AnimIndex)
};

// The animation a custom-animation event plays: one animation or one entry of an
// animation package, as `type` says.
struct AnimTypeUnionStruct
{
    // The bytes the union occupies whichever member is in use, set by the larger one, AnimPackage;
    // Single fills 8 of the 16. A bigger member would require raising this and the registered size
    // of EventActionQXPlayCustomAnim.
    static constexpr size_t kVariantBytes = 16;

    be<eQXCustomAnimType> type;
    union
    {
        QXPlayAnim_Single Single;           // "_Single"
        QXPlayAnim_AnimPackage AnimPackage; // "_AnimPackage"
    };

    // Written by hand because a fixed QX_FIELDS list cannot choose between union members. It
    // passes on the one member that type selects, together with the size of the whole union, so
    // the visitor can account for the same 16 bytes in each case.
    template <class V>
    void VisitFields(V& v)
    {
        // Visited before the switch, so a visitor that fills in or changes the type has done so by
        // the time the member is picked from it.
        v("type", type);
        switch (type.get())
        {
        case eQXCustomAnimType::eQXCustomAnimType_Single: v.Variant("_Single", Single, kVariantBytes); break;
        case eQXCustomAnimType::eQXCustomAnimType_AnimPackage:
            v.Variant("_AnimPackage", AnimPackage, kVariantBytes);
            break;
        // Reached for a number that is neither 0 nor 1. No member is interpreted; the visitor gets
        // the start of the union as raw bytes. Either member's address would do, as both begin at
        // the same place.
        default: v.Unused(&Single, kVariantBytes); break;
        }
    }
};

struct EventActionQXPlayCustomAnim : EventActionNew
{
    AnimTypeUnionStruct AnimTypeUnion;

    QX_FIELDS(AnimTypeUnion)
};

// The uid and the time end at 12 and are padded to 16, which makes this the larger of the two aim
// variants.
struct HitTargetWidget_Struct
{
    uid targetWidgetID;
    be<float> time; // seconds to reach the target

    QX_FIELDS(targetWidgetID, time)
};

struct InDirectionToTarget_Struct
{
    uid targetWidgetID;

    QX_FIELDS(targetWidgetID)
};

// Where a spawned projectile aims, as `type` says (InDirectionOfSpawner has no
// fields).
struct AimUnionStruct
{
    // Equal to the size of HitTargetWidget_Struct; InDirectionToTarget_Struct uses the first 8
    // bytes. Both begin with targetWidgetID at the same offset, but the time has a meaning only
    // for the first.
    static constexpr size_t kVariantBytes = 16;

    be<eAimType> type;
    union
    {
        HitTargetWidget_Struct HitTargetWidget;         // "_HitTargetWidget"
        InDirectionToTarget_Struct InDirectionToTarget; // "_InDirectionToTarget"
    };

    // Works like the visitor of AnimTypeUnionStruct: type first, then the member it selects, with
    // the full union size passed along.
    template <class V>
    void VisitFields(V& v)
    {
        v("type", type);
        switch (type.get())
        {
        // The enumerator and the union member have the same name, so the eAimType:: prefix is
        // needed; without it the label would name the member, which is not a constant.
        case eAimType::HitTargetWidget: v.Variant("_HitTargetWidget", HitTargetWidget, kVariantBytes); break;
        case eAimType::InDirectionToTarget:
            v.Variant("_InDirectionToTarget", InDirectionToTarget, kVariantBytes);
            break;
        // A valid type ends up here too: InDirectionOfSpawner = 2 has no member, so its 16 bytes
        // are reported as unused, just as for an unknown number.
        default: v.Unused(&HitTargetWidget, kVariantBytes); break;
        }
    }
};

struct SpawnProjectile : EventActionNew
{
    AimUnionStruct aimUnion;

    QX_FIELDS(aimUnion)
};

// --- 9. Actions that carry text --------------------------------------------------
// The text offset at 0 is relocated when the record is sent with one of the
// events that carry text ("Textbox On", "Play Sound by Name", ...); such a record
// is never shared by two links.

struct EventActionOneString : EventActionNew
{
    // Four bytes wide on every platform. A plain char* would take eight in a 64-bit build and no
    // longer match the registered size of 4.
    Pointer32<char> param0;

    QX_FIELDS(param0)
};

struct EventActionTextboxOn : EventActionNew
{
    Pointer32<char> Text;
    be<float> DisplayTime; // seconds
    be<bool> HighPriority;
    // Names the three bytes that alignment would add after HighPriority anyway: 4 + 4 + 1 + 3 =
    // 12. Being a field, they can stand in the list below, so the visited fields cover the whole
    // record without a gap.
    be<uint8_t> filler[3];

    QX_FIELDS(Text, DisplayTime, HighPriority, filler)
};

} // namespace Sext
