// The common player that stands in for the hero.
#include "Game/Players/zStandInHero.h"

#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Platform/Physics/hkpShape.h"
#include "Schema/Sext/Entities.h"

#include <initializer_list>

// Assembles a playable character from the common actions and gives it a capsule body in the
// physics world. InitActions registers the actions and, after them, an entries object whose only
// work is to call this function, which opens actions from animation states matched by name
// pattern. HavokSetup builds the body around the model's position, and Reset later moves that same
// body back to the model, so it leaves the body alone until one exists.
void zStandInHeroAddEntries(zPlayerActionManager* manager, xAnimTable* table)
{
    const struct
    {
        const char* from;
        std::initializer_list<uint32_t> into;
    } entries[] = {
        {"Idle*", {PLAYER_ACTION_WALK_START}},
        {"Idle* StartWalk* Walk* Run*", {PLAYER_ACTION_JUMP}},
        {"Idle* Walk* Run*", {PLAYER_ACTION_HIT, PLAYER_ACTION_CUSTOM_ANIM}},
        {"Fall*", {PLAYER_ACTION_FALL_TO_DEATH, PLAYER_ACTION_LEDGE}},
    };
    for (const auto& entry : entries)
    {
        // One call for each target id, six in all: one for each of the first two rows and two for
        // each of the last two.
        for (uint32_t id : entry.into)
            manager->AddStandardTransitionsTo(id, table, entry.from);
    }
}

void zStandInHeroEntries::AddActionTransitions(xAnimTable* table)
{
    zStandInHeroAddEntries(manager, table);
}

zStandInHero::zStandInHero(World::EntityHandleBase* handle) : zCommonPlayer(handle)
{
    // Set in the constructor, so the name is already in place when InitActions and Init run.
    eName = PLAYER_TUMBELZUNT;
}

void zStandInHero::InitActions()
{
    // The entries come last, so that they are examined first among
    // transitions of equal priority.
    actionManager.Init(zStandInHeroEntries::kID + 1);
    // The actions are members of this object, so they live as long as the player does and nothing
    // is allocated or freed for them here.
    for (zPlayerAction* action : std::initializer_list<zPlayerAction*>{
             &idle, &skidStop, &walk, &run, &slip, &jump, &fall, &land, &triggered, &ledgeAction, &custom, &hit,
             &launch, &defeated, &fallToDeath, &dash, &walkStart, &cheat, &entries})
        actionManager.Add(this, action);
}

void zStandInHero::Init(const Sext::xEntPlayerAsset* asset)
{
    zCommonPlayer::Init(asset);
    ReadHeroTuning();
    InitCombat(nullptr, 0);
}

float zStandInHero::GetCapsuleHeight()
{
    // Two caps of radius 0.32 take up 0.64. A stored 1.2 is used as it is, while 0.5, or the 0 of
    // a missing template, gives 1.65.
    const Sext::PlayerTemplate* stored = m_playerTemplate.templateAsset;
    const float height = stored ? stored->CollisionCapsuleShape.Height.get() : 0.0f;
    // A capsule needs more height than its two caps.
    return height > 2.0f * kCapsuleRadius ? height : kCapsuleHeight;
}

void zStandInHero::HavokSetup()
{
    // A body that already exists is kept, so a repeated call adds no second phantom to the world.
    if (characterController.controllerType != xHavokCharacterController::NONE)
        return;
    // At a height of 1.65 the cap centres lie at 0.32 and 1.33, and the radius carries the ends to
    // 0 and 1.65.
    const float height = GetCapsuleHeight();
    // The capsule stands on the proxy's origin, which is the model's position.
    auto* shape = new hkpCapsuleShape(hkVector4(0, kCapsuleRadius, 0), hkVector4(0, height - kCapsuleRadius, 0),
                                      kCapsuleRadius);
    const hkVector4 position = Model() ? hkVector4(Model()->Mat.pos.x, Model()->Mat.pos.y, Model()->Mat.pos.z)
                                       : hkVector4(0, 0, 0);
    auto* phantom = new hkpSimpleShapePhantom(shape, hkTransform(hkQuaternion::getIdentity(), position), ePlayerLayer);
    shape->removeReference(); // the phantom holds it
    // Cast to xBase before being stored as an integer; whoever reads it back has to cast to xBase*
    // too, since another base may lie at a different address.
    phantom->setUserData(reinterpret_cast<uintptr_t>(static_cast<xBase*>(this)));
    phantom->addProperty(kHavokPropertyHeroPhantom, hkpPropertyValue{1});
    hkpCharacterProxyCinfo info;
    info.m_position = position;
    info.m_shapePhantom = phantom;
    info.m_up = hkVector4(0, 1, 0);
    info.m_maxSlope = kMaxSlope;
    info.m_keepDistance = 0.05f;
    info.m_keepContactTolerance = 0.1f;
    info.m_maxCastIterations = 10;
    info.m_characterStrength = 40000.0f;
    auto* proxy = new hkpCharacterProxy(info);
    xHavok_AddToSimWorld(phantom); // gives the world our reference; the proxy holds its own
    characterController.SetCharacterProxy(proxy);
    proxy->removeReference(); // the controller holds it
    characterController.SetPosition(position);
}

void zStandInHero::Reset()
{
    zCommonPlayer::Reset();
    if (characterController.controllerType == xHavokCharacterController::NONE || !Model())
        return;
    // Read after the common reset, which may have moved the model. Clearing the velocity keeps
    // motion from before the reset from carrying on.
    const xVec3& at = Model()->Mat.pos;
    characterController.SetPosition(hkVector4(at.x, at.y, at.z));
    characterController.SetLinearVelocity(hkVector4(0, 0, 0));
}

zPlayer* zStandInHeroCreate()
{
    return zPlayerNew<zStandInHero>();
}
