// What queries report and the collectors that gather it: ray hits, points of
// closest-point and linear-cast queries, and the body pairs of penetration queries.
#pragma once

#include "Platform/Physics/hkpRigidBody.h"

#include <algorithm>
#include <cfloat>

struct hkpWorldRayCastOutput
{
    hkReal m_hitFraction = 1.0f; // along from -> to
    hkVector4 m_normal{0, 0, 0};
    hkpShapeKey m_shapeKey = HK_INVALID_SHAPE_KEY;
    const hkpCollidable* m_rootCollidable = nullptr;
    bool hasHit() const { return m_rootCollidable != nullptr; }
};

class hkpRayHitCollector
{
public:
    virtual ~hkpRayHitCollector() = default;
    virtual void addRayHit(const hkpWorldRayCastOutput& hit) = 0;
    // Hits past this fraction are not reported any more.
    hkReal m_earlyOutHitFraction = 1.0f;
};

class hkpAllRayHitCollector : public hkpRayHitCollector
{
public:
    void addRayHit(const hkpWorldRayCastOutput& hit) override { m_hits.push_back(hit); }
    const hkArray<hkpWorldRayCastOutput>& getHits() const { return m_hits; }
    bool hasHit() const { return !m_hits.empty(); }
    void sortHits()
    {
        std::stable_sort(m_hits.begin(), m_hits.end(),
                         [](const auto& a, const auto& b) { return a.m_hitFraction < b.m_hitFraction; });
    }
    void reset()
    {
        m_hits.clear();
        m_earlyOutHitFraction = 1.0f;
    }

private:
    hkArray<hkpWorldRayCastOutput> m_hits;
};

class hkpClosestRayHitCollector : public hkpRayHitCollector
{
public:
    void addRayHit(const hkpWorldRayCastOutput& hit) override
    {
        if (hit.m_hitFraction < m_earlyOutHitFraction)
        {
            m_hit = hit;
            m_earlyOutHitFraction = hit.m_hitFraction;
        }
    }
    bool hasHit() const { return m_hit.hasHit(); }
    const hkpWorldRayCastOutput& getHit() const { return m_hit; }

private:
    hkpWorldRayCastOutput m_hit;
};

// One side of a contact: the root collidable, the sub-shape hit (its type and key)
// and, for a triangle, its corners in the world.
struct hkpCdBody
{
    const hkpCollidable* m_root = nullptr;
    hkpShapeType m_shapeType = HK_SHAPE_INVALID;
    hkpShapeKey m_shapeKey = HK_INVALID_SHAPE_KEY;
    hkVector4 m_triangle[3];

    const hkpCollidable* getRootCollidable() const { return m_root; }
    hkpShapeType getShapeType() const { return m_shapeType; }
    hkpShapeKey getShapeKey() const { return m_shapeKey; }
};

// Position on B, normal from B towards A; w of the normal is the distance
// (negative when they overlap).
struct hkpContactPoint
{
    hkVector4 m_position{0, 0, 0};
    hkVector4 m_separatingNormal{0, 0, 0};
    hkReal getDistance() const { return m_separatingNormal.w(); }
    const hkVector4& getPosition() const { return m_position; }
    const hkVector4& getNormal() const { return m_separatingNormal; }
};

struct hkpCdPoint
{
    hkpContactPoint m_contact;
    hkpCdBody m_cdBodyA, m_cdBodyB;
    // For a linear cast: the fraction of the path at the hit.
    hkReal m_hitFraction = 0.0f;
};

class hkpCdPointCollector
{
public:
    virtual ~hkpCdPointCollector() = default;
    virtual void addCdPoint(const hkpCdPoint& point) = 0;
    hkReal m_earlyOutDistance = FLT_MAX;
};

class hkpAllCdPointCollector : public hkpCdPointCollector
{
public:
    void addCdPoint(const hkpCdPoint& point) override { m_hits.push_back(point); }
    const hkArray<hkpCdPoint>& getHits() const { return m_hits; }
    int getNumHits() const { return int(m_hits.size()); }
    bool hasHit() const { return !m_hits.empty(); }
    void reset() { m_hits.clear(); }
    void sortHits()
    {
        std::stable_sort(m_hits.begin(), m_hits.end(),
                         [](const auto& a, const auto& b) { return a.m_contact.getDistance() < b.m_contact.getDistance(); });
    }

private:
    hkArray<hkpCdPoint> m_hits;
};

// The root collidables of a penetrating pair: A is the query's, B the one found.
struct hkpRootCdBodyPair
{
    const hkpCollidable* m_rootCollidableA = nullptr;
    const hkpCollidable* m_rootCollidableB = nullptr;
};

// Hears of every pair a penetration query finds overlapping; a collector that
// sets m_earlyOut is given no more pairs.
class hkpCdBodyPairCollector
{
public:
    virtual ~hkpCdBodyPairCollector() = default;
    virtual void addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB) = 0;
    virtual void reset() { m_earlyOut = false; }
    bool getEarlyOut() const { return m_earlyOut; }

    bool m_earlyOut = false;
};

// Keeps every pair in the order found; room for 16 is taken at once, so that a
// collector on the stack usually needs no more.
class hkpAllCdBodyPairCollector : public hkpCdBodyPairCollector
{
public:
    hkpAllCdBodyPairCollector() { m_hits.reserve(16); }
    void addCdBodyPair(const hkpCdBody& bodyA, const hkpCdBody& bodyB) override
    {
        m_hits.push_back({bodyA.getRootCollidable(), bodyB.getRootCollidable()});
    }
    void reset() override
    {
        hkpCdBodyPairCollector::reset();
        m_hits.clear();
    }
    const hkArray<hkpRootCdBodyPair>& getHits() const { return m_hits; }
    int getNumHits() const { return int(m_hits.size()); }

private:
    hkArray<hkpRootCdBodyPair> m_hits;
};
