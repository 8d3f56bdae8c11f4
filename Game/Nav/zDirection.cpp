// Directions.
#include "Game/Nav/zDirection.h"

#include "Core/x/xEvent.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"

namespace {

// Builds direction entities from scene records registered under "Direction" and keeps a live pose
// apart from the placed one. Init only ties the entity to its record, event links and handler;
// Setup copies the pose, so it must run before the getters mean anything. Reset events run Setup
// again, which discards whatever the setters changed.
Util::RTTID_CreateRegistration s_directionCreate(
    "Direction", &xBaseCreateEntry<Sext::zDirectionAsset, &Sext::zDirectionAsset::Create>);

} // namespace

World::Entity* Sext::zDirectionAsset::Create(World::EntityHandleBase* handle, zDirectionAsset* asset)
{
    zDirection* direction = xBaseNew<zDirection>(handle);
    if (direction)
        direction->Init(asset);
    return direction;
}

void zDirection::Init(Sext::zDirectionAsset* directionAsset)
{
    xBaseInit(this, &directionAsset->base);
    asset = directionAsset;
    eventFunc = &DirectionEventWrapper;
    linkArray = &directionAsset->EventLinksNew;
}

void zDirection::Setup()
{
    location.assign(asset->location.x.get(), asset->location.y.get(), asset->location.z.get());
    rotation = {asset->direction.yaw.get(), asset->direction.pitch.get(), asset->direction.roll.get()};
}

void zDirection::DebugReset()
{
    Setup();
}

int zDirection::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    if (event == eEventDebugReset)
        DebugReset();
    else if (event == eEventReset)
        Setup();
    // Returns 1 for every event, including those it ignores.
    return 1;
}

int DirectionEventWrapper(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    // The cast holds because Init installs this wrapper on a zDirection.
    return static_cast<zDirection*>(to)->HandleEvent(from, event, params);
}

void zDirection::Matrix(xMat3x3& m) const
{
    // The matrix is rebuilt from the angles on each call, so a setter's change shows at once and
    // there is no cached axis to refresh.
    xMat3x3Euler(&m, rotation.yaw, rotation.pitch, rotation.roll);
}

void zDirection::GetRotation(xQuat* out) const
{
    xMat3x3 m;
    Matrix(m);
    xQuatFromMat(out, &m);
}

void zDirection::GetDirection(xVec3& out) const
{
    xMat3x3 m;
    Matrix(m);
    out = m.at;
}

void zDirection::DumpState(System::JsonWriter& json) const
{
    json.Key("location");
    json.BeginArray();
    for (float f : {location.x, location.y, location.z})
        json.Float(f);
    json.EndArray();
    json.Key("rotation");
    json.BeginArray();
    for (float f : {rotation.yaw, rotation.pitch, rotation.roll})
        json.Float(f);
    json.EndArray();
}
