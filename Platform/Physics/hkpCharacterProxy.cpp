// The character proxy's integration: solve, sweep to the first surface in the
// way (stopping the skin distance short of it), and solve again from there for
// the time left.
#include "Platform/Physics/hkpCharacterProxy.h"

#include "Engine/Util/CachedCast.h"
#include "Platform/Physics/hkpRigidBody.h"
#include "Platform/Physics/hkpWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A gap this much beyond the skin still counts as resting on a body (metres),
// so that a proxy on the skin pushes and weighs on it despite rounding.
constexpr hkReal kRestingMargin = 0.01f;
// A sweep that moves less than this (metres) ends the step.
constexpr hkReal kMinMove = 1e-6f;

hkArray<hkpCharacterProxy*>& LiveProxies()
{
    static hkArray<hkpCharacterProxy*> proxies;
    return proxies;
}

} // namespace

const hkArray<hkpCharacterProxy*>& hkpCharacterProxy::getLiveProxies()
{
    return LiveProxies();
}

hkpCharacterProxy::hkpCharacterProxy(const hkpCharacterProxyCinfo& info)
    : m_maxSlopeCosine(std::cos(info.m_maxSlope)), m_up(info.m_up), m_keepDistance(info.m_keepDistance),
      m_keepContactTolerance(info.m_keepContactTolerance), m_maxCastIterations(info.m_maxCastIterations),
      m_characterStrength(info.m_characterStrength), m_userPlanes(std::max(0, info.m_userPlanes)),
      m_refreshManifoldInCheckSupport(info.m_refreshManifoldInCheckSupport), m_staticFriction(info.m_staticFriction),
      m_dynamicFriction(info.m_dynamicFriction), m_extraUpStaticFriction(info.m_extraUpStaticFriction),
      m_extraDownStaticFriction(info.m_extraDownStaticFriction),
      m_contactAngleSensitivity(info.m_contactAngleSensitivity),
      m_maxCharacterSpeedForSolver(info.m_maxCharacterSpeedForSolver), m_characterMass(info.m_characterMass),
      m_penetrationRecoverySpeed(info.m_penetrationRecoverySpeed), m_shapePhantom(info.m_shapePhantom),
      m_velocity(info.m_velocity)
{
    m_shapePhantom->addReference();
    m_shapePhantom->setPosition(info.m_position);
    LiveProxies().push_back(this);
}

hkpCharacterProxy::~hkpCharacterProxy()
{
    std::erase(LiveProxies(), this);
    m_shapePhantom->removeReference();
}

void hkpCharacterProxy::setPosition(const hkVector4& position)
{
    m_shapePhantom->setPosition(position);
}

