// The collectibles' places in the scene's lifecycle and the seams they answer.
#include "Game/WorldObjects/zCollectibleKinds.h"

#include "Engine/System/StateDump.h"
#include "Game/Effects/zEffectsInstall.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zCollectibleRequests.h"
#include "Game/Services/zPointerNeighbours.h"
#include "Game/WorldObjects/zCollectibleSpawner.h"
#include "Game/WorldObjects/zFloatingCollectible.h"
#include "Game/WorldObjects/zTiki.h"

namespace {

// Connects collectibles, spawners and the instancer to the scene. Install writes small adapters
// into the scene's per-type tables, each casting a generic object and calling its method, hands
// out two stateless service objects, and fills the duties that run the instancer from set-up to
// exit. Updates arrive by separate roads: spawners through the update table,
// zFloatingCollectibleUpdate through a duty, and the instancer's copies through the effects step.
// Remove takes back the rows and services but leaves the duties, and one flag keeps the two calls
// paired.
bool s_collectiblesInstalled = false;

// Requests of objects that drop collectibles (an NPC's reward) go to the
// spawner they name.
class Requests final : public zCollectibleRequests
{
public:
    bool AddRequest(xBase* spawner, const char* tag, const xVec3& position, const xVec3& extent,
                    World::xOGEntity* from) override
    {
        zCollectibleSpawner* s = xBaseCast<zCollectibleSpawner>(spawner);
        // False tells the caller that the object it named is no spawner, and nothing is queued.
        // True promises no drop, only a queued request: each item still has to pass its chance in
        // UpdateSlot.
        if (!s)
            return false;
        s->AddRequest(tag, position, extent, from);
        return true;
    }
};

// The collectibles the pointer players zap and pull, and the tikis they zap.
class PointerObjects final : public zPointerWorldObjects
{
public:
    // The queries here take an object of whatever type and give a neutral answer when it does not
    // match: 0, false, null or the origin.
    int CollectibleState(xBase* object) override
    {
        const zFloatingCollectible* c = xBaseCast<zFloatingCollectible>(object);
        return c ? static_cast<int>(c->floatingItemType) : 0;
    }
    bool CollectibleCollected(xBase* object) override
    {
        const zFloatingCollectible* c = xBaseCast<zFloatingCollectible>(object);
        return c && c->collected;
    }
    void TurnUnhappy(xBase* object) override
    {
        if (zFloatingCollectible* c = xBaseCast<zFloatingCollectible>(object))
            c->TurnUnhappy();
    }
    void StartCollecting(xBase* object, xBase* player) override
    {
        zFloatingCollectible* c = xBaseCast<zFloatingCollectible>(object);
        // Both casts have to succeed, so a collectible is not started towards something that is no
        // xEnt.
        if (auto* collector = dynamic_cast<xEnt*>(player); c && collector)
            c->StartCollecting(collector);
    }
    zDestructible* TikiDestructible(xBase* object) override
    {
        const zTiki* tiki = xBaseCast<zTiki>(object);
        return tiki ? tiki->destructible : nullptr;
    }
    xVec3 TikiCenter(xBase* object) override
    {
        const zTiki* tiki = xBaseCast<zTiki>(object);
        return tiki ? tiki->GetCenter() : xVec3{};
    }
};

// Static because the services hold these addresses from Install until Remove.
Requests s_requests;
PointerObjects s_pointer;

void SetupSpawner(xBase* object, zScene*)
{
    if (zCollectibleSpawner* s = xBaseCast<zCollectibleSpawner>(object))
        s->Setup();
}

// Placed collectibles pass true and no position, both here and at reset; the copies made by
// zCollectibleSpawner::Drop pass false and the place to appear at.
void SetupCollectible(xBase* object, zScene*)
{
    if (zFloatingCollectible* c = xBaseCast<zFloatingCollectible>(object))
        c->Setup(true, nullptr);
}

void UpdateSpawner(xBase* object, xScene*, float dt)
{
    if (zCollectibleSpawner* s = xBaseCast<zCollectibleSpawner>(object))
        s->Update(dt);
}

void ResetSpawner(xBase* object, zScene*)
{
    if (zCollectibleSpawner* s = xBaseCast<zCollectibleSpawner>(object))
        s->Reset();
}

void ResetCollectible(xBase* object, zScene*)
{
    if (zFloatingCollectible* c = xBaseCast<zFloatingCollectible>(object))
        c->Reset(true, nullptr);
}

void SaveCollectible(xBase* object, xSerial* serial)
{
    if (zFloatingCollectible* c = xBaseCast<zFloatingCollectible>(object))
        c->Save(serial);
}

void LoadCollectible(xBase* object, xSerial* serial)
{
    if (zFloatingCollectible* c = xBaseCast<zFloatingCollectible>(object))
        c->Load(serial);
}

void UpdateInstancer(float dt)
{
    // There is no instancer before its set-up duty, after its exit duty, or when its memory could
    // not be had; the effects step then does nothing.
    if (zCollectibleInstancer* instancer = zCollectibleInstancer::Get())
        instancer->UpdateAll(dt);
}

// The instancer's live copies (the placed collectibles and spawners give their
// own state among the objects).
void WriteInstancer(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("unhappyNuggetsInProgress");
    json.Int(g_unhappyNuggetsInProgress);
    json.Key("copies");
    // Null means no instancer, an empty array one that has no copies out, so a reader of the dump
    // can tell the two apart.
    if (zCollectibleInstancer* instancer = zCollectibleInstancer::Get())
        instancer->DumpState(json);
    else
        json.Null();
    json.EndObject();
}

// A static object, so its construction does not wait for zCollectibleKindsInstall and its removal
// does not follow zCollectibleKindsRemove.
System::StateDumpSection s_instancerSection("collectibleInstancer", WriteInstancer);

// Fn is deduced from the member and from the value, and the two must agree. Callers therefore
// convert the value with zSceneKindFn or zSceneUpdateFn first; a bare nullptr would not compile. A
// table without a row for the type is left unchanged.
template <class Kind, size_t N, class Fn>
void SetRow(Kind (&kinds)[N], uint32_t type, Fn Kind::*member, Fn fn)
{
    if (Kind* kind = zSceneKindRow(kinds, type))
        kind->*member = fn;
}

} // namespace

