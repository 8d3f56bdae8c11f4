// The heroes' shared contact work inside a physics step (zQXHeroContacts.h).
#include "Game/Hero/zQXHeroContacts.h"

#include "Core/x/xBaseHavok.h"
#include "Core/x/xEnt.h"
#include "Core/x/xMath.h"
#include "Game/Hero/zQXHeroCommon.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCEntity.h"
#include "Game/NPC/zNPCInfoNode.h"
#include "Game/Services/zQXHeroWorld.h"
#include "Game/Services/zWorldObjectCombat.h"
#include "Platform/Physics/hkpPhantom.h"
#include "Platform/Physics/hkpRigidBody.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// World-object properties the listeners write.
constexpr uint64_t kPropertyToucher = 333;        // a body that wants the hero's address when touched
constexpr uint64_t kPropertyContactNormalX = 111; // a fast projectile's contact normal, x, y, z
constexpr uint64_t kPropertyContactNormalY = 112;
constexpr uint64_t kPropertyContactNormalZ = 113;
constexpr float kProjectileTouchSpeed = 2.0f; // units a second

// A null object gives false, so ScanContacts can use the result to decide whether the cast to xEnt
// is valid.
bool IsEntityObject(const xBase* object)
{
    return object && (object->baseFlags & XBASE_ENTITY);
}

xVec3 ContactVec(const hkVector4& v)
{
    return {v.x(), v.y(), v.z()};
}

// The float's bits are copied unchanged into the integer property, not converted: 1.0f is stored
// as 0x3F800000, and a reader has to turn the bits back the same way. The memcpy avoids reading a
// float through an integer pointer, which the language does not allow.
hkpPropertyValue FloatProperty(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return hkpPropertyValue{bits};
}

// A key already on the object is edited and a new one added, so a second contact replaces the
// values the first one left.
void SetProperty(hkpWorldObject* object, uint64_t key, hkpPropertyValue value)
{
    if (object->hasProperty(key))
        object->editProperty(key, value);
    else
        object->addProperty(key, value);
}

// The yaw (radians about +y) that `step` adds to a body of orientation
// `before`: the change of the horizontal angle of its forward axis, or of its
// x axis when either forward axis is more than 45 degrees from the horizontal.
float SurfaceYawChange(const hkQuaternion& before, const hkQuaternion& step)
{
    // `step` stands on the left, so it turns the body about the world's axes after its present
    // orientation.
    const hkQuaternion after = step * before;
    hkVector4 f0 = quatRotate(before, hkVector4(0, 0, 1));
    hkVector4 f1 = quatRotate(after, hkVector4(0, 0, 1));
    // 0.7071 is the sine of 45 degrees. Near the vertical an axis leaves too short a horizontal
    // part to give a steady angle. Both vectors change to the x axis together, because angles of
    // two different axes could not be subtracted.
    if (std::fabs(f0.y()) >= 0.7071f || std::fabs(f1.y()) >= 0.7071f)
    {
        f0 = quatRotate(before, hkVector4(1, 0, 0));
        f1 = quatRotate(after, hkVector4(1, 0, 0));
    }
    // Each atan2 lies between -pi and pi, so a small turn across that seam gives a raw difference
    // almost a full turn off: from 3.1 to -3.1 it is -6.2, though the body turned by only about
    // 0.08.
    return xDangleClamp(std::atan2(f1.x(), f1.z()) - std::atan2(f0.x(), f0.z()));
}

} // namespace

hkpWorldObject* zQXContactSide::WorldObject() const
{
    return body ? static_cast<hkpWorldObject*>(body) : static_cast<hkpWorldObject*>(phantom);
}

zQXContactSide zQXContactSideOf(const hkpCollidable* collidable, hkpShapeKey key)
{
    zQXContactSide side;
    // Without a collidable the side keeps its defaults: null pointers and an invalid shape key.
    if (!collidable)
        return side;
    side.object = xBaseFromHavok(collidable);
    side.body = hkGetRigidBody(collidable);
    // The phantom is looked up only when there is no rigid body, so at most one of the two is set,
    // which WorldObject relies on.
    if (!side.body)
        side.phantom = hkGetPhantom(collidable);
    side.key = key;
    return side;
}

zQXContactSide zQXTouchedSide(const hkpRootCdPoint& point)
{
    const zQXContactSide a = zQXContactSideOf(point.m_rootCollidableA, point.m_shapeKeyA);
    const zQXContactSide b = zQXContactSideOf(point.m_rootCollidableB, point.m_shapeKeyB);
    const bool aPlayer = a.object && a.object->baseType == QX_RTTID_PLAYER;
    const bool bPlayer = b.object && b.object->baseType == QX_RTTID_PLAYER;
    return bPlayer && !aPlayer ? a : b;
}

