// Phantoms and their overlap lists (the world finds the overlaps).
#include "Platform/Physics/hkpPhantom.h"

#include "Platform/Physics/hkpWorld.h"

#include <algorithm>

hkpPhantom::hkpPhantom(const hkpShape* shape, const hkTransform& transform, uint32_t filterInfo)
{
    // The object is made even without a shape, because the collidable is bound to it either way.
    m_object = new btCollisionObject();
    if (shape)
    {
        shape->addReference();
        m_object->setCollisionShape(shape->getBulletShape());
    }
    // Phantoms never push back: rays and casts see them, the solver does not.
    m_object->setCollisionFlags(m_object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    m_object->setWorldTransform(transform);
    m_collidable.bind(this, m_object, shape, filterInfo);
}

hkpPhantom::~hkpPhantom()
{
    // The shape is read from the collidable, so after replaceShape the reference dropped is the
    // one on the current shape.
    if (const hkpShape* shape = m_collidable.getShape())
        shape->removeReference();
    delete m_object;
}

void hkpPhantom::addPhantomOverlapListener(hkpPhantomOverlapListener* listener)
{
    // A listener is kept once however often it is added, so it hears each event once and a single
    // remove is enough. The list holds plain pointers and does not own them.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void hkpPhantom::removePhantomOverlapListener(hkpPhantomOverlapListener* listener)
{
    std::erase(m_listeners, listener);
}

void hkpPhantom::replaceShape(const hkpShape* shape)
{
    if (!shape)
        return;
    // The new reference is taken before the old one is dropped, so passing the shape already in
    // use cannot destroy it in between.
    shape->addReference();
    const hkpShape* old = m_collidable.getShape();
    m_collidable.swapShape(shape);
    if (old)
        old->removeReference();
    // Bullet keeps its own world box for the object, which a new shape makes stale, so it is
    // refreshed before the overlaps are looked at.
    if (m_world)
        m_world->getBulletWorld()->updateSingleAabb(m_object);
    moved();
}

void hkpPhantom::moved()
{
    // Out of a world nothing is recomputed and the overlap list stays as it was.
    if (m_world)
        m_world->updateOverlaps(this);
}

void hkpPhantom::setOverlaps(const hkArray<const hkpCollidable*>& current)
{
    // Those that went first, in list order.
    hkArray<const hkpCollidable*> gone;
    // The leavers are gathered first because dropOverlap erases from m_all, which would break this
    // loop. With A and B known and B and C current, A is reported removed, B stays silent and C is
    // offered to the listeners.
    for (const Overlap& o : m_all)
    {
        if (std::find(current.begin(), current.end(), o.collidable) == current.end())
            gone.push_back(o.collidable);
    }
    for (const hkpCollidable* collidable : gone)
        dropOverlap(collidable);
    for (const hkpCollidable* collidable : current)
    {
        // m_all also holds the refused collidables, so one that was refused is not offered again
        // until it has left and come back. A duplicate in current is skipped too, since the first
        // copy is already in m_all.
        if (std::any_of(m_all.begin(), m_all.end(), [collidable](const Overlap& o) { return o.collidable == collidable; }))
            continue;
        hkpCollidableAddedEvent event;
        event.m_phantom = this;
        event.m_collidable = collidable;
        // The loop goes by index so that a listener added from within a callback does not
        // invalidate it. All listeners share one event, so the accept value left by the last one
        // to write it decides.
        for (size_t i = 0; i < m_listeners.size(); ++i)
            m_listeners[i]->collidableAddedCallback(event);
        const bool added = event.m_collidableAccept == HK_COLLIDABLE_ACCEPT;
        m_all.push_back({collidable, added});
        if (added)
            m_overlaps.push_back(collidable);
    }
}

void hkpPhantom::dropOverlap(const hkpCollidable* collidable)
{
    auto it = std::find_if(m_all.begin(), m_all.end(), [collidable](const Overlap& o) { return o.collidable == collidable; });
    // An unknown collidable is ignored, so no removal is reported without an earlier added event.
    if (it == m_all.end())
        return;
    // The flag is copied out because the erase makes the iterator invalid.
    const bool added = it->added;
    m_all.erase(it);
    // Both lists are updated before the listeners run, so a callback that reads the overlaps no
    // longer finds this collidable. For a refused one this erase finds nothing.
    std::erase(m_overlaps, collidable);
    hkpCollidableRemovedEvent event;
    event.m_phantom = this;
    event.m_collidable = collidable;
    event.m_collidableWasAdded = added;
    for (size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->collidableRemovedCallback(event);
}

// --- Box phantoms ------------------------------------------------------------------

hkpAabbPhantom::hkpAabbPhantom(const hkAabb& aabb, uint32_t filterInfo)
    : hkpPhantom(nullptr, hkTransform::getIdentity(), filterInfo), m_aabb(aabb)
{
}

hkpAabbPhantom::~hkpAabbPhantom() = default;

void hkpAabbPhantom::setAabb(const hkAabb& aabb)
{
    m_aabb = aabb;
    moved();
}

void hkpAabbPhantom::castRay(const hkpWorldRayCastInput& input, hkpRayHitCollector& collector) const
{
    if (!m_world)
        return;
    // The world's ray, with the hits on anything outside the overlap list
    // left out before the collector sees them.
    struct OverlapsOnly : hkpRayHitCollector
    {
        const hkArray<const hkpCollidable*>* overlaps;
        hkpRayHitCollector* inner;
        void addRayHit(const hkpWorldRayCastOutput& hit) override
        {
            // Refused collidables are missing from this list as well, so the ray passes through
            // them.
            if (std::find(overlaps->begin(), overlaps->end(), hit.m_rootCollidable) == overlaps->end())
                return;
            inner->addRayHit(hit);
            // The caller's collector may shorten the ray when it takes a hit. Copying its limit
            // back lets the world's cast see it: once inner lowers it to 0.4, only holds 0.4 too.
            m_earlyOutHitFraction = inner->m_earlyOutHitFraction;
        }
    } only;
    // Points at the phantom's own list rather than a copy, which is enough because the filter
    // lives only for this call.
    only.overlaps = &getOverlappingCollidables();
    only.inner = &collector;
    only.m_earlyOutHitFraction = collector.m_earlyOutHitFraction;
    m_world->castRay(input, only);
}

// --- Shape phantoms ----------------------------------------------------------------

hkpShapePhantom::hkpShapePhantom(const hkpShape* shape, const hkTransform& transform, uint32_t filterInfo)
    : hkpPhantom(shape, transform, filterInfo)
{
}

hkpShapePhantom::~hkpShapePhantom() = default;

void hkpShapePhantom::calcAabb(hkAabb& aabb) const
{
    // The phantom must have a shape here; setShape ignores null, so one given at construction is
    // never lost.
    m_collidable.getShape()->getBulletShape()->getAabb(getTransform(), aabb.m_min, aabb.m_max);
}

void hkpShapePhantom::setTransform(const hkTransform& transform)
{
    m_collidable.getBulletObject()->setWorldTransform(transform);
    // The transform is set first, as Bullet works out the new box from it, and the overlaps are
    // looked at last.
    if (m_world)
        m_world->getBulletWorld()->updateSingleAabb(m_collidable.getBulletObject());
    moved();
}

void hkpShapePhantom::setPosition(const hkVector4& position)
{
    setTransform(hkTransform(getTransform().getBasis(), position));
}

void hkpShapePhantom::getClosestPoints(hkpCdPointCollector& collector, hkReal tolerance) const
{
    if (!m_world)
        return;
    const hkArray<const hkpCollidable*>& overlaps = getOverlappingCollidables();
    for (size_t i = 0; i < overlaps.size(); ++i)
        m_world->getClosestPoints(&m_collidable, overlaps[i], tolerance, collector);
}

void hkpShapePhantom::getPenetrations(hkpCdPointCollector& collector) const
{
    // Only the points inside pass on to the caller's collector.
    struct Inside : hkpCdPointCollector
    {
        hkpCdPointCollector* out;
        void addCdPoint(const hkpCdPoint& point) override
        {
            // A distance of exactly 0 is mere touching and is left out.
            if (point.m_contact.getDistance() < 0)
                out->addCdPoint(point);
        }
    } inside;
    inside.out = &collector;
    getClosestPoints(inside, 0.0f);
}

void hkpShapePhantom::getPenetrations(hkpCdBodyPairCollector& collector) const
{
    if (!m_world)
        return;
    // The first point inside of a pair gives its sub-shapes.
    struct FirstInside : hkpCdPointCollector
    {
        bool found = false;
        hkpCdPoint point;
        void addCdPoint(const hkpCdPoint& p) override
        {
            // Keeps the first point inside, not the deepest: distances 0.01, -0.02 and -0.05 leave
            // the one at -0.02.
            if (!found && p.m_contact.getDistance() < 0)
            {
                found = true;
                point = p;
            }
        }
    };
    const hkArray<const hkpCollidable*>& overlaps = getOverlappingCollidables();
    // Early out is tested before each pair, so a collector that has already stopped gets nothing.
    for (size_t i = 0; i < overlaps.size() && !collector.getEarlyOut(); ++i)
    {
        // A box phantom in the list has no shape to measure against.
        if (!overlaps[i]->getShape())
            continue;
        // A fresh collector for each pair, so that found from the last pair does not carry over.
        FirstInside inside;
        m_world->getClosestPoints(&m_collidable, overlaps[i], 0.0f, inside);
        if (inside.found)
            collector.addCdBodyPair(inside.point.m_cdBodyA, inside.point.m_cdBodyB);
    }
}
