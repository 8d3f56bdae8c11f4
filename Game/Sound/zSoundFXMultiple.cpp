/*
 * Wraps a multi-instance sound in a placed object and lets others reach it by the object's id.
 * Init readies the sound, SceneExit takes it out of the register and Setup puts it back, with the
 * registered flag keeping Setup from adding it twice.
 */
#include "Game/Sound/zSoundFXMultiple.h"

#include "Core/x/xGameServices.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zSceneKinds.h"
#include "Schema/Sext/Interface.h"

namespace {

Util::RTTID_CreateRegistration s_multipleCreate(
    "SoundFXMultiple", &xBaseCreateEntry<Sext::zSoundFXMultipleAsset, &zSoundFXMultiple::Create>);

} // namespace

World::Entity* zSoundFXMultiple::Create(World::EntityHandleBase* handle, Sext::zSoundFXMultipleAsset* asset)
{
    auto* fx = xBaseNew<zSoundFXMultiple>(handle);
    if (fx)
        fx->Init(asset);
    return fx;
}

zSoundFXMultiple::~zSoundFXMultiple()
{
    // The instances are stopped while the sound is still registered and its memory still there.
    zsam.StopAll();
    zSoundAsset_Unregister(&zsam);
}

void zSoundFXMultiple::Init(Sext::zSoundFXMultipleAsset* record)
{
    xBaseInit(this, &record->base);
    asset = record;
    zsam.Init(record->source);
    // The sound's Init counts as its registration, so the first Setup adds nothing.
    registered = true;
}

void zSoundFXMultiple::Setup()
{
    if (!registered)
        zSoundAsset_Register(&zsam);
    registered = true;
}

void zSoundFXMultiple::SceneExit()
{
    zSoundAsset_Unregister(&zsam);
    registered = false;
}

zSoundAssetMultiple* zSoundFXMultipleFind(uint64_t uid)
{
    // An id that belongs to another kind of object gives null as well. The address returned lies
    // inside the placed object and is good only as long as that object is.
    auto* fx = xBaseCast<zSoundFXMultiple>(zSceneFindObject(uid));
    return fx ? &fx->zsam : nullptr;
}

void zSoundFXMultipleInstallSceneKinds()
{
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zSoundFXMultiple::kType))
        kind->setup = [](xBase* object, zScene*) {
            if (auto* fx = xBaseCast<zSoundFXMultiple>(object))
                fx->Setup();
        };
    if (zSceneObjectKind* kind = zSceneKindRow(g_sceneExitKinds, zSoundFXMultiple::kType))
        kind->operation = [](xBase* object, zScene*) {
            if (auto* fx = xBaseCast<zSoundFXMultiple>(object))
                fx->SceneExit();
        };
}

void zSoundFXMultipleRemoveSceneKinds()
{
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zSoundFXMultiple::kType))
        kind->setup = nullptr;
    if (zSceneObjectKind* kind = zSceneKindRow(g_sceneExitKinds, zSoundFXMultiple::kType))
        kind->operation = nullptr;
}
