// The physics world in the state dump: whether it steps, each body's owner,
// layer, motion type, position and activity, and each character proxy's
// position, velocity and support.
#include "Engine/Physics/HavokWorld.h"
#include "Platform/Physics/hkpCharacterProxy.h"
#include "Engine/System/StateDump.h"

namespace {

// Writes the physics part of the state dump as one JSON object. The section object at the end
// registers WritePhysics under the name "physics"; that function writes the step gate and the
// bodies, then calls WriteProxies for the characters. Without a world both arrays are still
// written, but empty, so the layout does not change.
const char* MotionName(hkpMotion::MotionType type)
{
    switch (type)
    {
    case hkpMotion::MOTION_KEYFRAMED:
        return "keyframed";
    case hkpMotion::MOTION_FIXED:
        return "fixed";
    case hkpMotion::MOTION_CHARACTER:
        return "character";
    default:
        return "dynamic";
    }
}

const char* SupportName(hkpSurfaceInfo::SupportedState state)
{
    switch (state)
    {
    case hkpSurfaceInfo::SUPPORTED:
        return "supported";
    case hkpSurfaceInfo::SLIDING:
        return "sliding";
    default:
        return "unsupported";
    }
}

// Writes x, y and z only; the fourth component is left out.
void WriteVector(System::JsonWriter& json, const hkVector4& v)
{
    json.BeginArray();
    for (int i = 0; i < 3; ++i)
        json.Float(v[i]);
    json.EndArray();
}

// The proxies whose phantoms are in the world; support straight down, past
// triggers, as the game asks for it.
void WriteProxies(System::JsonWriter& json, const hkpWorld* world)
{
    json.Key("proxies");
    json.BeginArray();
    for (hkpCharacterProxy* proxy : hkpCharacterProxy::getLiveProxies())
    {
        if (!world || proxy->getShapePhantom()->getWorld() != world)
            continue;
        // Both objects are made anew for each proxy, so nothing carries over from the previous
        // one. The collector keeps triggers apart from the ordinary points, and only the support
        // state is written out.
        hkpSurfaceInfo support;
        TriggerIdentifyingPointCollector collector;
        proxy->checkSupportWithCollector(hkVector4(0, -1, 0), support, collector);
        json.BeginObject();
        json.Key("position");
        WriteVector(json, proxy->getPosition());
        json.Key("velocity");
        WriteVector(json, proxy->getLinearVelocity());
        json.Key("support");
        json.String(SupportName(support.m_supportedState));
        json.EndObject();
    }
    json.EndArray();
}

// Every Begin call needs its matching End on each path, which is why the body array is opened and
// closed outside the world test.
void WritePhysics(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("stepping");
    // Reports the gate alone; it can be true only after a visibility check has followed the last
    // build.
    json.Bool(STEP_HKWORLD != 0);
    json.Key("bodies");
    json.BeginArray();
    if (const hkpWorld* world = xHavok_GetWorld())
    {
        for (const hkpRigidBody* body : world->getEntities())
        {
            json.BeginObject();
            json.Key("owner");
            json.Hex(body->getProperty(kHavokPropertyOwnerUid).m_data);
            json.Key("layer");
            // Keeps the low five bits, which hold the layer: a filter word of 0x30009 gives 9.
            json.Int(body->getCollisionFilterInfo() & 31);
            json.Key("motion");
            json.String(MotionName(body->getMotionType()));
            json.Key("position");
            WriteVector(json, body->getPosition());
            json.Key("active");
            json.Bool(body->isActive());
            json.EndObject();
        }
    }
    json.EndArray();
    WriteProxies(json, xHavok_GetWorld());
    json.EndObject();
}

System::StateDumpSection s_physicsSection("physics", WritePhysics);

} // namespace
