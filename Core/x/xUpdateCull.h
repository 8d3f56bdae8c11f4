// Update culling: far-away entities are put to sleep so that the scene's
// per-frame update skips them. Every entity gets one or more cull entries; each
// frame a share of the entries is tested round robin, and a change of state
// calls the manager's activate or deactivate callback. The entities are kept
// partitioned, active ones first. Groups linked with "Group Update Together"
// wake as one: when any member passes, all members are active; a group sleeps
// only when a whole pass over it found no member in range.
#pragma once

#include <cstdint>

class xGroup;
class xBase;

using xUpdateCullTestCB = uint32_t (*)(void* ent, void* data); // 1: in range
using xUpdateCullStateCB = void (*)(void* ent);

struct xUpdateCullEnt
{
    uint16_t index;      // the entity's current position in `ent`
    int16_t groupIndex;  // its culling group, -1 for none
    xUpdateCullTestCB update_cull_cb;
    void* cbdata;        // for the distance test, the squared distance as a float's bits
    xUpdateCullEnt* nextInGroup; // the entity's entry in another group: the entries of one
                                 // entity form a ring; null for an entity with one entry
};

struct xUpdateCullGroup
{
    uint32_t active;
    uint16_t startIndex; // the group's first and last entry in mgrList
    uint16_t endIndex;
    xGroup* groupObject;
};

struct xUpdateCullMgr
{
    uint32_t entCount;
    uint32_t entActive; // ent[0 .. entActive - 1] are the active entities
    void** ent;
    xUpdateCullEnt** mgr; // for entity i, one of its entries
    uint32_t mgrCount;
    uint32_t mgrCurr;     // the next entry to test
    xUpdateCullEnt* mgrList; // group by group, then one per entity in no group
    uint32_t grpCount;
    xUpdateCullGroup* grpList;
    xUpdateCullStateCB activateCB;
    xUpdateCullStateCB deactivateCB;
};

// A manager over the entities (older-engine objects) without baseFlags bit 7,
// all active, every entry always in range, no callbacks; one block from the
// current memory level (tag eMemMgrTag_UpdateCullMgr). Null, reported, when
// memory is short or there are more entities or entries than 65,535.
xUpdateCullMgr* xUpdateCull_Init(void** ents, uint32_t entCount, xGroup** groups, uint32_t groupCount);
// Tests `percent` percent of the entries (at least one).
void xUpdateCull_Update(xUpdateCullMgr* m, uint32_t percent);
// Every entry of the entity gets the test and its data.
void xUpdateCull_SetCB(xUpdateCullMgr* m, void* ent, xUpdateCullTestCB cb, void* data);
// Every entity and every group active again.
void xUpdateCull_Reset(xUpdateCullMgr* m);
void xUpdateCull_MakeActive(xUpdateCullMgr* m, xUpdateCullEnt* e);
void xUpdateCull_MakeInactive(xUpdateCullMgr* m, xUpdateCullEnt* e);
void xUpdateCull_Swap(xUpdateCullMgr* m, uint32_t a, uint32_t b);

uint32_t xUpdateCull_AlwaysTrueCB(void* ent, void* data);
