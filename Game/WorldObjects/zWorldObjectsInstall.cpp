// The world objects installed: the set-up of tikis, hit buttons, fountains and
// hint spheres by the scene, their updates, the projectile manager among the game modules, and what the
// hero and combat ask of them through their seams.
#include "Game/WorldObjects/zWorldObjectsInstall.h"

#include "Engine/System/StandInReport.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Game/WorldObjects/zBombManager.h"
#include "Game/WorldObjects/zCatapult.h"
#include "Game/WorldObjects/zBreakawayPlatform.h"
#include "Game/WorldObjects/zCollectibleKinds.h"
#include "Game/WorldObjects/zDestructibles.h"
#include "Game/WorldObjects/zExplosiveObject.h"
#include "Game/WorldObjects/zFountain.h"
#include "Game/WorldObjects/zHintSphere.h"
#include "Game/WorldObjects/zHammer.h"
#include "Game/WorldObjects/zHitButton.h"
#include "Game/WorldObjects/zInflatablePlatform.h"
#include "Game/WorldObjects/zPOWGroup.h"
#include "Game/WorldObjects/zPlantTrap.h"
#include "Game/WorldObjects/zProjectile.h"
#include "Game/WorldObjects/zProjectileManager.h"
#include "Game/WorldObjects/zProjectileQX.h"
#include "Game/WorldObjects/zProjectileSpawner.h"
#include "Game/WorldObjects/zPuckReflector.h"
#include "Game/WorldObjects/zSpinner.h"
#include "Game/WorldObjects/zSpringboard.h"
#include "Game/WorldObjects/zTiki.h"
#include "Game/WorldObjects/zTrampoline.h"
#include "Game/WorldObjects/zTrigger.h"
#include "Game/WorldObjects/zWaterWheel.h"
#include "Game/WorldObjects/zTriggerKinds.h"

