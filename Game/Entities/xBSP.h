// The level geometry object: one section of a level's static geometry, an
// entity with one model and one fixed physics system made of the collision
// meshes of that model's prototype and of its reference-model instances. A
// visibility count that portals and triggers raise and lower shows and hides
// the section, switches its collision, and shows or hides the objects of its
// reference group with it. The physics world steps only once a section has had
// its visibility checked.
#pragma once

#include "Game/Entities/zEnt.h"

#include <cstdint>

class xGroup;
namespace Sext {
struct BSP;
struct EventAny;
} // namespace Sext

class xBSP : public zEnt
{
public:
    static constexpr uint32_t kType = 69;
    // storedCollisionLayer while no filter word is saved.
    static constexpr uint32_t kNoStoredLayer = 32;

    explicit xBSP(World::EntityHandleBase* handle) : zEnt(handle) {}

    // The entity's state, its visibility count and the layer of its first body.
    void DumpState(System::JsonWriter& json) const override;

    uint8_t visibilityCount = 0;
    uint8_t prevVisibilityCount = 0; // the count before its last change
    bool alwaysVisible = false;
    bool alwaysCollide = false;
    xGroup* referenceGroup = nullptr; // objects that follow the section's visibility; null: none
};

int xBSPEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

// Shows the section when it is always visible or its count just went from 0 to
// 1; hides it when the count is 0 after 0 or 1; then its reference group.
void xBSPUpdateVisibility(xBSP* bsp);
// Off: the first body's filter word saved and every body on the no-collision
// layer; on: the layers rebuilt. Nothing without a physics system.
void xBSPTurnCollisionOnOff(xBSP* bsp, bool off);
// Every body back on the layer it was made with.
void xBSPRestoreCollisionLayers(xBSP* bsp);

// The objects of a group (and of the groups in it, each once) shown or hidden
// with the section, their update culling and collision switched with them.
void xBSPUpdateVisibilityRefGroup(xBSP* bsp, xGroup* group, bool visible);
// The same over the members of a template instance (no group step).
void xBSPUpdateVisibilityRefGroup_ForTemplateMembers(World::xOGEntity* const* members, uint32_t count, bool visible);
// An entity shown or hidden with its collision; false for anything else.
bool xBSPUpdateVisibilityRefGroup_ForEntities(xBase* object, bool visible);
// The other kinds through their own operations; false for a kind that has none.
bool xBSPUpdateVisibilityRefGroup_ForEverythingElse(xBase* object, bool visible);
