/*
 * Plays placed positional sounds on events and starts those marked for it again while the listener
 * is near. Init copies the record's point and readies the sound, Reset looks up the followed
 * entity in the scene, and Play starts the sound, arms the restart rule and then places it. Update
 * works only on a rule armed by Play. At scene exit the sounds are unregistered before the event
 * data is freed.
 */
#include "Game/Sound/zSoundFX.h"

#include "Core/x/xEnt.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneKinds.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCGenericSwarm.h"
#include "Game/Sound/zSoundModule.h"
#include "Schema/Sext/Interface.h"

namespace {

int SoundFXEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    if (auto* fx = xBaseCast<zSoundFX>(to))
        fx->HandleEvent(from, event, params);
    return 1;
}

Util::RTTID_CreateRegistration s_soundFXCreate("SoundFX", &xBaseCreateEntry<Sext::zSoundFXAsset, &zSoundFX::Create>);

xVec3 Vec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

} // namespace

World::Entity* zSoundFX::Create(World::EntityHandleBase* handle, Sext::zSoundFXAsset* asset)
{
    auto* fx = xBaseNew<zSoundFX>(handle);
    if (fx)
        fx->Init(asset);
    return fx;
}

zSoundFX::~zSoundFX()
{
    zSoundAsset_Unregister(&zsa);
}

void zSoundFX::Init(Sext::zSoundFXAsset* record)
{
    xBaseInit(this, &record->base);
    asset = record;
    // The object takes events but has no links of its own to send them on.
    linkArray = nullptr;
    eventFunc = SoundFXEventCB;
    position = Vec(record->pos);
    zsa.Init(record->source);
}

void zSoundFX::Reset()
{
    // An attach id of 0 means that the sound follows nothing; a lookup that gives null has the
    // same effect, and the record's point is used.
    const uint64_t attach = asset ? asset->attach.Get() : 0;
    attachedTo = attach ? zSceneFindEntity(attach) : nullptr;
    needUpdate = false;
    lastUpdateTime = 0.0f;
}

void zSoundFX::SceneExit()
{
    zSoundAsset_Unregister(&zsa);
}

// Gives an address and not a copy: it may point into a model's matrix or a swarm, and is good only
// as long as that object is.
const xVec3* zSoundFX::PlacePosition()
{
    if (!attachedTo)
        return &position;
    if (zNPC::IsNPCBase(attachedTo))
    {
        // Swarms are tested first because they pass the NPC test too and would otherwise be placed
        // by the body.
        if (auto* swarm = xBaseCast<zNPCGenericSwarm>(attachedTo))
            return &swarm->averagePos;
        const zNPCEntity* body = static_cast<zNPCBase*>(attachedTo)->npcEntity;
        if (World::xOGModel* model = body ? body->Model() : nullptr)
            return &model->Mat.pos;
        return lastPlace ? lastPlace : &position; // the place last used stays
    }
    const xEnt* ent = xEntFromBase(attachedTo);
    if (World::xOGModel* model = ent ? ent->Model() : nullptr)
        return &model->Mat.pos;
    return lastPlace ? lastPlace : &position;
}

void zSoundFX::Play(int a, int b)
{
    zsa.Play(a, b, nullptr);
    // Read from the record on each Play, so the clearing done by a stop event lasts until the next
    // Play.
    needUpdate = asset && asset->needUpdate.get();
    lastPlace = PlacePosition();
    zsa.SetPosition(lastPlace);
}

void zSoundFX::Update(float dt)
{
    // Frames in which the sound plays add no time, so the interval counts silent time.
    if (xglobals->NoSoundFX || !needUpdate || zSceneInMainMenu() || zsa.IsPlaying())
        return;
    lastUpdateTime += dt;
    // With a dt of 0.25 the sums are 0.25, 0.5 and 0.75; exactly 0.5 still waits, so the look
    // comes on the third frame.
    if (lastUpdateTime <= kRestartInterval)
        return;
    lastUpdateTime = 0.0f;
    // Measured from the record's point, even for a sound that follows something.
    const xVec3 d = xglobals->sound3DListenerPosition[0] - position;
    // Both sides are squared, which saves the root. With a reach of 10 and the listener 6 and 8
    // away on two axes, 100 is not below 100 and nothing starts.
    if (d.x * d.x + d.y * d.y + d.z * d.z < zsa.max3Ddistance * zsa.max3Ddistance)
        Play();
}

void zSoundFX::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    if (xglobals->NoSoundFX)
        return;
    switch (event)
    {
    case kEventPlay: Play(); return;
    // needUpdate stays set here, so a marked sound is started again by Update once it has run out;
    // kEventStop clears it.
    case kEventKeyOff: zsa.KeyOff(); return;
    case kEventStop:
        zsa.Stop(false);
        needUpdate = false;
        return;
    default: return;
    }
}

void zSoundFX::Dump(System::JsonWriter& json) const
{
    json.BeginObject();
    json.Key("id");
    json.Hex(id);
    // Read through the pointer, so a followed object gives its place at the time of the dump.
    const xVec3 at = lastPlace ? *lastPlace : position;
    json.Key("position");
    json.BeginArray();
    json.Float(at.x);
    json.Float(at.y);
    json.Float(at.z);
    json.EndArray();
    json.Key("playing");
    json.Bool(zsa.IsPlaying());
    json.Key("needUpdate");
    json.Bool(needUpdate);
    float direct = 0.0f, reverb = 0.0f;
    // Both values stay 0 when there is no event or the module is not running.
    if (zsa.event && GlobalGetSoundModule()->Running())
        zsa.event->get3DOcclusion(&direct, &reverb);
    json.Key("occlusion");
    json.BeginObject();
    json.Key("direct");
    json.Float(direct);
    json.Key("reverb");
    json.Float(reverb);
    json.EndObject();
    json.EndObject();
}

void zSoundFX_SceneExit()
{
    // Without a scene only this walk is skipped; the freeing below still runs.
    if (zScene* scene = xglobals->sceneCur)
        scene->ForEach<zSoundFX>(zSoundFX::kType, [](zSoundFX* fx) { fx->SceneExit(); });
    zSoundModule& mod = *GlobalGetSoundModule();
    if (mod.Running())
        mod.FreeEventDataForAllProject();
    zSoundFreeMusicData();
}

// Set-up and reset share one function. Scene exit gets no row, since zSoundFX_SceneExit must
// finish with every effect before it frees the data they share.
void zSoundFXInstallSceneKinds()
{
    auto reset = [](xBase* object, zScene*) {
        if (auto* fx = xBaseCast<zSoundFX>(object))
            fx->Reset();
    };
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zSoundFX::kType))
        kind->setup = reset;
    if (zSceneObjectKind* kind = zSceneKindRow(g_sceneResetKinds, zSoundFX::kType))
        kind->operation = reset;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zSoundFX::kType))
        kind->update = [](xBase* object, xScene*, float dt) {
            if (auto* fx = xBaseCast<zSoundFX>(object))
                fx->Update(dt);
        };
}

void zSoundFXRemoveSceneKinds()
{
    if (zSceneSetupKind* kind = zSceneKindRow(g_sceneSetupKinds, zSoundFX::kType))
        kind->setup = nullptr;
    if (zSceneObjectKind* kind = zSceneKindRow(g_sceneResetKinds, zSoundFX::kType))
        kind->operation = nullptr;
    if (zSceneUpdateKind* kind = zSceneKindRow(g_sceneUpdateKinds, zSoundFX::kType))
        kind->update = nullptr;
}