void zCollectibleKindsInstall()
{
    if (s_collectiblesInstalled)
        return;
    SetRow(g_sceneSetupKinds, zCollectibleSpawner::kType, &zSceneSetupKind::setup, zSceneKindFn(SetupSpawner));
    SetRow(g_sceneLateSetupKinds, zFloatingCollectible::kType, &zSceneSetupKind::setup,
           zSceneKindFn(SetupCollectible));
    SetRow(g_sceneUpdateKinds, zCollectibleSpawner::kType, &zSceneUpdateKind::update, zSceneUpdateFn(UpdateSpawner));
    SetRow(g_sceneResetKinds, zCollectibleSpawner::kType, &zSceneObjectKind::operation, zSceneKindFn(ResetSpawner));
    SetRow(g_sceneResetKinds, zFloatingCollectible::kType, &zSceneObjectKind::operation,
           zSceneKindFn(ResetCollectible));
    zSceneInstallSaveKind(zFloatingCollectible::kType, SaveCollectible, LoadCollectible);
    // The duties stay once installed (the scene's steps keep no owner's single
    // duty apart); a second install leaves them as they are.
    const auto duty = [](zSceneDuty d, zSceneDutyFn fn) {
        if (!zSceneDutyInstalled(d))
            zSceneInstallDuty(d, SCENE_OWNER_WORLD_OBJECTS, fn);
    };
    duty(SCENE_DUTY_INIT_COLLECTIBLE_INSTANCER, [](zScene*, float) { zCollectibleInstancer::Setup(); });
    duty(SCENE_DUTY_RESET_COLLECTIBLE_INSTANCER, [](zScene*, float) {
        // Looked up at each call rather than captured, because every set-up makes a new instancer
        // and the old pointer would be stale.
        if (zCollectibleInstancer* instancer = zCollectibleInstancer::Get())
            instancer->Reset();
    });
    duty(SCENE_DUTY_UPDATE_FLOATING_COLLECTIBLES,
         [](zScene*, float dt) { zFloatingCollectible::zFloatingCollectibleUpdate(dt); });
    duty(SCENE_DUTY_EXIT_FLOATING_COLLECTIBLES,
         [](zScene*, float) { zFloatingCollectible::zFloatingCollectibleSceneExit(); });
    duty(SCENE_DUTY_EXIT_COLLECTIBLE_INSTANCER, [](zScene*, float) { zCollectibleInstancer::SceneExit(); });
    xFXSetCollectibleStep(UpdateInstancer);
    zSetCollectibleRequests(&s_requests);
    g_pointerWorldObjects.Install(&s_pointer);
    s_collectiblesInstalled = true;
}

void zCollectibleKindsRemove()
{
    if (!s_collectiblesInstalled)
        return;
    g_pointerWorldObjects.Install(nullptr);
    zSetCollectibleRequests(nullptr);
    xFXSetCollectibleStep(nullptr);
    zSceneRemoveSaveKind(zFloatingCollectible::kType);
    // The rows themselves stay in the tables and lose only their function, so a later install
    // finds them again by type.
    SetRow(g_sceneSetupKinds, zCollectibleSpawner::kType, &zSceneSetupKind::setup, zSceneKindFn(nullptr));
    SetRow(g_sceneLateSetupKinds, zFloatingCollectible::kType, &zSceneSetupKind::setup, zSceneKindFn(nullptr));
    SetRow(g_sceneUpdateKinds, zCollectibleSpawner::kType, &zSceneUpdateKind::update, zSceneUpdateFn(nullptr));
    SetRow(g_sceneResetKinds, zCollectibleSpawner::kType, &zSceneObjectKind::operation, zSceneKindFn(nullptr));
    SetRow(g_sceneResetKinds, zFloatingCollectible::kType, &zSceneObjectKind::operation, zSceneKindFn(nullptr));
    // Lets a later install write the rows and services anew; it finds the duties still in place
    // and skips them.
    s_collectiblesInstalled = false;
}