namespace {

// Ties the world-object classes to the scene, the hero and combat. Installing writes set-up,
// update, save and exit functions into the scene's rows by type number, and hands two static
// adapters to the seams. An adapter turns the caller's general pointer into the concrete class and
// forwards the call; when the pointer is null or of another kind, most queries give a neutral
// value and most commands do nothing. Removing clears the rows and seams again, but the two scene
// duties installed here stay, which is why installing asks for them first.
class HeroWorld final : public zQXHeroWorldStandIn
{
public:
    // The zero vector stands for "not a tiki", the same value as a tiki centred on the origin.
    xVec3 TikiCenter(xBase* object) override
    {
        const zTiki* tiki = xBaseCast<zTiki>(object);
        return tiki ? tiki->GetCenter() : xVec3{};
    }
    bool TikiCheckHammerRecoil(xBase* object) override
    {
        const zTiki* tiki = xBaseCast<zTiki>(object);
        return tiki && tiki->CheckHammerRecoil();
    }
    // The plant trap calls take a typed pointer, so they test for null only and make no cast.
    bool PlantTrapReleasing(const zPlantTrap* plant) override
    {
        return plant && plant->currentState == zPlantTrap::PLANT_Releasing;
    }
    // Goes through ChangeState instead of writing currentState, so the trap handles the change
    // itself.
    void PlantTrapRelease(zPlantTrap* plant) override
    {
        if (plant)
            plant->ChangeState(zPlantTrap::PLANT_Releasing);
    }
    // The number is the trap's own state value; a null trap gives a plain 0, as it does for the
    // strength and the id below.
    int PlantTrapState(const zPlantTrap* plant) override { return plant ? plant->currentState : 0; }
    float PlantTrapStrength(const zPlantTrap* plant) override { return plant ? float(plant->Strength) : 0.0f; }
    xVec3 PlantTrapPosition(const zPlantTrap* plant) override { return plant ? plant->Position() : xVec3{}; }
    uint64_t PlantTrapUID(const zPlantTrap* plant) override { return plant ? plant->id : 0; }
    void TrampolineBouncePlayer(xBase* object, zPlayer* player, const xVec3& normal) override
    {
        if (zTrampoline* trampoline = xBaseCast<zTrampoline>(object))
            trampoline->BouncePlayer(player, normal);
    }
    // Takes the bouncer itself, where the trampoline call above has to find its class from a
    // general object first.
    void BouncePlayer(zBouncer* bouncer, zPlayer* player, const xVec3& normal) override
    {
        if (bouncer)
            bouncer->BouncePlayer(player, normal);
    }
    // Anything but an inflatable platform has no scaling speed, hence the zero vector.
    xVec3 InflatableScaleVelAtPoint(xBase* object, const xVec3& point) override
    {
        const zInflatablePlatform* platform = xBaseCast<zInflatablePlatform>(object);
        return platform ? platform->GetScaleVelAtPoint(point) : xVec3{};
    }
    // Hits only add up in the wheel until its next Update, so several in one frame are all felt
    // together.
    void WaterWheelCollided(xBase* object, const xVec3& point, const xVec3& direction) override
    {
        if (zWaterWheel* wheel = xBaseCast<zWaterWheel>(object))
            wheel->WaterCollided(point, direction);
    }
    // This and the other bomb calls go through Bomb(), so a projectile of another type is ignored
    // or gets a neutral answer.
    void MountedBomb(zProjectile* projectile) override
    {
        if (zProjectileQXBombNPC* bomb = Bomb(projectile))
            bomb->MountedBomb();
    }
    // Other projectiles report MOUNT_NONE, the same as a bomb in that state.
    int BombMountState(zProjectile* projectile) override
    {
        const zProjectileQXBombNPC* bomb = Bomb(projectile);
        return bomb ? bomb->mountState : zProjectileQXBombNPC::MOUNT_NONE;
    }
    bool BombIsWithinMovementTolerance(zProjectile* projectile, const xVec3& p) override
    {
        const zProjectileQXBombNPC* bomb = Bomb(projectile);
        return bomb && bomb->IsWithinMovementTolerance(p);
    }
    void UnMountedBomb(zProjectile* projectile) override
    {
        if (zProjectileQXBombNPC* bomb = Bomb(projectile))
            bomb->UnMountedBomb();
    }
    xVec3 BombPlayerPosition(zProjectile* projectile) override
    {
        const zProjectileQXBombNPC* bomb = Bomb(projectile);
        return bomb ? bomb->GetPlayerPosition() : xVec3{};
    }
    xVec3 BombLastMovementDir(zProjectile* projectile) override
    {
        const zProjectileQXBombNPC* bomb = Bomb(projectile);
        return bomb ? bomb->lastMovementDir : xVec3{};
    }
    // Drops a number outside MOUNT_NONE to MOUNT_ATTACHED before the cast, so mountState keeps to
    // the enumeration's range. It writes the field alone and runs neither MountedBomb nor
    // UnMountedBomb.
    void BombSetMountState(zProjectile* projectile, int state) override
    {
        zProjectileQXBombNPC* bomb = Bomb(projectile);
        if (bomb && state >= zProjectileQXBombNPC::MOUNT_NONE && state <= zProjectileQXBombNPC::MOUNT_ATTACHED)
            bomb->mountState = static_cast<zProjectileQXBombNPC::MountState>(state);
    }
    // A projectile is no scene object: its projectile id stands for it.
    uint64_t BombUID(zProjectile* projectile) override { return projectile ? projectile->projectileID : 0; }

private:
    // The type tag decides the cast and nothing checks the class itself, so a projectile tagged
    // QX_BOMBNPC must be a zProjectileQXBombNPC. A null projectile gives null.
    static zProjectileQXBombNPC* Bomb(zProjectile* projectile)
    {
        return projectile && projectile->projectileType == QX_BOMBNPC ? static_cast<zProjectileQXBombNPC*>(projectile)
                                                                       : nullptr;
    }
};

// Combat's adapter, for explosives, hit buttons and projectiles. It keeps no data of its own: the
// projectile answers come from the projectile passed in or from the projectile manager, which
// therefore has to be started before this is installed.
class WorldCombat final : public zWorldObjectCombatStandIn
{
public:
    void ExplosiveCombatDamage(xBase* object, const zCombatDamageInfo& info) override
    {
        if (zExplosiveObject* explosive = xBaseCast<zExplosiveObject>(object))
            explosive->CombatDamage(info);
    }
    bool HitButtonPressed(const xBase* object) override
    {
        // The const is taken off just for the cast; the result is held as const again and only
        // read.
        const zHitButton* button = xBaseCast<zHitButton>(const_cast<xBase*>(object));
        return button && button->pressed;
    }
    bool HitButtonIsWinding(const xBase* object) override
    {
        const zHitButton* button = xBaseCast<zHitButton>(const_cast<xBase*>(object));
        return button && button->IsWinding();
    }
    // Gives 0 for an object that is no hit button, so the caller should know the kind before
    // reading a meaning into it.
    int HitButtonType(const xBase* object) override
    {
        const zHitButton* button = xBaseCast<zHitButton>(const_cast<xBase*>(object));
        return button ? button->buttonType : 0;
    }
    zProjectile* Projectile(xBase* body) override { return zProjectileFromBody(body); }
    xVec3 ProjectileVelocity(xBase* body) override
    {
        // Stays zero when no projectile belongs to the body.
        xVec3 velocity{};
        if (zProjectile* projectile = zProjectileFromBody(body))
            projectile->physicsEntity.GetVelocity(&velocity);
        return velocity;
    }
    zProjectile* FindProjectileFromID(int id) override
    {
        // A negative id wraps round in the conversion: -1 is looked up as 4294967295.
        return zProjectileManager::sFindProjectileFromID(static_cast<uint32_t>(id));
    }
    // Null gives type 0, no owner and the zero position in these three, so a caller need not test
    // first.
    int Type(const zProjectile* projectile) override { return projectile ? projectile->projectileType : 0; }
    xBase* Owner(const zProjectile* projectile) override { return projectile ? projectile->owner : nullptr; }
    xVec3 Position(const zProjectile* projectile) override { return projectile ? projectile->GetPos() : xVec3{}; }
    void ProcessCollision(zProjectile* projectile, const ProjectileCollisionDetails& details) override
    {
        if (projectile)
            projectile->ProcessCollision(details);
    }
    bool IsExplosive(zProjectile* projectile) override { return projectile && projectile->IsExplosive(); }
    float ExplosiveDamage(zProjectile* projectile) override
    {
        return projectile ? projectile->GetExplosiveDamage() : 0.0f;
    }
    // With no projectile the hit still needs a source, so the general explosion source is given.
    Sext::eHitSource ExplosionHitSource(zProjectile* projectile) override
    {
        return projectile ? projectile->GetExplosionHitSource() : Sext::eHitSource::eHitSourceEXPLOSION;
    }
    void Kill(zProjectile* projectile) override
    {
        if (projectile)
            projectile->Kill();
    }
    void RollingBombCombatDamage(zProjectile* projectile, xEnt* attacker, Sext::eHitSource source) override
    {
        // Tests the class at run time and not the type tag that Bomb() reads; a null projectile or
        // another class gives null and the damage is dropped.
        if (auto* bomb = dynamic_cast<zProjectileQXBombNPC*>(projectile))
            bomb->CombatDamageCB(attacker, source);
    }
    int NumActiveProjectiles(int32_t type) override { return gProjectileManager.GetNumActiveProjectiles(type); }
    bool InEntityTrigger(xBase* owner, xBase* trigger) override
    {
        // A trigger of another class reaches the manager as a null pointer.
        return gProjectileManager.InEntityTrigger(owner, dynamic_cast<const zTrigger*>(trigger));
    }
    // Calls `visit` with the position of each active projectile made from one asset. An object
    // that is no asset wrap, or a wrap without its asset, visits nothing.
    void ForEachActiveProjectile(xBase* asset, const std::function<void(const xVec3&)>& visit) override
    {
        const zProjectileAssetWrap* wrap = dynamic_cast<const zProjectileAssetWrap*>(asset);
        if (!wrap || !wrap->asset)
            return;
        // The manager lists projectiles by kind and different assets can share a kind, so the kind
        // picks the list and the asset pointer picks from it.
        const int32_t kind = zProjectileKindOf(*wrap->asset);
        // The next link is read after `visit` returns, so the visit must not take the current
        // projectile off the list.
        for (const zProjectile* p = gProjectileManager.projectiles[kind]; p; p = p->nextProjectile)
            if (p->projectileAsset == wrap->asset)
                visit(p->GetPos());
    }
    void EmitProjectile(World::EntityHandleBase* asset, const zProjectileLaunchData& launch, xBase* owner) override
    {
        zProjectileManager::sEmit(asset, launch, owner);
    }
    // Passes the arguments on in the same order. Six floats stand in a row, from the radius to the
    // upward knockback, and the compiler would not notice two of them swapped.
    void SphereDamage(xBase* source, const xVec3& centre, float radius, float playerDamage, float objectDamage,
                      float npcDamage, float awayKnockback, float upKnockback, Sext::eHitSource hitSource,
                      zHitTarget target, uint32_t hitFlags, const xVec3* normal) override
    {
        sphere_damage(source, centre, radius, playerDamage, objectDamage, npcDamage, awayKnockback, upKnockback,
                      hitSource, target, hitFlags, normal);
    }
};

// The seams keep pointers to these two objects, so they are static and outlast each install.
HeroWorld s_heroWorld;
WorldCombat s_combat;
bool s_installed = false;

// The set-up and update rows of a kind whose objects set themselves up and
// update themselves.
template <class T>
void SetupKind(xBase* object, zScene*)
{
    // An object that is not a T is passed over, so a wrong type number in a row does no set-up
    // instead of a bad cast.
    if (T* o = xBaseCast<T>(object))
        o->Setup();
}

// Fits any class with an Update that takes the time step; the scene argument goes unused.
template <class T>
void UpdateKind(xBase* object, xScene*, float dt)
{
    if (T* o = xBaseCast<T>(object))
        o->Update(dt);
}

// A tiki is set up by Reset, so it needs its own function in place of SetupKind.
void SetupTiki(xBase* object, zScene*)
{
    if (zTiki* tiki = xBaseCast<zTiki>(object))
        tiki->Reset();
}

// Partner of LoadTiki: what TikiSave writes to the serial, TikiLoad has to read in the same order,
// so change the two together.
void SaveTiki(xBase* object, xSerial* serial)
{
    if (zTiki* tiki = xBaseCast<zTiki>(object))
        tiki->TikiSave(serial);
}

void LoadTiki(xBase* object, xSerial* serial)
{
    if (zTiki* tiki = xBaseCast<zTiki>(object))
        tiki->TikiLoad(serial);
}

// The work for one sphere. The step for the kind as a whole, zHintSphere_Update, comes from the
// scene duty and not from this row.
void UpdateHintSphere(xBase* object, xScene*, float dt)
{
    if (zHintSphere* sphere = xBaseCast<zHintSphere>(object))
        sphere->UpdateParseOne(dt);
}

void ExitHintSphere(xBase* object, zScene*)
{
    if (zHintSphere* sphere = xBaseCast<zHintSphere>(object))
        sphere->SceneExit();
}

} // namespace

