// The triggers', volumes', checkpoints' and portals' places in the scene's
// lifecycle, the seams they answer and their part of the state dump.
#include "Game/WorldObjects/zTriggerKinds.h"

#include "Core/x/xEnt.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSave.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Nav/zDirection.h"
#include "Game/Services/zGameServices.h"
#include "Game/Services/zTriggerList.h"
#include "Game/Sound/zSoundFXMultiple.h"
#include "Game/WorldObjects/TriggerPhantom.h"
#include "Game/WorldObjects/zBreakawayPlatform.h"
#include "Game/WorldObjects/zCheckpoint.h"
#include "Game/WorldObjects/zFloatingCollectible.h"
#include "Game/WorldObjects/zFountain.h"
#include "Game/WorldObjects/zHammer.h"
#include "Game/WorldObjects/zHintSphere.h"
#include "Game/WorldObjects/zHitButton.h"
#include "Game/WorldObjects/zPolygonalVolume.h"
#include "Game/WorldObjects/zPortal.h"
#include "Game/WorldObjects/zPlantTrap.h"
#include "Game/WorldObjects/zInflatablePlatform.h"
#include "Game/WorldObjects/zSpinner.h"
#include "Game/WorldObjects/zWaterWheel.h"
#include "Game/WorldObjects/zTiki.h"
#include "Game/WorldObjects/zTrigger.h"
#include "Game/WorldObjects/zTriggerEntity.h"
#include "Schema/Sext/Scene.h"

namespace {

// Guards both ways: a second install or a remove without an install does nothing.
bool s_kindsInstalled = false;

// The scene's tables hand over plain xBase pointers, so each of these callbacks casts to its own
// class and leaves an object of another type alone.
void SetupVolume(xBase* object, zScene*)
{
    if (zPolygonalVolume* volume = xBaseCast<zPolygonalVolume>(object))
        volume->Setup();
}

void SetupPhantom(xBase* object, zScene*)
{
    if (TriggerPhantom* trigger = xBaseCast<TriggerPhantom>(object))
        trigger->Setup();
}

void UpdatePhantom(xBase* object, xScene*, float dt)
{
    if (TriggerPhantom* trigger = xBaseCast<TriggerPhantom>(object))
        trigger->Update(dt);
}

void SetupEntityTrigger(xBase* object, zScene*)
{
    // DoSetup looks up the watched objects in the scene, so they must be findable there by the
    // time this runs.
    if (zTriggerEntity* trigger = xBaseCast<zTriggerEntity>(object))
        trigger->DoSetup();
}

// What the game frame asks of checkpoints, trigger volumes, hint spheres,
// placed sounds, spinners and the world objects the level geometry shows and
// hides; the bungee balls it would show and hide are not built and keep the
// stand-in's answer.
class TriggerWorld final : public zGameWorldStandIn
{
public:
    // Player i at the checkpoint's position i (its first for a player without
    // one of its own), facing the position's yaw; false for anything but a
    // checkpoint, or a checkpoint with no position.
    bool CheckpointPlaces(xBase* object, int players, zPlayerCheckPoint* places) override
    {
        zCheckpoint* checkpoint = xBaseCast<zCheckpoint>(object);
        // The first position is required because it stands in for every missing one; without it
        // some players could be left with no place.
        if (!checkpoint || checkpoint->positionCount == 0 || !checkpoint->positions[0])
            return false;
        for (int i = 0; i < players; ++i)
        {
            // The index is checked before the array is read, and a null position counts as
            // missing. With two positions and four players, players 0 and 1 get their own and
            // players 2 and 3 share the first. `places` must have room for `players` entries.
            const bool own = static_cast<uint32_t>(i) < checkpoint->positionCount && checkpoint->positions[i];
            const zDirection* position = own ? checkpoint->positions[i] : checkpoint->positions[0];
            places[i] = {*position->GetLocation(), position->GetYaw()};
        }
        return true;
    }
    void RewindHintSphere(uint64_t uid) override
    {
        if (zHintSphere* sphere = xBaseCast<zHintSphere>(zSceneFindObject(uid)))
            sphere->Rewind();
    }
    void AllowHintspherePlay(bool allow) override { zHintSphere::AllowHintspherePlay = allow; }
    zSoundAssetMultiple* PlacedSound(uint64_t uid) override { return zSoundFXMultipleFind(uid); }
    bool TriggerContains(xBase* object, const xVec3& point) override
    {
        // zTriggerFrom accepts player triggers and entity triggers alike, so both can be asked.
        // Any other object contains no point.
        const zTrigger* trigger = zTriggerFrom(object);
        return trigger && trigger->PointIntersects(point);
    }
    void SpinnerHitDamage(xBase* object, xEnt* toucher) override
    {
        if (zSpinner* spinner = xBaseCast<zSpinner>(object))
            spinner->DoHitDamage(toucher);
    }
    // The casts are tried in turn and the first that succeeds ends the chain. An object of none of
    // these types is left unchanged, so a new type that the level geometry should show and hide
    // needs its own branch.
    void SetBSPVisible(xBase* object, bool visible) override
    {
        if (zFloatingCollectible* collectible = xBaseCast<zFloatingCollectible>(object))
            collectible->SetVisible(visible, true);
        else if (zFountain* fountain = xBaseCast<zFountain>(object))
            fountain->SetVisibility(visible);
        else if (zTiki* tiki = xBaseCast<zTiki>(object))
            tiki->SetBSPVisible(visible);
        else if (zHitButton* button = xBaseCast<zHitButton>(object))
            button->SetBSPVisible(visible);
        else if (zHammer* hammer = xBaseCast<zHammer>(object))
            hammer->SetVisible(visible);
        else if (zSpinner* spinner = xBaseCast<zSpinner>(object))
            spinner->SetVisible(visible);
        else if (zPlantTrap* plant = xBaseCast<zPlantTrap>(object))
            plant->SetVisible(visible);
        else if (zInflatablePlatform* platform = xBaseCast<zInflatablePlatform>(object))
            platform->SetVisible(visible);
        else if (zWaterWheel* wheel = xBaseCast<zWaterWheel>(object))
            wheel->SetVisible(visible);
        else if (zBreakawayPlatform* platform = xBaseCast<zBreakawayPlatform>(object))
        {
            // Collision follows visibility here, otherwise a hidden platform could still be stood
            // on or bumped into.
            platform->SetVisible(visible);
            platform->SetCollision(visible);
        }
    }
};

// Has static lifetime because the game keeps a pointer to it between install and remove. Its
// address is also how removal recognises that this world is the one in use.
TriggerWorld s_world;

// The order must match the `setups` array in zTriggerKindsInstall, which pairs the two by index.
// Removal walks this same list, so a type added here is also taken out again.
constexpr uint32_t kSetupTypes[] = {zPolygonalVolume::kType, TriggerPhantom::kType, zTriggerEntity::kType};

// The scene's progress through its checkpoints and portals: the active
// checkpoint and the pending change of scene.
void WriteSceneExits(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("activeCheckpoint");
    json.Hex(zCheckpoint::ActiveID());
    json.Key("pendingPortal");
    const zScene* scene = globals.sceneCur;
    // Without a scene, or with no change of scene pending, the key is still written with a null
    // value, so the section keeps the same keys.
    if (!scene || !scene->pendingPortal.IsPending())
        json.Null();
    else
    {
        const zPortalPending& pending = scene->pendingPortal;
        json.BeginObject();
        json.Key("portal");
        // A pending change need not have a portal asset behind it; the id is then written as 0.
        json.Hex(pending.assetPortal ? pending.assetPortal->base.id.Get() : 0);
        json.Key("path");
        json.String(pending.GetScenePath());
        json.Key("camera");
        json.Hex(pending.GetCameraID());
        json.Key("directions");
        json.Int(pending.GetDirectionIDCount());
        json.EndObject();
    }
    json.EndObject();
}

// A static object ties the section name "checkpoints" to its writer.
System::StateDumpSection s_sceneExitsSection("checkpoints", WriteSceneExits);

} // namespace

