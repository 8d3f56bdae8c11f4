// The collectible spawner (type CollectibleSpawner) throws pooled copies of
// placed collectibles out of a point over time: each request runs a schedule
// per drop-table entry (how many, first delay, interval, chance), health and
// puck-ammunition drops grow likelier while the hero lacks them, and each copy
// is thrown from a sphere, a random ring or an evenly spaced ring. The copies
// come from the collectible instancer, a pool of 256 collectibles it updates
// every frame.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xVec3.h"
#include "Game/Frame/zQueue.h"
#include "Game/WorldObjects/zFloatingCollectible.h"

#include <cstdint>

class xCounter;
namespace Sext {
struct CollectibleSpawnerAsset;
}

namespace CollectibleSpawner {
// (radius cos angle, 0, radius sin angle).
void ring_offset(xVec3& out, float angle, float radius);
// ring_offset at a random angle.
void random_ring_offset(xVec3& out, float radius);
// A random point in the ball of `radius`, denser towards its surface.
void random_sphere_offset(xVec3& out, float radius);
} // namespace CollectibleSpawner

class zCollectibleSpawner : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 108;
    static constexpr int kMaxRequests = 32;
    static constexpr int kMaxEntries = 4;

    struct Slot
    {
        int32_t count[kMaxEntries] = {}; // per entry: items already due
        xVec3 pos{};
        xVec3 scale{};                   // multiplies the throw velocity per axis
        uint32_t flags = 0;              // bit 0 in use, bit 1 finished
        float elapsed = 0;
        float initialAngle = 0;          // evenly spaced rings start here
        World::xOGEntity* owner = nullptr;

        // Cleared for a new request (a new start angle).
        void Reset();
    };

    explicit zCollectibleSpawner(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::CollectibleSpawnerAsset* asset);
    void Init(Sext::CollectibleSpawnerAsset* asset);
    // The templates, the health and ammunition entries and the puck counter.
    void Setup();
    // Queues a request; the 33rd concurrent one takes the oldest's slot, which
    // starts afresh. `name` is not kept.
    void AddRequest(const char* name, const xVec3& pos, const xVec3& scale, World::xOGEntity* owner);
    void Update(float dt);
    void Reset();
    int HandleEvent(xBase* from, uint32_t event, Sext::EventAny* params);
    void DumpState(System::JsonWriter& json) const override;

    Sext::CollectibleSpawnerAsset* asset = nullptr;
    zQueue<Slot*, kMaxRequests> pool;
    Slot slotsStorage[kMaxRequests];
    Slot* freeSlot = nullptr;
    zFloatingCollectible* ptrs[kMaxEntries] = {};
    uint32_t collectiblesCount = 0;
    int32_t healthCollectibleIndex = -1;
    int32_t ammoCollectibleIndex = -1;
    xCounter* enablePuckCounter = nullptr;

private:
    void ReturnSlot(int k);
    void UpdateSlot(float dt, Slot& slot);
    // The chance of a due drop of entry i, with the hero's boosts.
    float DropChance(uint32_t i) const;
    void Drop(uint32_t i, Slot& slot);
};

// The pool of 256 run-time collectibles. The 257th live copy takes the oldest
// one's slot.
class zCollectibleInstancer
{
public:
    static constexpr int kSlotCount = 256;

    struct Slot
    {
        zCollectibleSpawner* owner = nullptr;
        World::EntityHandleBase dummyHandle;
        alignas(zFloatingCollectible) unsigned char storage[sizeof(zFloatingCollectible)];
        int freeFlag = 1;

        zFloatingCollectible& Instance() { return *reinterpret_cast<zFloatingCollectible*>(storage); }
    };

    zCollectibleInstancer();
    ~zCollectibleInstancer();
    zCollectibleInstancer(const zCollectibleInstancer&) = delete;
    zCollectibleInstancer& operator=(const zCollectibleInstancer&) = delete;

    zFloatingCollectible* _GetInstance(const char* name, zCollectibleSpawner* spawner);
    void _ReturnSlot(int k);
    void UpdateAll(float dt);
    void Reset();
    int LiveCount() const { return pool.size; }
    // Live copy k (0 <= k < LiveCount()).
    zFloatingCollectible& CopyAt(int k) { return pool.At(k)->Instance(); }
    void DumpState(System::JsonWriter& json);

    // The scene's instancer (made at its start, gone at its exit); null between scenes.
    static void Setup();
    static void SceneExit();
    static zCollectibleInstancer* Get();

private:
    Slot* slotsStorage = nullptr;
    zQueue<Slot*, kSlotCount> pool;
};