// Does nothing when already installed. A type with no row in a scene table is skipped without a
// word, so a missing row shows up only as an object that is never set up or updated.
void zWorldObjectsInstall()
{
    if (s_installed)
        return;
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zTiki::kType))
        kind->setup = SetupTiki;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zTiki::kType))
        kind->update = UpdateKind<zTiki>;
    // Tikis are the one kind given save and load functions directly here.
    zSceneInstallSaveKind(zTiki::kType, SaveTiki, LoadTiki);
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zHitButton::kType))
        kind->setup = SetupKind<zHitButton>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zHitButton::kType))
        kind->update = UpdateKind<zHitButton>;
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zHammer::kType))
        kind->setup = SetupKind<zHammer>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zHammer::kType))
        kind->update = UpdateKind<zHammer>;
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zSpinner::kType))
        kind->setup = SetupKind<zSpinner>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zSpinner::kType))
        kind->update = UpdateKind<zSpinner>;
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zPuckReflector::kType))
        kind->setup = SetupKind<zPuckReflector>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zPuckReflector::kType))
        kind->update = UpdateKind<zPuckReflector>;
    // Spawners get an update row but no set-up row; springboards below are treated the same way.
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zProjectileSpawner::kType))
        kind->update = UpdateKind<zProjectileSpawner>;
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zPlantTrap::kType))
        kind->setup = SetupKind<zPlantTrap>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zPlantTrap::kType))
        kind->update = UpdateKind<zPlantTrap>;
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zTrampoline::kType))
        kind->setup = SetupKind<zTrampoline>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zTrampoline::kType))
        kind->update = UpdateKind<zTrampoline>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zSpringboard::kType))
        kind->update = UpdateKind<zSpringboard>;
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zInflatablePlatform::kType))
        kind->setup = SetupKind<zInflatablePlatform>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zInflatablePlatform::kType))
        kind->update = UpdateKind<zInflatablePlatform>;
    // Setup starts the wheel's body and builds its base matrix, which Create leaves undone, so
    // without this row Update would have neither.
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zWaterWheel::kType))
        kind->setup = SetupKind<zWaterWheel>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zWaterWheel::kType))
        kind->update = UpdateKind<zWaterWheel>;
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zCatapult::kType))
        kind->setup = SetupKind<zCatapult>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zCatapult::kType))
        kind->update = UpdateKind<zCatapult>;
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zBreakawayPlatform::kType))
        kind->setup = SetupKind<zBreakawayPlatform>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zBreakawayPlatform::kType))
        kind->update = UpdateKind<zBreakawayPlatform>;
    // One static call serves every breakaway platform at scene exit. The test matters after a
    // remove and a second install, when the duty is still there.
    if (!zSceneDutyInstalled(SCENE_DUTY_EXIT_BREAKAWAY_PLATFORMS))
        zSceneInstallDuty(SCENE_DUTY_EXIT_BREAKAWAY_PLATFORMS, SCENE_OWNER_WORLD_OBJECTS,
                          [](zScene*, float) { zBreakawayPlatform::zBreakawayPlatformSceneExit(); });
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zFountain::kType))
        kind->setup = SetupKind<zFountain>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zFountain::kType))
        kind->update = UpdateKind<zFountain>;
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zHintSphere::kType))
        kind->setup = SetupKind<zHintSphere>;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zHintSphere::kType))
        kind->update = UpdateHintSphere;
    // Hint spheres are the only kind given a row in the exit table here.
    if (zSceneObjectKind* kind = zSceneKindRow(g_sceneExitKinds, zHintSphere::kType))
        kind->operation = ExitHintSphere;
    // The duty stays once installed (the scene's steps keep no owner's single
    // duty apart); a second install leaves it as it is.
    if (!zSceneDutyInstalled(SCENE_DUTY_UPDATE_HINT_SPHERES))
        zSceneInstallDuty(SCENE_DUTY_UPDATE_HINT_SPHERES, SCENE_OWNER_WORLD_OBJECTS,
                          [](zScene*, float dt) { zHintSphere::zHintSphere_Update(dt); });
    // Comes before the seams, because the combat adapter answers from the projectile manager as
    // soon as it is installed.
    zProjectileManager_Startup();
    g_heroWorld.Install(&s_heroWorld);
    g_worldObjectCombat.Install(&s_combat);
    // These groups of objects install themselves; each call has its partner in
    // zWorldObjectsRemove.
    zDestructiblesInstall();
    zBombManagerInstall();
    zExplosiveObjectInstall();
    zTriggerKindsInstall();
    zCollectibleKindsInstall();
    zPOWInstall();
    // Each class listed here must also stand in the RemoveAnimTables calls, or its tables stay
    // behind after a remove.
    zTiki::InstallAnimTables();
    zHitButton::InstallAnimTables();
    zHammer::InstallAnimTables();
    zSpinner::InstallAnimTables();
    zPlantTrap::InstallAnimTables();
    zSpringboard::InstallAnimTables();
    zBreakawayPlatform::InstallAnimTables();
    System::ReportStandIn("world objects", "qx: the bungee balls are not built\n");
    // Set last, once all the steps above are done.
    s_installed = true;
}