xVec3 zQXContactNormal(const hkpRootCdPoint& point)
{
    return ContactVec(point.m_contact.getNormal());
}

xVec3 zQXContactPosition(const hkpRootCdPoint& point)
{
    return ContactVec(point.m_contact.getPosition());
}

void zQXMarkTouchedBody(zQXHeroCommon& hero, const hkpCharacterProxy* proxy, const zQXContactSide& touched,
                        const xVec3& n, const xVec3& at)
{
    hkpWorldObject* body = touched.WorldObject();
    if (!body || !touched.object)
        return;
    // Only a body that already carries the property is told, so having it is how a body asks for
    // the address. The hero is cast to xBase first, because the number must be read back as that
    // same pointer type.
    if (body->hasProperty(kPropertyToucher))
        body->editProperty(kPropertyToucher,
                           hkpPropertyValue{uint64_t(reinterpret_cast<uintptr_t>(static_cast<xBase*>(&hero)))});
    if (touched.object->baseType != QX_RTTID_PROJECTILE_ASSET)
        return;
    const xVec3 velocity = g_worldObjectCombat->ProjectileVelocity(touched.object);
    // Written as a negated test so that a speed that is not a number also returns; exactly 2.0
    // returns too.
    if (!(velocity.length() > kProjectileTouchSpeed))
        return;
    // The normal goes into the properties before ProcessCollision runs, and it is written even
    // when the lookup below finds no projectile.
    SetProperty(body, kPropertyContactNormalX, FloatProperty(n.x));
    SetProperty(body, kPropertyContactNormalY, FloatProperty(n.y));
    SetProperty(body, kPropertyContactNormalZ, FloatProperty(n.z));
    if (zProjectile* projectile = g_worldObjectCombat->Projectile(touched.object))
    {
        ProjectileCollisionDetails details;
        details.hitObject = &hero;
        details.havokHitObject = proxy ? proxy->getShapePhantom() : nullptr;
        details.contactPosition = at;
        details.contactNormal = n;
        details.projectileVelocity = velocity;
        g_worldObjectCombat->ProcessCollision(projectile, details);
    }
}

void zQXInvincibleTouches::Touch(zQXHeroCommon& hero, xBase* object)
{
    if (!object || (object->baseType != QX_RTTID_NPC_ENTITY && object->baseType != QX_RTTID_TIKI))
        return;
    // One object can own several points of a manifold, so those already damaged are looked up
    // first. A ninth different object in the same call is neither recorded nor damaged.
    if (count >= kMax || std::find(damaged, damaged + count, object) != damaged + count)
        return;
    damaged[count++] = object;
    hero.ApplyInvincibilityDamage(object);
}

void zQXCarryByFloor(zQXHeroCommon& hero, const zQXContactSide& floor, const xVec3& at, float dt)
{
    // A phantom floor has no velocities to read, and dt divides twice below, so it must be above
    // zero.
    if (!floor.body || !floor.object || !(dt > 0.0f))
        return;
    // The body's velocities are those of its motion over the step for every
    // motion type (a key-framed body's are the ones it was given).
    const btRigidBody* rb = floor.body->getBulletBody();
    hkVector4 linear = floor.body->getLinearVelocity();
    const hkVector4 angular = floor.body->getAngularVelocity();
    if (floor.object->baseType == QX_RTTID_INFLATABLE_PLATFORM)
    {
        const xVec3 swell = g_heroWorld->InflatableScaleVelAtPoint(floor.object, at);
        linear += hkVector4(swell.x, swell.y, swell.z);
    }
    const float speed = angular.length();
    hkQuaternion step = hkQuaternion::getIdentity();
    // Below roughly 0.003 radians a second the step stays the identity, which also avoids dividing
    // by a zero speed to get the axis.
    if (speed * speed > 1e-5f)
        step = hkQuaternion(angular / speed, speed * dt);
    const hkVector4 com = rb ? rb->getCenterOfMassPosition() : floor.body->getPosition();
    const hkVector4 relative = hkVector4(at.x, at.y, at.z) - com;
    // The offset from the centre of mass is turned by the whole step and the displacement divided
    // by dt, so the hero follows the circle and is not thrown along its tangent. At 1 radian a
    // second, 2 units from the axis and dt 0.1, he moves about 0.19992, a velocity of 1.999 rather
    // than 2.
    const hkVector4 carried = (quatRotate(step, relative) - relative) / dt + linear;
    hero.surfaceVelocity = ContactVec(carried);
    hero.surfaceAngularVelocity = SurfaceYawChange(floor.body->getRotation(), step) / dt;
}

