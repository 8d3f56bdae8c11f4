// The world objects' tests: an entity world with the scene current, one box
// model (a box mesh, side 2) to place objects with, and solid boxes made as
// simple objects from records the tools write.
#pragma once

#include "Core/x/xGlobals.h"
#include "Game/Entities/zEntSimpleObj.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Schema/RecordType.h"
#include "Tests/fixtures/EntityTestWorld.h"
#include "Tools/Records/RecordJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace WorldObjectsFixture {

constexpr uint64_t kBoxModel = 0x5000, kBoxMesh = 0x401;

class BoxWorld : public Fixtures::EntityTestWorld
{
protected:
    void SetUp() override
    {
        EntityTestWorld::SetUp();
        globals.sceneCur = &scene;
        BoxMesh(kBoxMesh, 0);
        QuadModel(kBoxModel, kBoxMesh);
    }
    void TearDown() override
    {
        for (zEntSimpleObj* ent : simpleObjects)
            scene.baseInfo[zEntSimpleObj::kType].Remove(ent);
        simpleObjects.clear();
        globals.sceneCur = nullptr;
        EntityTestWorld::TearDown();
    }

    // A solid box of the box model as simple object `uid` at the origin, its
    // record's fields merged over by `more`; made live, filed in the scene and
    // set up as the scene does. It leaves the scene with the fixture.
    zEntSimpleObj* SimpleBox(uint64_t uid, const nlohmann::json& more = nlohmann::json::object())
    {
        nlohmann::json record = {{"base", {{"id", uid}, {"baseFlags", 1}}},
                                 {"flags", 1},
                                 {"Collision", 2},
                                 {"Scale", {{"x", 1}, {"y", 1}, {"z", 1}}},
                                 {"modelInstance", {{"modelPrototypeID", kBoxModel}}}};
        record.merge_patch(more);
        assets.Register(uid, "SimpleObjectOG", Tools::WriteRecord(*Schema::FindRecordType("SimpleObject"), record));
        auto* ent = dynamic_cast<zEntSimpleObj*>(assets.Activate<World::Entity>(uid));
        EXPECT_NE(ent, nullptr) << assets.reports;
        if (!ent)
            return nullptr;
        scene.baseInfo[zEntSimpleObj::kType].PushBack(ent);
        simpleObjects.push_back(ent);
        zEntSimpleObj_Setup(ent);
        return ent;
    }

    zScene scene;
    std::vector<zEntSimpleObj*> simpleObjects; // made by SimpleBox, in order
};

} // namespace WorldObjectsFixture
