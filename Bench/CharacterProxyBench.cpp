// Character proxy moves per second: 100 capsule proxies each moved once a frame
// for 300 frames of 1/60 s across a triangle-mesh level (into walls, over a
// step and up a 30 degree ramp), through the game's proxy motion, against as
// many plain Bullet convex sweeps of the same capsule along the same paths
// (one sweep a move, no response).
#include "Core/x/xHavokCharacterController.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace CharacterProxyBench {

constexpr int kProxies = 100;
constexpr int kFrames = 300;
constexpr float kStep = 1.0f / 60;
constexpr float kRadius = 0.4f, kHalfSegment = 0.5f;

// The level as triangles: a 60 m floor, a 0.25 m step across x = -6..-3, a
// 30 degree ramp from x = 0 up to a plateau at x = 4..8, and walls across x = 10
// and along z = +-11.
struct Level
{
    std::vector<btVector3> vertices;
    std::vector<int> indices;

    void Quad(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& d)
    {
        const int base = int(vertices.size());
        vertices.insert(vertices.end(), {a, b, c, d});
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // An axis-aligned block's top and four sides.
    void Block(float x0, float x1, float y1, float z0, float z1)
    {
        Quad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0});
        Quad({x0, 0, z0}, {x0, 0, z1}, {x0, y1, z1}, {x0, y1, z0});
        Quad({x1, 0, z1}, {x1, 0, z0}, {x1, y1, z0}, {x1, y1, z1});
        Quad({x0, 0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, 0, z0});
        Quad({x1, 0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, 0, z1});
    }
    Level()
    {
        Quad({-30, 0, -30}, {-30, 0, 30}, {30, 0, 30}, {30, 0, -30});
        Block(-6, -3, 0.25f, -10, 10);
        const float top = 4 * std::tan(30.0f * 3.14159265f / 180);
        Quad({0, 0, -10}, {0, 0, 10}, {4, top, 10}, {4, top, -10});
        Block(4, 8, top, -10, 10);
        Block(10, 11, 3, -12, 12);
        Block(-30, 10, 3, 11, 12);
        Block(-30, 10, 3, -12, -11);
    }
};

// Proxy i: ten rows across z, ten a row along x, walking +x and a little +z.
btVector3 Start(int i)
{
    return btVector3(-20.0f + float(i % 10) * 1.2f, kHalfSegment + kRadius + 0.05f, -9.0f + float(i / 10) * 2.0f);
}
const btVector3 kWalk(3.0f, 0.0f, 0.4f);

void CharacterProxy_baseline(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btCollisionWorld world(&dispatcher, &broadphase, &configuration);
        Level level;
        btTriangleIndexVertexArray mesh(int(level.indices.size() / 3), level.indices.data(), 3 * sizeof(int),
                                        int(level.vertices.size()), level.vertices[0].m_floats, sizeof(btVector3));
        btBvhTriangleMeshShape levelShape(&mesh, true);
        btCollisionObject levelObject;
        levelObject.setCollisionShape(&levelShape);
        world.addCollisionObject(&levelObject);
        btCapsuleShape capsule(kRadius, 2 * kHalfSegment);
        state.ResumeTiming();
        int hits = 0;
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (int i = 0; i < kProxies; ++i)
            {
                const btVector3 from = Start(i) + kWalk * (float(frame) * kStep);
                btCollisionWorld::ClosestConvexResultCallback callback(from, from + kWalk * kStep);
                world.convexSweepTest(&capsule, btTransform(btQuaternion::getIdentity(), from),
                                      btTransform(btQuaternion::getIdentity(), from + kWalk * kStep), callback);
                hits += callback.hasHit();
            }
        }
        benchmark::DoNotOptimize(hits);
        state.PauseTiming();
        world.removeCollisionObject(&levelObject);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kProxies * kFrames);
}

void CharacterProxy_proxy(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        xHavok_Startup();
        xHavok_DeleteAndCreate();
        Level level;
        hkArray<hkVector4> vertices(level.vertices.begin(), level.vertices.end());
        hkArray<int32_t> indices(level.indices.begin(), level.indices.end());
        hkArray<uint32_t> filters(level.indices.size() / 3, eFixedLayer);
        auto* mesh = new hkpExtendedMeshShape(std::move(vertices), std::move(indices), std::move(filters));
        auto* levelShape = new hkpMoppBvTreeShape(mesh);
        xHavok_AddToSimWorld(xHavok_CreateRigidBody(levelShape, hkpMotion::MOTION_FIXED, 0.0f, 0.5f, 0.0f,
                                                    eFixedLayer, -1, -1, -1, 0, 0));
        auto* capsule = new hkpCapsuleShape(hkVector4(0, -kHalfSegment, 0), hkVector4(0, kHalfSegment, 0), kRadius);
        std::vector<hkpCharacterProxy*> proxies;
        for (int i = 0; i < kProxies; ++i)
        {
            auto* phantom = new hkpSimpleShapePhantom(capsule, hkTransform(hkQuaternion::getIdentity(), Start(i)),
                                                      ePlayerLayer);
            hkpCharacterProxyCinfo info;
            info.m_position = Start(i);
            info.m_shapePhantom = phantom;
            info.m_maxSlope = 3.14159265f / 4;
            proxies.push_back(new hkpCharacterProxy(info));
            xHavok_AddToSimWorld(phantom);
        }
        state.ResumeTiming();
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (hkpCharacterProxy* proxy : proxies)
            {
                // The walk, with the fall speed the proxy has gathered and the
                // step's gravity (the proxy's owner adds it).
                const hkVector4 velocity(kWalk.x(),
                                         proxy->getLinearVelocity().y() + xHavok_GetGravity().y() * kStep, kWalk.z());
                xHavok_UpdateCharacterProxyMotion(proxy, velocity, kStep);
            }
        }
        state.PauseTiming();
        for (hkpCharacterProxy* proxy : proxies)
            proxy->removeReference();
        xHavok_DeleteAndCreate();
        capsule->removeReference();
        levelShape->removeReference();
        mesh->removeReference();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kProxies * kFrames);
}

BENCHMARK(CharacterProxy_baseline)->Name("CharacterProxy/baseline")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CharacterProxy_proxy)->Name("CharacterProxy/proxy")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace CharacterProxyBench
