// A collidable: a bare entity used as a separate collision body of another
// object (its owner), which lends it its model; every event it takes goes to
// the owner.
#pragma once

#include "Core/x/xEnt.h"

struct xBox;

class zCollidable : public xEnt
{
public:
    static constexpr uint32_t kType = 49;

    // Everything from the id on zeroed, type 49, its frame from the heap.
    explicit zCollidable(World::EntityHandleBase* handle);
    // The model belongs to the owner: the handle lets go of it first.
    ~zCollidable() override;

    static World::Entity* Create(World::EntityHandleBase* handle, void* record);

    // Checked by the player types, on the dynamic-object layer (the box is
    // not used).
    void SetupCollision(const xBox& box);
    void ResetMat(const xMat4x3& m);
    void UpdateCollision(const xMat4x3& m);
    // Moves to p; the bodies leave collision while nothing checks against it.
    void UpdateCollision(const xVec3& p);
    // The owner is a breakaway platform.
    bool IsDrivable() const;

    xBase* owner = nullptr;

private:
    xEntFrame ownFrame{};
};

// The event function an owner installs: every event forwarded to the owner.
int zCollidableEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