void zQXSetFloorObject(zQXHeroCommon& hero, xEnt* floorEntity, const zQXContactSide& floor)
{
    if (floorEntity)
    {
        // The entity is recorded before the body test, so a phantom floor still counts as the
        // floor object; only the surface lookup needs a rigid body.
        hero.floor_object = {FLOOR_XENT, floorEntity};
        if (!floor.body)
            return;
        xVec3 extra{};
        if (const Sext::SurfaceGamePlay* surface = xGetSurface(floor.body, floor.key, hero.floor_normal, extra))
        {
            hero.pSurface = surface;
            // This adds to the velocity zQXCarryByFloor assigned, so it has to run after it; the
            // other way round the conveyor's part would be overwritten.
            hero.surfaceVelocity += extra;
        }
    }
    else if (floor.object)
        hero.floor_object = {FLOOR_XBASE, floor.object};
}

zBouncer* zQXNPCBouncer(xBase* object)
{
    // Each link may be missing, and a null passes down the chain to the result, so a null object
    // is allowed.
    auto* entity = dynamic_cast<zNPCEntity*>(object);
    zNPCBase* npc = entity ? entity->owner : nullptr;
    auto* node = npc ? dynamic_cast<zNPCInfoNodeBouncer*>(npc->GetInfoNode(eNPCInfoNodeType_Bouncer)) : nullptr;
    return node ? node->bouncer : nullptr;
}

// --- The floor scan -------------------------------------------------------------------------

xVec3 zQXHeroProxyOrigin(zQXHeroCommon& hero)
{
    xVec3 at{};
    // Without a model the origin is the offset above the world's zero point.
    if (World::xOGModel* model = hero.Model())
        at = model->Mat.pos;
    at.y += hero.GetCharacterProxyYOffset();
    return at;
}

void zQXHeroProxyListener::ScanContacts(zQXHeroCommon& hero, const hkpCharacterProxy* proxy,
                                        const hkArray<hkpRootCdPoint>& manifold, hkpSimplexSolverInput& input,
                                        bool invincible)
{
    // Everything the last scan left is cleared first, so a hero who has left his floor does not
    // keep its motion, surface or object. The zero normal is also the starting value for the
    // comparison in the loop.
    hero.surfaceVelocity = {};
    hero.surfaceAngularVelocity = 0.0f;
    hero.pSurface = nullptr;
    hero.floor_normal = {};
    hero.floor_object = {FLOOR_XENT, nullptr};

    bool haveFloor = false;
    xEnt* floorEntity = nullptr;
    zQXContactSide floor;
    const xVec3 origin = zQXHeroProxyOrigin(hero);
    zQXInvincibleTouches touches;

    for (size_t i = 0; i < manifold.size(); ++i)
    {
        const hkpRootCdPoint& point = manifold[i];
        // Both sides need a game object, which is why `touched.object` can be used below without a
        // null test.
        if (!xBaseFromHavok(point.m_rootCollidableA) || !xBaseFromHavok(point.m_rootCollidableB))
            continue;
        // The hero's side is the player; the other is what it touches.
        const zQXContactSide touched = zQXTouchedSide(point);
        xBase* object = touched.object;
        const xVec3 n = zQXContactNormal(point);
        const xVec3 at = zQXContactPosition(point);

        // Constraint i is taken as the one for contact i; the size test covers an input with fewer
        // constraints than contacts.
        if (object->baseType == QX_RTTID_INFLATABLE_PLATFORM && i < input.m_constraints.size())
        {
            const xVec3 v = g_heroWorld->InflatableScaleVelAtPoint(object, at);
            input.m_constraints[i].m_velocity += hkVector4(v.x, v.y, v.z);
        }
        // A later contact that is equally upright replaces the earlier one. The normal and the
        // floor can come from different contacts: after a low contact with y 0.6, one with y 0.9
        // lying 0.5 above the origin gives the normal, while the floor stays the first.
        if (n.y >= hero.floor_normal.y)
        {
            hero.floor_normal = n;
            if (at.y - origin.y < kFloorContactHeight)
            {
                // This can run several times in a scan, once for each contact that takes over as
                // the floor, so a hook must not assume its object is the final one.
                OnFloorContact(object);
                floor = touched;
                floorEntity = IsEntityObject(object) ? static_cast<xEnt*>(object) : nullptr;
                haveFloor = true;
            }
        }
        zQXMarkTouchedBody(hero, proxy, touched, n, at);
        if (invincible)
            touches.Touch(hero, object);
        OnContact(object);
    }

    if (haveFloor)
    {
        // A floor that does not ride by the physics drive leaves both surface velocities at zero,
        // though its object and gameplay surface are still set below.
        if (RidesFloor(floor.object))
            zQXCarryByFloor(hero, floor, origin, dt);
        zQXSetFloorObject(hero, floorEntity, floor);
    }
}