void zTriggerKindsInstall()
{
    if (s_kindsInstalled)
        return;
    // Entry i belongs to kSetupTypes[i]. Swapping two entries would hand objects to a callback
    // whose cast rejects them, and their set-up would be skipped without any error.
    const zSceneKindFn setups[] = {SetupVolume, SetupPhantom, SetupEntityTrigger};
    for (size_t i = 0; i < std::size(kSetupTypes); ++i)
    {
        // A type without a row in the scene's table is passed over, and the others are still
        // installed.
        if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, kSetupTypes[i]))
            kind->setup = setups[i];
    }
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, TriggerPhantom::kType))
        kind->update = UpdatePhantom;
    // The duties stay once installed (the scene's steps keep no owner's single
    // duty apart); a second install leaves them as they are.
    const auto duty = [](zSceneDuty d, zSceneDutyFn fn) {
        // A duty that already has a function keeps it, so installing again after a removal does
        // not add it a second time.
        if (!zSceneDutyInstalled(d))
            zSceneInstallDuty(d, SCENE_OWNER_WORLD_OBJECTS, fn);
    };
    // The lambdas capture nothing and only drop the arguments their target does not take, so they
    // hold no state that could outlive a removal.
    duty(SCENE_DUTY_SETUP_TRIGGER_LIST, [](zScene*, float) { zSceneSetupTriggers(); });
    duty(SCENE_DUTY_UPDATE_TRIGGER_ENTITIES, [](zScene*, float) { zTriggerEntity_SceneUpdate(); });
    duty(SCENE_DUTY_EXIT_TRIGGERS, [](zScene*, float) { zTriggerSceneExit(); });
    duty(SCENE_DUTY_START_CHECKPOINTS, [](zScene* scene, float) { zCheckpoint::SceneInit(scene); });
    // Two separate duties lead to the same SceneReset: one during the scene's set-up and one when
    // the scene is reset.
    duty(SCENE_DUTY_SETUP_CHECKPOINTS_RESET, [](zScene* scene, float) { zCheckpoint::SceneReset(scene); });
    duty(SCENE_DUTY_RESET_CHECKPOINTS, [](zScene* scene, float) { zCheckpoint::SceneReset(scene); });
    g_saveStateCalls.activeCheckpoint = zCheckpoint::ActiveID;
    g_triggerList.Install(&zTriggerSceneList());
    if (g_game.world == g_gameStandIns.world)
        g_game.world = &s_world;
    s_kindsInstalled = true;
}

// Undoes the table rows, the trigger list, the world and the save-state call, but not the scene
// duties, which stay installed.
void zTriggerKindsRemove()
{
    if (!s_kindsInstalled)
        return;
    g_triggerList.Install(nullptr);
    if (g_game.world == &s_world)
        g_game.world = g_gameStandIns.world;
    // The same ownership test as for the world: the call is cleared only while it still points to
    // this checkpoint function.
    if (g_saveStateCalls.activeCheckpoint == zCheckpoint::ActiveID)
        g_saveStateCalls.activeCheckpoint = nullptr;
    for (uint32_t type : kSetupTypes)
    {
        if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, type))
            kind->setup = nullptr;
    }
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, TriggerPhantom::kType))
        kind->update = nullptr;
    // Cleared last, which lets a later zTriggerKindsInstall fill the rows and pointers again.
    s_kindsInstalled = false;
}
