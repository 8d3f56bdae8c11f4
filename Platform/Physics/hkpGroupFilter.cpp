// The layer matrix and the system-group rule.
#include "Platform/Physics/hkpGroupFilter.h"

hkpGroupFilter::hkpGroupFilter()
{
    for (uint32_t& row : m_collisionLookupTable)
        row = 0xFFFFFFFFu;
}

bool hkpGroupFilter::isCollisionEnabled(uint32_t infoA, uint32_t infoB) const
{
    // The XOR is zero in the upper half only when both words have the same system group; group 0
    // means no group and falls through to the layers.
    if (((infoA ^ infoB) & 0xFFFF0000u) == 0 && (infoA & 0xFFFF0000u) != 0)
    {
        const uint32_t idA = (infoA >> 5) & 31, dontA = (infoA >> 10) & 31;
        const uint32_t idB = (infoB >> 5) & 31, dontB = (infoB >> 10) & 31;
        // One match on either side is enough to refuse. Two words of one group that leave both ids
        // at 0 do not collide, since 0 equals 0.
        return idA != dontB && idB != dontA;
    }
    return (m_collisionLookupTable[infoA & 31] & (1u << (infoB & 31))) != 0;
}

void hkpGroupFilter::enableCollisionsUsingBitfield(uint32_t bitsA, uint32_t bitsB)
{
    // Both rows are written to keep the matrix symmetric, as isCollisionEnabled reads only A's
    // row: bitsA 2 and bitsB 4 set bit 2 in row 1 and bit 1 in row 2.
    for (int i = 0; i < 32; ++i)
    {
        if (bitsA & (1u << i))
            m_collisionLookupTable[i] |= bitsB;
        if (bitsB & (1u << i))
            m_collisionLookupTable[i] |= bitsA;
    }
}

void hkpGroupFilter::disableCollisionsUsingBitfield(uint32_t bitsA, uint32_t bitsB)
{
    for (int i = 0; i < 32; ++i)
    {
        if (bitsA & (1u << i))
            m_collisionLookupTable[i] &= ~bitsB;
        if (bitsB & (1u << i))
            m_collisionLookupTable[i] &= ~bitsA;
    }
}
