// The base object: what create functions make of loaded blobs (objects with their
// stored header, stubs for data-only types), the state dump's list of live
// objects, and the look-up of objects by name.
#include "Core/x/xBase.h"
#include "Core/x/xStrHash.h"
#include "Core/x/xUIDMgr.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zScene.h"
#include "Schema/World/ModelInstanceAsset.h"
#include "Tests/fixtures/LogicWorld.h"

#include <gtest/gtest.h>

namespace xBaseTest {

using Fixtures::LogicWorld;
using json = nlohmann::json;

// A name record: the object called `name` is `target`.
json NameRecord(const char* name, uint64_t target)
{
    return {{"nameHash", xStrHash(name)}, {"target", target}};
}

TEST(xBase, CreateFunctionsMakeObjectsFromTheStoredHeaderAndStubsOfDataOnlyTypes)
{
    LogicWorld world;
    // A template instance is an object of its own; a name record is only data.
    xBase* instance = world.Add(0x10, "TemplateInst", {{"base", {{"baseFlags", 0x0003}}}});
    World::EntityHandleBase* names = world.Register(0x20, "UIDReference", NameRecord("door", 0x10));
    ASSERT_TRUE(instance && names);
    names->Activate();

    EXPECT_EQ(instance->id, 0x10u);
    EXPECT_EQ(instance->baseType, 196u);
    EXPECT_EQ(instance->baseFlags, 0x0003);
    EXPECT_TRUE(xBaseIsEnabled(instance));
    EXPECT_NE(instance->eventFunc, nullptr);

    // The stub is live, but it is no older-engine object and takes no events.
    ASSERT_NE(names->entity, nullptr);
    EXPECT_EQ(xBaseFromEntity(names->entity), nullptr);
    EXPECT_EQ(zSceneFindObject(0x20), nullptr);
    EXPECT_EQ(zSceneFindObject(0x10), instance);
    EXPECT_EQ(zSceneFindObject(uint64_t{0}), nullptr);

    // Deactivation gives both blocks back (the heap's checks would catch a leak
    // or a double free under the sanitizers).
    names->Deactivate();
    EXPECT_EQ(names->entity, nullptr);
}

TEST(xBase, TheStateDumpListsEveryLiveObjectWithItsTypeFlagsAndEnabledBit)
{
    LogicWorld world;
    world.Add(0x30, "TemplateInst", {{"base", {{"baseFlags", 0x0002}}}});
    world.Add(0x31, "TemplateInst", {{"base", {{"baseFlags", 0x0081}}}});
    world.Register(0x32, "TemplateInst"); // registered, never made live
    world.Register(0x33, "UIDReference", NameRecord("x", 0x30))->Activate(); // a stub is no object

    const json objects = json::parse(System::BuildStateDump())["objects"];
    const json expected = json::parse(R"([
        {"uid": "0x30", "type": "TemplateInst", "baseFlags": "0x2", "enabled": false, "members": []},
        {"uid": "0x31", "type": "TemplateInst", "baseFlags": "0x81", "enabled": true, "members": []}
    ])");
    EXPECT_EQ(objects, expected);
}

TEST(xUIDMgr, FindsObjectsByTheHashOfTheirNames)
{
    LogicWorld world;
    xBase* door = world.Add(0x40, "TemplateInst");
    world.Register(0x50, "UIDReference", NameRecord("Door", 0x40))->Activate();
    world.Register(0x51, "UIDReference", NameRecord("Gone", 0x999))->Activate();
    // A second record of the same name loses to the first in uid order.
    world.Register(0x52, "UIDReference", NameRecord("Door", 0x41))->Activate();
    // A record too short to hold a uid is passed over, reported.
    world.RegisterBytes(0x53, Schema::FindRecordType("UIDReference")->key, {0, 0, 0, 1});

    const struct
    {
        const char* name;
        uint64_t uid;
        xBase* object;
    } cases[] = {
        {"Door", 0x40, door},
        {"DOOR", 0x40, door}, // names hash without case
        {"Gone", 0x999, nullptr},
        {"Nowhere", 0, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xUIDMgrFindUID(xStrHash(c.name)), c.uid);
        EXPECT_EQ(zSceneFindObject(c.name), c.object);
    }
    EXPECT_NE(world.reports.find("name record 0x0000000000000053 has 4 bytes"), std::string::npos) << world.reports;

    uint32_t size = 0;
    EXPECT_EQ(xUIDMgrFindAsset(xStrHash("door"), &size), World::GetEntityManager()->FindAsset(0x40));
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(xUIDMgrFindAsset(xStrHash("Gone"), &size), nullptr);
    EXPECT_EQ(xUIDMgrFindModelInstanceAsset(xStrHash("Door")), nullptr);

    // A model placed by name: the placement inside its record.
    World::EntityHandleBase* placed = world.Register(0x60, "UIDModelReference", {{"nameHash", xStrHash("Lamp")}});
    placed->Activate();
    EXPECT_EQ(reinterpret_cast<char*>(xUIDMgrFindModelInstanceAsset(xStrHash("lamp"))),
              static_cast<char*>(placed->BlobData()) + 16);

    // An asset that names no model shows the missing model's placement, once
    // one is loaded; one that names a model is its own.
    World::ModelInstanceAsset none{};
    EXPECT_EQ(xUIDMgrModelOrMissing(&none), nullptr);
    World::EntityHandleBase* missing =
        world.Register(0x61, "UIDModelReference",
                       {{"nameHash", xStrHash("MissingModel_ModelReference")}, {"mia", {{"modelPrototypeID", 0x77}}}});
    missing->Activate();
    const World::ModelInstanceAsset* fallback = xUIDMgrModelOrMissing(&none);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->modelPrototypeID.Get(), 0x77u);
    EXPECT_EQ(xUIDMgrModelOrMissing(nullptr), fallback);
    EXPECT_EQ(xUIDMgrModelOrMissing(fallback), fallback);
}

} // namespace xBaseTest
