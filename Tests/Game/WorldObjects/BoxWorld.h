// The world objects' tests: an entity world with the scene current and one
// box model (a box mesh) to place objects with.
#pragma once

#include "Core/x/xGlobals.h"
#include "Game/Frame/zScene.h"
#include "Tests/fixtures/EntityTestWorld.h"

#include <cstdint>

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

    zScene scene;
};

} // namespace WorldObjectsFixture
