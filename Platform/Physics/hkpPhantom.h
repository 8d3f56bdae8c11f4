// Phantoms: world objects that take part in no simulation and keep the list of
// collidables whose boxes overlap theirs (through the world's filter). A box
// phantom is only a box; a shape phantom is a shape at a transform that rays and
// casts hit and that can ask for its closest points and penetrations. Overlap
// listeners hear of each collidable that comes (and may refuse it) or goes.
#pragma once

#include "Platform/Physics/hkpCollectors.h"

class hkpPhantom;
struct hkpWorldRayCastInput;

struct hkAabb
{
    hkVector4 m_min{0, 0, 0};
    hkVector4 m_max{0, 0, 0};
};

enum hkpPhantomType
{
    HK_PHANTOM_AABB,
    HK_PHANTOM_SIMPLE_SHAPE,
    HK_PHANTOM_CACHING_SHAPE,
};

enum hkpCollidableAccept
{
    HK_COLLIDABLE_ACCEPT,
    HK_COLLIDABLE_REJECT,
};

struct hkpCollidableAddedEvent
{
    const hkpPhantom* m_phantom = nullptr;
    const hkpCollidable* m_collidable = nullptr;
    // A listener that sets REJECT keeps the collidable out of the overlap list.
    mutable hkpCollidableAccept m_collidableAccept = HK_COLLIDABLE_ACCEPT;
};

struct hkpCollidableRemovedEvent
{
    const hkpPhantom* m_phantom = nullptr;
    const hkpCollidable* m_collidable = nullptr;
    bool m_collidableWasAdded = false; // false when a listener had refused it
};

class hkpPhantomOverlapListener
{
public:
    virtual ~hkpPhantomOverlapListener() = default;
    virtual void collidableAddedCallback(const hkpCollidableAddedEvent& event) = 0;
    virtual void collidableRemovedCallback(const hkpCollidableRemovedEvent& event) = 0;
};

class hkpPhantom : public hkpWorldObject
{
public:
    ~hkpPhantom() override;
    virtual hkpPhantomType getType() const = 0;

    // The overlapping collidables no listener refused, in the order they came.
    const hkArray<const hkpCollidable*>& getOverlappingCollidables() const { return m_overlaps; }

    void addPhantomOverlapListener(hkpPhantomOverlapListener* listener);
    void removePhantomOverlapListener(hkpPhantomOverlapListener* listener);

    // The phantom's box in the world.
    virtual void calcAabb(hkAabb& aabb) const = 0;

protected:
    // A phantom with a shape owns a Bullet object for it; a box phantom has none
    // in the world, only its collidable for the overlap test.
    hkpPhantom(const hkpShape* shape, const hkTransform& transform, uint32_t filterInfo);
    // Looks at the overlaps again after a move when the phantom is in a world.
    void moved();
    // The phantom takes a reference on `shape` and drops the one on its old shape.
    void replaceShape(const hkpShape* shape);

private:
    friend class hkpWorld;
    struct Overlap
    {
        const hkpCollidable* collidable;
        bool added; // false: a listener refused it
    };
    // Sets the overlaps to the given collidables: those that went are reported
    // removed, the new ones added (in the given order).
    void setOverlaps(const hkArray<const hkpCollidable*>& current);
    // Drops one collidable (it left the world).
    void dropOverlap(const hkpCollidable* collidable);

    btCollisionObject* m_object = nullptr;
    hkArray<Overlap> m_all;
    hkArray<const hkpCollidable*> m_overlaps;
    hkArray<hkpPhantomOverlapListener*> m_listeners;
};

// A box that notes what overlaps it.
class hkpAabbPhantom : public hkpPhantom
{
public:
    explicit hkpAabbPhantom(const hkAabb& aabb, uint32_t filterInfo = 0);
    ~hkpAabbPhantom() override;
    hkpPhantomType getType() const override { return HK_PHANTOM_AABB; }
    void calcAabb(hkAabb& aabb) const override { aabb = m_aabb; }
    const hkAabb& getAabb() const { return m_aabb; }
    void setAabb(const hkAabb& aabb);
    // A ray against the collidables that overlap the box (through the world's
    // filter with the input's filter word); nothing when out of a world.
    void castRay(const hkpWorldRayCastInput& input, hkpRayHitCollector& collector) const;

private:
    hkAabb m_aabb;
};

// A shape at a transform; holds one reference on the shape.
class hkpShapePhantom : public hkpPhantom
{
public:
    ~hkpShapePhantom() override;
    void calcAabb(hkAabb& aabb) const override;
    const hkTransform& getTransform() const { return m_collidable.getTransform(); }
    void setTransform(const hkTransform& transform);
    void setPosition(const hkVector4& position);
    // A new shape in place of the old (the phantom holds a reference on it).
    void setShape(const hkpShape* shape) { replaceShape(shape); }

    // Points of the overlapping collidables within the tolerance (metres).
    void getClosestPoints(hkpCdPointCollector& collector, hkReal tolerance = 0.1f) const;
    // Points where the shape overlaps them (negative distances only).
    void getPenetrations(hkpCdPointCollector& collector) const;
    // The overlapping collidables the shape penetrates, one pair each (this
    // phantom's collidable first), in the order they came, until the collector
    // stops early.
    void getPenetrations(hkpCdBodyPairCollector& collector) const;

protected:
    hkpShapePhantom(const hkpShape* shape, const hkTransform& transform, uint32_t filterInfo);
};

// The overlap list is kept from step to step.
class hkpSimpleShapePhantom : public hkpShapePhantom
{
public:
    hkpSimpleShapePhantom(const hkpShape* shape, const hkTransform& transform, uint32_t filterInfo = 0)
        : hkpShapePhantom(shape, transform, filterInfo)
    {
    }
    hkpPhantomType getType() const override { return HK_PHANTOM_SIMPLE_SHAPE; }
};

// The same queries, for callers that ask for the caching kind (Bullet keeps no
// per-pair agents for phantoms, so both behave alike).
class hkpCachingShapePhantom : public hkpShapePhantom
{
public:
    hkpCachingShapePhantom(const hkpShape* shape, const hkTransform& transform, uint32_t filterInfo = 0)
        : hkpShapePhantom(shape, transform, filterInfo)
    {
    }
    hkpPhantomType getType() const override { return HK_PHANTOM_CACHING_SHAPE; }
};

// The phantom a collidable belongs to; null for a body's or a query's own.
inline hkpPhantom* hkGetPhantom(const hkpCollidable* collidable)
{
    return collidable ? dynamic_cast<hkpPhantom*>(collidable->getOwner()) : nullptr;
}
