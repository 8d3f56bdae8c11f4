// Hit spots as sphere phantoms that follow the owner's bones.
#include "Game/Combat/zCombatHitSpot.h"

#include "Core/x/xAnimPlay.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xModel.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Game/Combat/zCombat.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/NPC.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kHitSpotPi = 3.14159265f;
constexpr float kHitSpotDegreesToRadians = 0.017453292f;

} // namespace

// Every field is set before the bone check can leave early, so a skipped spot holds a null
// phantom, which the other methods test for. The old phantom pointer is overwritten without a
// release, so a spot in use needs Destroy first.
void zCombatHitSpot::Init(const Sext::HitSpot* spot, xEnt* ownerEnt)
{
    asset = spot;
    owner = ownerEnt;
    active = false;
    havokPhantom = nullptr;
    position = direction = xVec3{0, 0, 0};
    boneOffset = {spot->Offset.x, spot->Offset.y, spot->Offset.z};
    // The stored direction is opposite to the way a blow travels: a stored (0, 0, 1) accepts blows
    // going along (0, 0, -1).
    localDirection = {-spot->Direction.x, -spot->Direction.y, -spot->Direction.z};
    xVec3NormalizeSafe(&localDirection);
    // 60 degrees gives 0.5. The clamp matters above 180, where the cosine would climb again: 270
    // would otherwise give 0, as 90 does, instead of -1.
    cosAngle = std::cos(std::clamp(float(spot->Angle) * kHitSpotDegreesToRadians, -kHitSpotPi, kHitSpotPi));

    // A bone past the model's skeleton would follow the model's placement
    // instead of a bone: such a spot could only be hit in the wrong place.
    const World::xOGModel* model = owner ? owner->Model() : nullptr;
    const int bones = model ? xModelGetBoneCount(model) : 0;
    // An owner without a model counts 0 bones, so even bone 0 is refused.
    if (spot->BoneIndex >= bones)
    {
        OSReport("Hit spot of object %016llx: bone %u not in its model (%d bones); the spot is skipped\n",
                 owner ? static_cast<unsigned long long>(owner->id) : 0ull, unsigned(spot->BoneIndex), bones);
        return;
    }

    auto* sphere = new hkpSphereShape(spot->Radius);
    havokPhantom = new hkpSimpleShapePhantom(sphere, hkTransform::getIdentity(), kFilterInfo);
    // The phantom holds its own reference to the shape, which then goes when the phantom does.
    sphere->removeReference();
    havokPhantom->addProperty(kHavokPropertyHitSpot, hkpPropertyValue{1});
    havokPhantom->addProperty(kHavokPropertyTrigger, hkpPropertyValue{1});
    havokPhantom->setUserData(reinterpret_cast<uintptr_t>(owner));
    // The spot keeps the creator's reference; the world is handed one of its own.
    if (xHavok_GetWorld())
    {
        havokPhantom->addReference();
        xHavok_AddToSimWorld(havokPhantom);
    }
}

// Animation 0 matches any state. A start time of 0 also lifts the end limit: with start 0 and end
// 0.5 the spot is still active at time 2, while start 0.2 and end 0.5 limits it to 0.2 through
// 0.5, both included.
bool zCombatHitSpot::IsActive(unsigned int stateID, float time, unsigned char profile) const
{
    const uint32_t animation = asset->Animation;
    const uint32_t profiles = asset->Profiles;
    const float start = asset->StartTime;
    // Profiles is a bit mask: 5 admits profiles 0 and 2. Shifting a 32-bit value by 32 or more is
    // undefined, hence the range test first.
    const bool inProfile = profile < 32 && ((profiles >> profile) & 1u);
    return (animation == 0 || animation == stateID) && inProfile && time >= start &&
           (start == 0.0f || time <= asset->EndTime);
}

void zCombatHitSpot::Update(unsigned char profile)
{
    const World::xOGModel* model = owner ? owner->Model() : nullptr;
    const xAnimSingle* layer = model && model->Anim ? &model->Anim->Single[0] : nullptr;
    active = havokPhantom && layer && layer->State && IsActive(layer->State->ID, layer->Time, profile);
    // An inactive spot keeps its last position and direction. Past this point the model is known
    // to exist, since a layer is only found through it.
    if (!active)
        return;
    xMat4x3 m;
    xModelGetBoneMatNoScale(&m, model, asset->BoneIndex, boneOffset);
    position = m.pos;
    xMat3x3RMulVec(&direction, &m, &localDirection);
    // The phantom has to be moved before the overlap query below, or projectiles would be tested
    // against its previous place.
    havokPhantom->setPosition(zCombatToHavok(position));
    ProcessPenetrations();
}

// No earlier contacts are remembered here, so a projectile still overlapping at the next active
// update is reported again.
void zCombatHitSpot::ProcessPenetrations()
{
    hkpWorld* world = havokPhantom ? havokPhantom->getWorld() : nullptr;
    if (!world)
        return;
    zCombat::hkpCombatCdBodyPairCollectorNoBSP collector;
    world->getPenetrations(havokPhantom->getCollidable(), *world->getCollisionInput(), collector);
    for (const hkpRootCdBodyPair& pair : collector.getHits())
    {
        xBase* body = xBaseFromHavok(pair.m_rootCollidableB);
        zProjectile* projectile = body && body->baseType == kRTTID_ProjectileAsset
                                      ? g_worldObjectCombat->Projectile(body)
                                      : nullptr;
        if (!projectile)
            continue;
        ProjectileCollisionDetails details;
        details.hitObject = owner;
        details.havokHitObject = havokPhantom;
        zCombatContact(pair, details.contactPosition, details.contactNormal);
        details.projectileVelocity = g_worldObjectCombat->ProjectileVelocity(body);
        g_worldObjectCombat->ProcessCollision(projectile, details);
    }
}

void zCombatHitSpot::Destroy()
{
    if (!havokPhantom)
        return;
    // Init adds the phantom only when a world exists, so it may be in none. It leaves the world
    // before the spot's own reference is dropped.
    if (havokPhantom->getWorld())
        xHavok_RemoveFromSimWorld(havokPhantom);
    havokPhantom->removeReference();
    // The null makes a second Destroy do nothing and keeps Update from activating the spot again.
    havokPhantom = nullptr;
    active = false;
}
