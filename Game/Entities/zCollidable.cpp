// Collidables.
#include "Game/Entities/zCollidable.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xOGModel.h"
#include "Engine/Physics/HavokWorld.h"
#include "Engine/Util/RTTID.h"

namespace {

// Moves a borrowed model together with its physics bodies and passes events on to the owner.
// SetupCollision comes first and puts the bodies on the dynamic-object layer; the owner then
// places them with ResetMat or UpdateCollision. The matrix form of UpdateCollision ends in the
// position form, where chkby decides the layer. The model and the physics system are tested
// separately, so either may be absent.
Util::RTTID_CreateRegistration s_collidableCreate("Collidable", &zCollidable::Create);

constexpr uint32_t kTypeBreakawayPlatform = 110;

// The physics kit's transform of an older-engine matrix (rows normalised).
hkTransform ToTransform(const xMat4x3& m)
{
    btMatrix3x3 basis;
    const xVec3* rows[3] = {&m.left, &m.up, &m.at};
    for (int r = 0; r < 3; ++r)
    {
        // A copy, since normalising works in place and m is const. Scale is lost here: a left row
        // of (0, 0, 2) becomes (0, 0, 1) and fills column 0.
        xVec3 row = *rows[r];
        xVec3NormalizeSafe(&row);
        // A row of the matrix is the image of one axis: a column of the basis.
        basis[0][r] = row.x;
        basis[1][r] = row.y;
        basis[2][r] = row.z;
    }
    return hkTransform(basis, hkVector4(m.pos.x, m.pos.y, m.pos.z));
}

} // namespace

zCollidable::zCollidable(World::EntityHandleBase* handle) : xEnt(handle)
{
    baseType = kType;
    // Made by its owner without a handle: its own type, so that casts find it.
    if (!handle)
        typeID = kType;
    baseFlags = 0;
    frame = &ownFrame;
    SetCollisionOn(1);
}

zCollidable::~zCollidable()
{
    // The owner's model: the handle must not destroy it.
    ogModel.data = nullptr;
}

World::Entity* zCollidable::Create(World::EntityHandleBase* handle, void*)
{
    return xBaseNew<zCollidable>(handle);
}

void zCollidable::SetupCollision(const xBox&)
{
    chkby = penby = 0x18;
    flags = 0x01;
    baseFlags = XBASE_ENABLED | XBASE_ENTITY;
    collType = XENT_COLLTYPE_DYN;
    if (physicsObject.physicsSystem)
        physicsObject.SetCollisionFilter(eDynamicSimpleObjLayer);
}

void zCollidable::ResetMat(const xMat4x3& m)
{
    // The old matrix takes the new placement too, so a reset leaves no movement between the two.
    frame->oldmat = m;
    if (World::xOGModel* model = Model())
        model->Mat = m;
    if (physicsObject.physicsSystem)
        physicsObject.SetTransform(ToTransform(m));
}

void zCollidable::UpdateCollision(const xMat4x3& m)
{
    World::xOGModel* model = Model();
    if (model)
    {
        // Saved before the rotation is overwritten; the position follows in the call at the end.
        frame->oldmat = model->Mat;
        static_cast<xMat3x3&>(model->Mat) = static_cast<const xMat3x3&>(m);
    }
    if (physicsObject.physicsSystem)
        physicsObject.SetTransform(ToTransform(m));
    UpdateCollision(m.pos);
}

void zCollidable::UpdateCollision(const xVec3& p)
{
    if (World::xOGModel* model = Model())
        model->Mat.pos = p;
    const hkpRigidBody* body = xEntFirstBody(this);
    if (!physicsObject.physicsSystem || !body)
        return;
    // The first body speaks for the whole system, and the filter is set only on a change: chkby 0
    // on a colliding body removes it, 0x18 on a removed one brings it back.
    const bool outOfCollision = body->getCollisionFilterInfo() == eNoCollisionLayer;
    if (!chkby && !outOfCollision)
        physicsObject.SetCollisionFilter(eNoCollisionLayer);
    else if (chkby && outOfCollision)
        physicsObject.SetCollisionFilter(eDynamicSimpleObjLayer);
}

bool zCollidable::IsDrivable() const
{
    return owner && owner->baseType == kTypeBreakawayPlatform;
}

int zCollidableEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    // A null or foreign target, or a collidable without an owner, drops the event.
    auto* collidable = dynamic_cast<zCollidable*>(to);
    if (collidable && collidable->owner)
        zEntEvent(from, 0, collidable->owner, event, params, FE_NO);
    return 0;
}
