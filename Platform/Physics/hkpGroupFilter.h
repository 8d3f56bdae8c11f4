// The group filter: 32 collision layers with a symmetric pair matrix, and system
// groups. A filter word holds the layer in bits 0-4, the sub-system id in bits
// 5-9, the id of the sub-system it does not collide with in bits 10-14 and the
// system group in bits 16-31.
#pragma once

#include "Platform/Physics/hkBase.h"

class hkpCollisionFilter : public hkReferencedObject
{
public:
    virtual bool isCollisionEnabled(uint32_t infoA, uint32_t infoB) const = 0;
};

class hkpGroupFilter : public hkpCollisionFilter
{
public:
    // Every pair of layers starts enabled.
    hkpGroupFilter();

    // Two objects of one non-zero system group collide unless the sub-system id of
    // either is the one the other does not collide with; all others by their layers.
    bool isCollisionEnabled(uint32_t infoA, uint32_t infoB) const override;

    // Every layer of bitsA with every layer of bitsB (both ways).
    void enableCollisionsUsingBitfield(uint32_t bitsA, uint32_t bitsB);
    void disableCollisionsUsingBitfield(uint32_t bitsA, uint32_t bitsB);

    // A system group not handed out before (1, 2, ...).
    int getNewSystemGroup() { return ++m_nextFreeSystemGroup; }

    static uint32_t calcFilterInfo(int layer, int systemGroup = 0, int subSystemId = 0,
                                   int subSystemDontCollideWith = 0)
    {
        return uint32_t(systemGroup) << 16 | uint32_t(subSystemId & 31) << 5 |
               uint32_t(subSystemDontCollideWith & 31) << 10 | uint32_t(layer & 31);
    }

private:
    uint32_t m_collisionLookupTable[32];
    int m_nextFreeSystemGroup = 0;
};
