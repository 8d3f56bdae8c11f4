// The avoidance probe: a box swept along the character's way, and the collector
// that keeps only obstacles.
#include "Game/NPC/zNPCAvoidance.h"

#include "Core/x/RenderedPhysicsModel.h"
#include "Core/x/xBase.h"
#include "Core/x/xBaseHavok.h"
#include "Core/x/xHavokCharacterController.h"
#include "Core/x/xMath3.h"
#include "Core/x/xVec3Havok.h"
#include "Engine/Physics/HavokEntity.h"

#include <cfloat>

namespace {

constexpr uint32_t kRTTID_BSP = 69;      // level geometry
constexpr float kProbeHalfDepth = 0.05f; // along the way (metres)
// Contacts whose normal rises more than this are floors, not obstacles.
constexpr float kFloorNormalY = 0.6f;

bool IsPlayerBody(const hkpCollidable* collidable)
{
    const hkpWorldObject* object = collidable ? collidable->getOwner() : nullptr;
    const xBase* owner = dynamic_cast<const hkpRigidBody*>(object) ? xBaseFromHavok(collidable) : nullptr;
    return owner && owner->baseType == kRTTID_Player;
}

} // namespace

void MyCollisionCollector::addCdPoint(const hkpCdPoint& point)
{
    const hkpCollidable* a = point.m_cdBodyA.getRootCollidable();
    const hkpCollidable* b = point.m_cdBodyB.getRootCollidable();
    if (skipCollidable && (a == skipCollidable || b == skipCollidable))
        return;
    if (IsPlayerBody(a) || IsPlayerBody(b))
        return;
    if (point.m_contact.getNormal().y() > kFloorNormalY)
        return;
    hkpAllCdPointCollector::addCdPoint(point);
}

bool DetectAvoidance(const xHavokCharacterController* controller, const xVec3& start, const xVec3& dir, float width,
                     float height, float length, xVec3& hitPos, xVec3& avoidDir, xBase*& hitObject)
{
    const hkpWorld* world = xHavok_GetWorld();
    if (!world)
        return false;
    const hkpCollidable* own = controller ? controller->GetCollidable() : nullptr;

    // The probe's frame looks along the way with world up as the hint; its thin
    // side (z) lies along the way.
    xMat4x3 frame{};
    const xVec3 worldUp{0, 1, 0};
    xMat3x3LookVec5(&frame, dir.x, dir.y, dir.z, &worldUp);
    frame.pos = start;
    hkTransform transform;
    RenderedPhysicsModel::ConvertxMatTransformToHavok(frame, transform, false);

    auto* box = new hkpBoxShape(hkVector4(width * 0.5f, height * 0.5f, kProbeHalfDepth), 0.0f);
    hkpCollidable probe(box, transform, own ? own->getCollisionFilterInfo() : 0);
    hkpLinearCastInput input;
    input.m_to = xVec3ToHavok(start + frame.at * (length - kProbeHalfDepth));
    input.m_maxExtraPenetration = FLT_EPSILON;
    input.m_startPointTolerance = FLT_EPSILON;
    MyCollisionCollector collector(own);
    world->linearCast(&probe, input, collector);
    box->removeReference();

    if (!collector.hasHit())
        return false;
    collector.sortHits();
    const hkpCdPoint& first = collector.getHits()[0];
    const hkpCollidable* hit = first.m_cdBodyB.getRootCollidable();
    hitPos = xVec3FromHavok(first.m_contact.getPosition());
    hitObject = xBaseFromHavok(hit);
    if (!hitObject || hitObject->baseType == kRTTID_BSP || hitObject->baseType == kRTTID_Player)
        return false;

    // From the obstacle's centre O to its foot P on the probe's line, flattened:
    // the side on which to pass it.
    const xVec3 o = xVec3FromHavok(hit->getTransform().getOrigin());
    const xVec3 along = o - start;
    const xVec3 p = start + frame.at * (along.x * frame.at.x + along.z * frame.at.z);
    avoidDir = p - o;
    avoidDir.y = 0.0f;
    xVec3NormalizeSafe(&avoidDir);
    return true;
}
