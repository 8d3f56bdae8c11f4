// The World and entity modules: the render list, and the World module's hold on
// the frame loop (one reference that keeps the loop running until a quitting
// game's frame has passed through the World module's update).
#include "Engine/World/World.h"

#include "Engine/Memory/Allocators.h"
#include "Engine/System/Game.h"
#include "Engine/System/Module.h"
#include "Engine/World/ModelInstanceArticle.h"
#include "Platform/OS/OS.h"

namespace World {

Util::PoolArray<EntityHandleBase*> entitiesUpdateRender;

namespace WorldPrivate {
Graphics::Scene* primaryScene = nullptr;
}

void AddEntity(EntityHandleBase* handle)
{
    if (!(handle->updateFlags & EntityHandleBase::UPDATE_RENDER))
        return;
    if (!entitiesUpdateRender.PushBack(handle))
        OSReport("World: the render list is full (%d handles); blob 0x%016llX gets no UpdateRender\n",
                 entitiesUpdateRender.Capacity(), static_cast<unsigned long long>(handle->blobUID));
}

void RemoveEntity(EntityHandleBase* handle)
{
    if (!(handle->updateFlags & EntityHandleBase::UPDATE_RENDER))
        return;
    for (int i = 0; i < entitiesUpdateRender.Size(); ++i)
    {
        if (entitiesUpdateRender[i] == handle)
        {
            entitiesUpdateRender[i] = entitiesUpdateRender[entitiesUpdateRender.Size() - 1];
            --entitiesUpdateRender.size;
            return;
        }
    }
}

void UpdateRenderList()
{
    for (EntityHandleBase* handle : entitiesUpdateRender)
    {
        if (handle->rc.count > 0 && handle->entity)
            handle->entity->UpdateRender();
    }
}

namespace {

class WorldModule : public System::Module
{
public:
    WorldModule() { events.stage[0] = EB_STARTUP | EB_SHUTDOWN | EB_STEP_END | EB_UPDATE; }

    void Startup(int) override
    {
        holdsRun_ = false;
        if (System::Game* game = System::Game::singleton)
        {
            game->runrc.AddRef();
            holdsRun_ = true;
        }
        storage_ = Memory::NewArray<EntityHandleBase*>(Memory::GlobalHeap, eMemMgrTag_World,
                                                       kUpdateRenderCapacity);
        entitiesUpdateRender.SetPool(storage_, storage_ ? kUpdateRenderCapacity : 0);
        ModelInstanceArticlePool::Init();
    }

    // Gives back its own reference once the game quits. (Releasing one at every
    // update would take other holders' references, and drive the count below
    // zero, where the loop never ends, once they release theirs.)
    void Update(int) override
    {
        System::Game* game = System::Game::singleton;
        if (game && game->quitting && holdsRun_)
        {
            game->runrc.Release();
            holdsRun_ = false;
        }
    }

    void StepEnd(int) override { UpdateRenderList(); }

    void Shutdown(int) override
    {
        entitiesUpdateRender.SetPool(nullptr, 0);
        Memory::DeleteArray(Memory::GlobalHeap, storage_, kUpdateRenderCapacity);
        storage_ = nullptr;
        ModelInstanceArticlePool::Destroy();
    }

private:
    EntityHandleBase** storage_ = nullptr;
    bool holdsRun_ = false;
};

// Takes part in start-up after the World module; it does no work of its own.
class EntityModule : public System::Module
{
public:
    EntityModule() { events.stage[0] = EB_STARTUP; }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "WorldModule", EB_STARTUP},
        };
        return Relations(kRelations, count);
    }
};

WorldModule s_worldModule;
System::ModuleRegistrator s_worldRegistrator(&s_worldModule, "WorldModule");
EntityModule s_entityModule;
System::ModuleRegistrator s_entityRegistrator(&s_entityModule, "EntityModule");

} // namespace

} // namespace World
