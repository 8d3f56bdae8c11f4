// The projectile manager (the game module gProjectileManager) as the demo needs
// it until the world objects build theirs: a launch is kept as one live
// projectile of its asset's type for its asset's lifetime (until the scene
// ends when the lifetime is infinite), so that launch limits and the count of
// live projectiles hold; the projectiles themselves neither fly, hit nor show.
#pragma once

#include "Game/Frame/zModule.h"

#include <cstdint>
#include <vector>

namespace World {
class EntityHandleBase;
}

class zProjectileManager : public zModule
{
public:
    // One projectile of the asset launched (an asset that is no projectile
    // asset launches nothing).
    void Emit(const World::EntityHandleBase* asset);
    // The live projectiles of a type (Sext::eProjectileType).
    int GetNumActiveProjectiles(int32_t type) const;

    // Lifetimes run out by dt (seconds); the scene's end takes them all.
    void Timestep(float dt) override;
    void SceneExit() override { live_.clear(); }

private:
    struct Live
    {
        int32_t type;
        float lifeLeft; // seconds; negative: until the scene ends
    };
    std::vector<Live> live_;
};