// Undoes the install from the far end: animation tables and groups first, then the seams, the
// projectile manager and the scene rows. Without an earlier install it returns at once.
void zWorldObjectsRemove()
{
    if (!s_installed)
        return;
    zTiki::RemoveAnimTables();
    zHitButton::RemoveAnimTables();
    zHammer::RemoveAnimTables();
    zSpinner::RemoveAnimTables();
    zPlantTrap::RemoveAnimTables();
    zSpringboard::RemoveAnimTables();
    zBreakawayPlatform::RemoveAnimTables();
    zPOWRemove();
    zCollectibleKindsRemove();
    zTriggerKindsRemove();
    zDestructiblesRemove();
    zBombManagerRemove();
    zExplosiveObjectRemove();
    // The seams let go of the adapters before the projectile manager is removed, so no call can
    // reach it through them afterwards.
    g_worldObjectCombat.Install(nullptr);
    g_heroWorld.Install(nullptr);
    zProjectileManager_Remove();
    // Has to match the set-up rows filled by the install: a kind left out would keep its function
    // after the remove. Spawners and springboards are absent because they were given none.
    for (uint32_t type : {zTiki::kType, zHitButton::kType, zHammer::kType, zSpinner::kType, zPuckReflector::kType,
                          zPlantTrap::kType, zFountain::kType, zHintSphere::kType, zTrampoline::kType,
                          zInflatablePlatform::kType, zWaterWheel::kType, zCatapult::kType,
                          zBreakawayPlatform::kType})
    {
        if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, type))
            kind->setup = nullptr;
    }
    zSceneRemoveSaveKind(zTiki::kType);
    // The same thirteen kinds with spawners and springboards added, fifteen in all, as in the
    // install.
    for (uint32_t type : {zTiki::kType, zHitButton::kType, zHammer::kType, zSpinner::kType, zPuckReflector::kType,
                          zProjectileSpawner::kType, zPlantTrap::kType, zFountain::kType, zHintSphere::kType,
                          zTrampoline::kType, zSpringboard::kType, zInflatablePlatform::kType, zWaterWheel::kType,
                          zCatapult::kType, zBreakawayPlatform::kType})
    {
        if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, type))
            kind->update = nullptr;
    }
    // The exit row is cleared too, while the hint sphere and breakaway duties are left in place.
    if (zSceneObjectKind* kind = zSceneKindRow(g_sceneExitKinds, zHintSphere::kType))
        kind->operation = nullptr;
    // Lets a later install run in full again.
    s_installed = false;
}