void hkpCharacterProxy::addCharacterProxyListener(hkpCharacterProxyListener* listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void hkpCharacterProxy::removeCharacterProxyListener(hkpCharacterProxyListener* listener)
{
    std::erase(m_listeners, listener);
}

void hkpCharacterProxy::refreshManifold(hkpAllCdPointCollector& collector)
{
    collector.reset();
    closestPoints(collector);
    m_manifold.clear();
    for (const hkpCdPoint& point : collector.getHits())
        m_manifold.push_back(hkpRootCdPoint::of(point));
}

void hkpCharacterProxy::closestPoints(hkpCdPointCollector& collector)
{
    if (!lastQueryHolds())
    {
        // Every point the query gives, before any collector's choice.
        struct Recorder : hkpCdPointCollector
        {
            hkArray<hkpCdPoint>* points;
            void addCdPoint(const hkpCdPoint& point) override { points->push_back(point); }
        } recorder;
        LastQuery& q = m_lastQuery;
        q.points.clear();
        recorder.points = &q.points;
        m_shapePhantom->getClosestPoints(recorder, m_keepContactTolerance);
        q.valid = true;
        q.world = m_shapePhantom->getWorld();
        q.geometryRevision = hkpShape::getGeometryRevision();
        q.tolerance = m_keepContactTolerance;
        q.transform = m_shapePhantom->getTransform();
        q.shape = m_shapePhantom->getCollidable()->getBulletObject()->getCollisionShape();
        q.overlaps.clear();
        for (const hkpCollidable* other : m_shapePhantom->getOverlappingCollidables())
            q.overlaps.push_back({other, other->getTransform(), other->getBulletObject()->getCollisionShape()});
    }
    for (const hkpCdPoint& point : m_lastQuery.points)
        collector.addCdPoint(point);
}

bool hkpCharacterProxy::lastQueryHolds() const
{
    // Transforms are compared bit for bit: equal bits give equal points.
    const auto same = [](const hkTransform& a, const hkTransform& b) {
        return std::memcmp(&a, &b, sizeof(hkTransform)) == 0;
    };
    const LastQuery& q = m_lastQuery;
    if (!q.valid || q.world != m_shapePhantom->getWorld() || q.geometryRevision != hkpShape::getGeometryRevision() ||
        q.tolerance != m_keepContactTolerance || !same(q.transform, m_shapePhantom->getTransform()) ||
        q.shape != m_shapePhantom->getCollidable()->getBulletObject()->getCollisionShape())
        return false;
    const hkArray<const hkpCollidable*>& overlaps = m_shapePhantom->getOverlappingCollidables();
    if (overlaps.size() != q.overlaps.size())
        return false;
    for (size_t i = 0; i < overlaps.size(); ++i)
    {
        const Seen& seen = q.overlaps[i];
        if (overlaps[i] != seen.collidable || !same(seen.transform, overlaps[i]->getTransform()) ||
            seen.shape != overlaps[i]->getBulletObject()->getCollisionShape())
            return false;
    }
    return true;
}

void hkpCharacterProxy::updateManifold(hkpAllCdPointCollector& collector)
{
    if (m_listeners.empty())
    {
        refreshManifold(collector);
        return;
    }
    hkArray<hkpRootCdPoint>& before = m_manifoldBefore;
    before.assign(m_manifold.begin(), m_manifold.end());
    refreshManifold(collector);
    for (const hkpRootCdPoint& point : m_manifold)
    {
        const bool known = std::any_of(before.begin(), before.end(), [&point](const hkpRootCdPoint& old) {
            return old.m_rootCollidableB == point.m_rootCollidableB && old.m_shapeKeyB == point.m_shapeKeyB;
        });
        if (known)
            continue;
        for (size_t i = 0; i < m_listeners.size(); ++i)
            m_listeners[i]->contactPointAddedCallback(this, point);
    }
}

void hkpCharacterProxy::checkSupport(const hkVector4& direction, hkpSurfaceInfo& out)
{
    checkSupportWithCollector(direction, out, m_supportCollector);
}

void hkpCharacterProxy::checkSupportWithCollector(const hkVector4& direction, hkpSurfaceInfo& out,
                                                  hkpAllCdPointCollector& collector)
{
    if (!m_refreshManifoldInCheckSupport)
    {
        refreshManifold(collector);
        hkpCheckSupport(m_manifold, direction, m_maxSlopeCosine, m_keepContactTolerance, out);
        return;
    }
    updateManifold(collector);
    // The listeners see the planes of a solve from here; the support itself
    // is the manifold's.
    buildConstraints(0.0f, m_input);
    hkpCheckSupport(m_manifold, direction, m_maxSlopeCosine, m_keepContactTolerance, out);
}

hkpSimplexSolverParams hkpCharacterProxy::solverParams(hkReal seconds, bool recover) const
{
    hkpSimplexSolverParams params;
    params.m_deltaTime = seconds;
    params.m_keepDistance = m_keepDistance;
    params.m_recover = recover;
    params.m_penetrationRecoverySpeed = m_penetrationRecoverySpeed;
    params.m_maxSpeed = m_maxCharacterSpeedForSolver;
    params.m_up = m_up;
    // Planes are one when 1 - cos(angle) < 0.01 / sensitivity squared: about
    // 8.1 / sensitivity degrees apart; no sensitivity merges only equal ones.
    const hkReal sensitivity = m_contactAngleSensitivity;
    params.m_sameNormalCosine = sensitivity > 0 ? 1.0f - 0.01f / (sensitivity * sensitivity) : 1.0f;
    return params;
}

void hkpCharacterProxy::buildConstraints(hkReal remaining, hkpSimplexSolverInput& input)
{
    const auto withFriction = [this](hkpSurfaceConstraintInfo& plane) {
        plane.m_staticFriction = m_staticFriction;
        plane.m_dynamicFriction = m_dynamicFriction;
        plane.m_extraUpStaticFriction = m_extraUpStaticFriction;
        plane.m_extraDownStaticFriction = m_extraDownStaticFriction;
    };
    input.m_position = getPosition();
    input.m_velocity = m_velocity;
    input.m_upVector = m_up;
    input.m_deltaTime = remaining;
    input.m_minDeltaTime = remaining;
    input.m_constraints.clear();
    for (const hkpRootCdPoint& point : m_manifold)
    {
        hkpSurfaceConstraintInfo plane;
        plane.m_plane = point.m_contact.getNormal();
        withFriction(plane);
        input.m_constraints.push_back(plane);
    }
    // A surface facing up but steeper than the maximum slope also gets a wall
    // (its normal made level, at the same gap): the character cannot walk up it
    // but slides down it.
    for (const hkpRootCdPoint& point : m_manifold)
    {
        hkVector4 n = point.m_contact.getNormal();
        n.setW(0);
        const hkReal cosine = n.dot(m_up);
        if (cosine <= 0 || cosine >= m_maxSlopeCosine)
            continue;
        hkVector4 level = n - m_up * cosine;
        if (level.length2() < 1e-8f)
            continue;
        hkpSurfaceConstraintInfo wall;
        wall.m_plane = level.normalized();
        wall.m_plane.setW(point.m_contact.getDistance());
        withFriction(wall);
        input.m_constraints.push_back(wall);
    }
    const size_t own = input.m_constraints.size();
    input.m_constraints.reserve(own + size_t(m_userPlanes));
    for (size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->processConstraintsCallback(this, m_manifold, input);
    // Planes beyond the room for the listeners' own are left out.
    if (input.m_constraints.size() > own + size_t(m_userPlanes))
        input.m_constraints.resize(own + size_t(m_userPlanes));
}

void hkpCharacterProxy::integrate(const hkStepInfo& step, const hkVector4& gravity)
{
    hkpAllCdPointCollector start, cast;
    integrateWithCollectors(step, gravity, start, cast);
}

void hkpCharacterProxy::integrateWithCollectors(const hkStepInfo& step, const hkVector4& gravity,
                                                hkpAllCdPointCollector& startCollector,
                                                hkpAllCdPointCollector& castCollector)
{
    const hkpWorld* world = m_shapePhantom->getWorld();
    if (!world || !(step.m_deltaTime > 0))
        return;

    // Surfaces the sweeps stopped at in this step, kept as planes even when they
    // lie beyond the manifold's reach: where each was met and its gap there.
    hkArray<Met>& met = m_met;
    met.clear();
    const auto gather = [&]() {
        updateManifold(startCollector);
        const hkVector4& here = getPosition();
        for (const Met& m : met)
        {
            hkpRootCdPoint point = m.point;
            const hkReal gap = point.m_contact.getDistance() + (here - m.from).dot(point.m_contact.getNormal());
            point.m_contact.m_separatingNormal.setW(gap);
            m_manifold.push_back(point);
        }
    };

    // The velocity is the owner's, gravity included: the character's own code
    // decides when it falls (a jump's rise holds it off), so gravity here only
    // gives the character its weight on what it stands on.
    gather();
    const hkVector4 wanted = m_velocity;

    hkpSimplexSolverInput& input = m_input;
    hkReal remaining = step.m_deltaTime;
    for (int iteration = 0; iteration < m_maxCastIterations && remaining > 0; ++iteration)
    {
        if (iteration > 0)
            gather();
        buildConstraints(remaining, input);
        const hkVector4 velocity =
            hkSimplexSolverSolve(input.m_constraints, input.m_velocity, solverParams(remaining, true));
        const hkVector4 displacement = velocity * remaining;
        const hkReal length = displacement.length();
        if (length < kMinMove)
            break;
        const hkVector4 direction = displacement / length;
        const hkVector4 from = getPosition();

        castCollector.reset();
        hkpLinearCastInput cast;
        cast.m_to = from + displacement;
        world->linearCast(m_shapePhantom->getCollidable(), cast, castCollector);
        // The first surface the sweep runs into (not one it leaves or grazes).
        const hkpCdPoint* hit = nullptr;
        for (const hkpCdPoint& point : castCollector.getHits())
        {
            if (direction.dot(point.m_contact.getNormal()) < -1e-4f &&
                (!hit || point.m_hitFraction < hit->m_hitFraction))
                hit = &point;
        }
        if (!hit)
        {
            m_shapePhantom->setPosition(from + displacement);
            remaining = 0;
            break;
        }
        // Stop where the gap to the surface is the skin: the gap closes by
        // `approach` for each metre along the direction.
        hkVector4 normal = hit->m_contact.getNormal();
        normal.setW(0);
        const hkReal approach = -direction.dot(normal);
        const hkReal travel = hit->m_hitFraction * length;
        const hkReal moved = std::max(0.0f, travel - m_keepDistance / approach);
        m_shapePhantom->setPosition(from + direction * moved);
        remaining *= 1.0f - moved / length;
        Met m{hkpRootCdPoint::of(*hit), getPosition()};
        m.point.m_contact.m_separatingNormal = normal;
        m.point.m_contact.m_separatingNormal.setW((travel - moved) * approach);
        met.push_back(m);
    }

    // The velocity left: the wanted one against the planes where the step ended,
    // without the push that takes the skin back.
    gather();
    buildConstraints(step.m_deltaTime, input);
    m_velocity = hkSimplexSolverSolve(input.m_constraints, input.m_velocity, solverParams(step.m_deltaTime, false));
    pushObjects(wanted, gravity, step.m_deltaTime);
    interactWithProxies();
}

void hkpCharacterProxy::interactWithProxies()
{
    if (m_listeners.empty())
        return;
    // The nearest point of each other proxy's phantom in the manifold.
    struct Touch
    {
        hkpCharacterProxy* other;
        const hkpRootCdPoint* point;
    };
    hkArray<Touch> touches;
    for (const hkpRootCdPoint& point : m_manifold)
    {
        const hkpCollidable* side =
            point.m_rootCollidableA == m_shapePhantom->getCollidable() ? point.m_rootCollidableB : point.m_rootCollidableA;
        const auto* phantom = side ? Util::CachedCast<const hkpShapePhantom>(side->getOwner()) : nullptr;
        if (!phantom || phantom == m_shapePhantom)
            continue;
        const hkArray<hkpCharacterProxy*>& live = getLiveProxies();
        auto other = std::find_if(live.begin(), live.end(),
                                  [phantom](const hkpCharacterProxy* p) { return p->m_shapePhantom == phantom; });
        if (other == live.end())
            continue;
        auto it = std::find_if(touches.begin(), touches.end(), [&](const Touch& t) { return t.other == *other; });
        if (it == touches.end())
            touches.push_back({*other, &point});
        else if (point.m_contact.getDistance() < it->point->m_contact.getDistance())
            it->point = &point;
    }
    for (const Touch& touch : touches)
        for (size_t i = 0; i < m_listeners.size(); ++i)
            m_listeners[i]->characterInteractionCallback(this, touch.other, touch.point->m_contact);
}

void hkpCharacterProxy::pushObjects(const hkVector4& wanted, const hkVector4& gravity, hkReal seconds)
{
    // The push on each body at its point the proxy moves into fastest.
    struct Push
    {
        hkpRigidBody* body;
        const hkpRootCdPoint* point;
        hkReal approach; // metres a second into the body, relative to its point
        const hkpRootCdPoint* support = nullptr; // where the character rests on it
    };
    hkArray<Push> pushes;
    for (const hkpRootCdPoint& point : m_manifold)
    {
        // The side that is not the proxy's own phantom.
        const hkpCollidable* other =
            point.m_rootCollidableA == m_shapePhantom->getCollidable() ? point.m_rootCollidableB : point.m_rootCollidableA;
        auto* body = other ? Util::CachedCast<hkpRigidBody>(other->getOwner()) : nullptr;
        if (!body || body->getMotionType() == hkpMotion::MOTION_FIXED ||
            body->getMotionType() == hkpMotion::MOTION_KEYFRAMED)
            continue;
        // Pushed only where the step ends against it, at the skin.
        hkVector4 normal = point.m_contact.getNormal();
        normal.setW(0);
        const btRigidBody* bullet = body->getBulletBody();
        const hkVector4 at = point.m_contact.getPosition();
        const hkVector4 pointVelocity = bullet->getVelocityInLocalPoint(at - bullet->getCenterOfMassPosition());
        const hkReal approach = point.m_contact.getDistance() <= m_keepDistance + kRestingMargin
                                    ? (pointVelocity - wanted).dot(normal)
                                    : 0.0f;
        // It carries the character's weight where it faces up against gravity
        // at the skin.
        const bool carries = m_characterMass > 0 && point.m_contact.getDistance() <= m_keepDistance + kRestingMargin &&
                             -gravity.dot(normal) > 0;
        auto it = std::find_if(pushes.begin(), pushes.end(), [body](const Push& p) { return p.body == body; });
        if (it == pushes.end())
        {
            pushes.push_back({body, &point, approach, carries ? &point : nullptr});
            continue;
        }
        if (approach > it->approach)
        {
            it->point = &point;
            it->approach = approach;
        }
        if (carries && (!it->support || point.m_contact.getDistance() < it->support->m_contact.getDistance()))
            it->support = &point;
    }
    // The weight is shared by the bodies that carry the character.
    const auto carriers = std::count_if(pushes.begin(), pushes.end(), [](const Push& p) { return p.support; });
    for (const Push& push : pushes)
    {
        hkVector4 normal = push.point->m_contact.getNormal();
        normal.setW(0);
        const hkVector4 at = push.point->m_contact.getPosition();
        hkpCharacterObjectInteractionEvent event;
        event.m_position = at;
        event.m_normal = normal;
        event.m_body = push.body;
        event.m_timestep = seconds;
        if (push.approach > 0)
        {
            // The impulse that brings the body's point to the proxy's speed
            // along the normal, through the body's mass and inertia there.
            const hkReal denominator = push.body->getBulletBody()->computeImpulseDenominator(at, normal);
            const hkReal needed = denominator > 0 ? push.approach / denominator : 0;
            event.m_objectImpulse = std::min(needed, m_characterStrength * seconds);
        }
        hkpCharacterObjectInteractionResult result;
        result.m_objectImpulse = -normal * event.m_objectImpulse;
        result.m_impulsePosition = at;
        for (size_t i = 0; i < m_listeners.size(); ++i)
            m_listeners[i]->objectInteractionCallback(this, event, result);
        if (!result.m_objectImpulse.fuzzyZero())
            push.body->applyPointImpulse(result.m_objectImpulse, result.m_impulsePosition);
        if (push.support)
        {
            // The weight over the step, straight along gravity at the point
            // the character rests on.
            push.body->applyPointImpulse(gravity * (m_characterMass * seconds / hkReal(carriers)),
                                         push.support->m_contact.getPosition());
        }
    }
}
