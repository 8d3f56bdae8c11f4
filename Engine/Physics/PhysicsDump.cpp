// The physics world in the state dump: whether it steps, and each body's owner,
// layer, motion type, position and activity.
#include "Engine/Physics/HavokWorld.h"
#include "Engine/System/StateDump.h"

namespace {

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

void WritePhysics(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("stepping");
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
            json.Int(body->getCollisionFilterInfo() & 31);
            json.Key("motion");
            json.String(MotionName(body->getMotionType()));
            json.Key("position");
            json.BeginArray();
            for (int i = 0; i < 3; ++i)
                json.Float(body->getPosition()[i]);
            json.EndArray();
            json.Key("active");
            json.Bool(body->isActive());
            json.EndObject();
        }
    }
    json.EndArray();
    json.EndObject();
}

System::StateDumpSection s_physicsSection("physics", WritePhysics);

} // namespace
