// Particle systems run over plain memory for tests: the scene's batcher and
// instance tables, systems registered with a stand-in prototype (the memory
// target draws without one), instances started as the effect spawner starts
// them, and frames of the batcher's pass drawn into a memory target.
#pragma once

#include "Core/x/xRand.h"
#include "Game/Effects/xParticleBatch.h"
#include "Game/Effects/zFXParticleInstance.h"
#include "Game/Effects/zFXParticleSystem.h"
#include "Shared/Assets/BigEndian.h"
#include "Tests/Game/Effects/MemoryParticleTarget.h"

#include <memory>
#include <vector>

namespace Fixtures {

class ParticleRun
{
public:
    explicit ParticleRun(uint32_t seed = 7)
    {
        init_genrand(seed);
        xParticleBatchSceneEnter();
        FX::Particles::SceneEnter(4, 1e6f);
    }
    ~ParticleRun()
    {
        instances.clear();
        for (FX::Particles::zFXParticleSystem* system : systems)
            system->ClearMem();
        FX::Particles::SceneExit();
        xParticleBatchSceneExit();
    }
    ParticleRun(const ParticleRun&) = delete;
    ParticleRun& operator=(const ParticleRun&) = delete;

    // The system set up for the scene as the scene does, drawn with the
    // stand-in prototype.
    FX::Particles::zFXParticleSystem* Register(FX::Particles::zFXParticleSystem* system)
    {
        if (!system)
            return nullptr;
        system->BatchSetup(false);
        xParticleBatchSystem desc;
        desc.update = FX::Particles::zFXParticleSystem::UpdateParticles;
        desc.setupgeo = FX::Particles::zFXParticleSystem::SetupGeometry;
        desc.context = system;
        desc.entity = reinterpret_cast<World::ImmediatePrototypeEntity*>(&entity_);
        desc.tempstride = system->mOffsetTotal;
        desc.stride = sizeof(FX::Particles::Local::particle_instance);
        desc.sorted = true;
        xParticleBatchReplaceSystem(system->mBatchSysID, desc);
        systems.push_back(system);
        return system;
    }
    // A running instance, as the effect spawner starts one.
    FX::Particles::SystemInstance& Start(FX::Particles::zFXParticleSystem* system)
    {
        instances.push_back(std::make_unique<FX::Particles::SystemInstance>(system));
        FX::Particles::SystemInstance& instance = *instances.back();
        instance.SetRunning(false);
        instance.RegisterSelf();
        instance.SetRunning(true);
        return instance;
    }
    // The system's live particles in the batcher.
    static int Live(const FX::Particles::zFXParticleSystem* system)
    {
        int blocks = 0, units = 0, per = 0;
        xParticleBatchSystemInfo(system->mBatchSysID, blocks, units, per);
        return units;
    }
    // The batcher's pass of one frame.
    void Frame(float dt)
    {
        target.frameTime = dt;
        xParticleBatchPreRender(target);
    }

    MemoryTarget target;
    std::vector<std::unique_ptr<FX::Particles::SystemInstance>> instances;
    std::vector<FX::Particles::zFXParticleSystem*> systems;

private:
    int entity_ = 0;
};

// The centre of quad q of a draw.
inline xVec3 QuadCentre(const MemoryTarget::Drawn& drawn, int q)
{
    xVec3 sum = {0, 0, 0};
    for (int v = 4 * q; v < 4 * q + 4; ++v)
    {
        const uint8_t* at = drawn.vertices.data() + v * 24;
        sum += xVec3{Endian::LoadBig<float>(at), Endian::LoadBig<float>(at + 4), Endian::LoadBig<float>(at + 8)};
    }
    return sum * 0.25f;
}

} // namespace Fixtures
