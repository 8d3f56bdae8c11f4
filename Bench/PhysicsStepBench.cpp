// 500 boxes and spheres falling onto a triangle-mesh floor for 600 frames of
// 1/60 s: stepped through the game's physics layer (group filter, properties,
// keyframed and border passes) against plain Bullet stepping the same bodies
// with the same shapes and time step.
#include "Engine/Physics/HavokWorld.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace PhysicsStepBench {

// Both benchmarks take the same path in every iteration: with the timer paused they build a new
// floor and 500 bodies, then they time 600 steps, and they pause again to take the bodies out.
// FloorGrid and Start feed both sides, so geometry and starting positions are equal. The baseline
// holds its Bullet objects as locals of the iteration, while the facade side works on a world that
// the xHavok_ functions keep between calls, so it has to be set up before anything is added.
constexpr int kBodies = 500;
constexpr int kFrames = 600;
constexpr float kStep = 1.0f / 60;
constexpr int kFloorCells = 40; // quads a side, 2 m each

// The floor's grid: vertices and three indices a triangle.
void FloorGrid(std::vector<btVector3>& vertices, std::vector<int>& indices)
{
    // Both bounds are inclusive because 40 cells need 41 vertices a side, 1681 in all. The
    // coordinates run from -40 to 40, which centres the floor on the origin.
    for (int z = 0; z <= kFloorCells; ++z)
        for (int x = 0; x <= kFloorCells; ++x)
            vertices.emplace_back(float(2 * x - kFloorCells), 0.0f, float(2 * z - kFloorCells));
    for (int z = 0; z < kFloorCells; ++z)
        for (int x = 0; x < kFloorCells; ++x)
        {
            // A row holds 41 vertices, not 40. Cell x = 0, z = 1 gives a = 41, b = 42, c = 82, d =
            // 83, so triangles (41, 82, 42) and (42, 82, 83), both wound to face up.
            const int a = z * (kFloorCells + 1) + x, b = a + 1, c = a + kFloorCells + 1, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
}

// Where body i starts: a 10 x 10 column layout, five layers high.
btVector3 Start(int i)
{
    // The integer divisions pick row and layer before the cast. Body 234 is column 4, row 3, layer
    // 2, so it starts at (-1, 7, -3.5). The 2.5 spacing keeps the unit-sized bodies apart at the
    // start.
    return btVector3(float(i % 10) * 2.5f - 11.0f, 2.0f + float(i / 100) * 2.5f, float((i / 10) % 10) * 2.5f - 11.0f);
}

void PhysicsStep_baseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        // Locals are destroyed in reverse order, so the world goes before the solver, broadphase,
        // dispatcher and configuration it points to.
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.8f, 0));
        std::vector<btVector3> vertices;
        std::vector<int> indices;
        FloorGrid(vertices, indices);
        // Bullet reads the vectors in place through these pointers and strides, so neither may be
        // resized or destroyed while the floor shape is in use.
        btTriangleIndexVertexArray mesh(int(indices.size() / 3), indices.data(), 3 * sizeof(int), int(vertices.size()),
                                        vertices[0].m_floats, sizeof(btVector3));
        btBvhTriangleMeshShape floorShape(&mesh, true);
        // Zero mass makes the body static.
        btRigidBody floor(0, nullptr, &floorShape);
        world.addRigidBody(&floor);
        btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
        btSphereShape sphere(0.5f);
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        for (int i = 0; i < kBodies; ++i)
        {
            btCollisionShape* shape = i % 2 ? static_cast<btCollisionShape*>(&sphere) : &box;
            btVector3 inertia;
            shape->calculateLocalInertia(1.0f, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shape, inertia);
            info.m_startWorldTransform.setOrigin(Start(i));
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
        }
        state.ResumeTiming();
        // With zero substeps Bullet advances exactly once by the given time, without accumulating
        // or interpolating, so each call is one step.
        for (int frame = 0; frame < kFrames; ++frame)
            world.stepSimulation(kStep, 0, kStep);
        state.PauseTiming();
        // The bodies are declared after the world and so are destroyed before it. Removing them
        // first keeps the world from holding dangling pointers.
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeRigidBody(&floor);
        state.ResumeTiming();
    }
}

void PhysicsStep_facade(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        xHavok_Startup();
        xHavok_DeleteAndCreate();
        xHavok_BSPVisibilityChecked();
        std::vector<btVector3> grid;
        std::vector<int> gridIndices;
        FloorGrid(grid, gridIndices);
        hkArray<hkVector4> vertices(grid.begin(), grid.end());
        hkArray<int32_t> indices(gridIndices.begin(), gridIndices.end());
        // One filter value per triangle, hence the index count divided by three: 3200 entries.
        hkArray<uint32_t> filters(gridIndices.size() / 3, eFixedLayer);
        auto* mesh = new hkpExtendedMeshShape(std::move(vertices), std::move(indices), std::move(filters));
        auto* floorShape = new hkpMoppBvTreeShape(mesh);
        hkpRigidBody* floor = xHavok_CreateRigidBody(floorShape, hkpMotion::MOTION_FIXED, 0.0f, 0.5f, 0.0f,
                                                     eFixedLayer, -1, -1, -1, 0, 0);
        xHavok_AddToSimWorld(floor);
        // The baseline's Bullet box: its surface at 0.5 with Bullet's default
        // margin (0.04) inside it, that is a 0.46 core with a 0.04 shell.
        auto* box = new hkpBoxShape(hkVector4(0.46f, 0.46f, 0.46f), 0.04f);
        auto* sphere = new hkpSphereShape(0.5f);
        for (int i = 0; i < kBodies; ++i)
        {
            const hkpShape* shape = i % 2 ? static_cast<const hkpShape*>(sphere) : box;
            hkpRigidBody* body = xHavok_CreateRigidBody(shape, hkpMotion::MOTION_DYNAMIC, 1.0f, 0.5f, 0.0f,
                                                        eDynamicSimpleObjLayer, 0.0f, 0.0f, -1, 0, 0);
            body->setPosition(Start(i));
            xHavok_AddToSimWorld(body);
        }
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
            xHavok_UpdateSimWorld(kStep);
        state.PauseTiming();
        // The world is replaced before the shape references taken by new are given up, and the
        // tree is released before the mesh it was built on.
        xHavok_DeleteAndCreate();
        sphere->removeReference();
        box->removeReference();
        floorShape->removeReference();
        mesh->removeReference();
        state.ResumeTiming();
    }
}

BENCHMARK(PhysicsStep_baseline)->Name("PhysicsStep/baseline")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PhysicsStep_facade)->Name("PhysicsStep/facade")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace PhysicsStepBench
