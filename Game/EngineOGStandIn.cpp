// The older engine's module, standing in for the game frame and the scene store
// until they exist: when a domain becomes active, its logic objects are set up
// in the scene's order (groups first, template instances last) and every object
// receives the scene-start events; every frame the timers, scripts and function
// generators are updated with the older engine's frame time. There is no pause
// yet, so every one of them runs every frame.
#include "Core/x/TemplateEntity.h"
#include "Core/x/xEvent.h"
#include "Core/x/xFunctionGenerator.h"
#include "Core/x/xGroup.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xTimer.h"
#include "Engine/AssetManager/Domain.h"
#include "Engine/System/Globals.h"
#include "Engine/System/Module.h"
#include "Engine/World/EntityManager.h"
#include "Game/zEntEvent.h"
#include "Game/zEventSpy.h"
#include "Game/zReference.h"
#include "Game/zScript.h"
#include "Platform/OS/OS.h"

#include <algorithm>

namespace EngineOG {

class zMainOGModule : public System::Module
{
public:
    zMainOGModule()
    {
        events.stage[0] = EB_STARTUP;
        events.stage[2] = EB_STARTUP | EB_SHUTDOWN | EB_STEP_END | EB_FIRST_UPDATE | EB_UPDATE | EB_RENDER_STARTUP |
                          EB_RENDER_SHUTDOWN;
    }

    const System::RelativePriority* GetPriority(int& count) const override
    {
        static const System::RelativePriority kRelations[] = {
            {System::PRIORITY_AFTER, "TRCModule", EB_UPDATE},
            {System::PRIORITY_BEFORE, "CinematicModule", EB_UPDATE},
            {System::PRIORITY_AFTER, "Memory::AllocModule", EB_STARTUP},
        };
        return Relations(kRelations, count);
    }

    void Startup(int stage) override
    {
        if (stage != 2)
            return;
        xMemInit();
        OSReport("qx: the game frame and the scene store are not built yet: the objects of each active domain are "
                 "set up and updated by a stand-in; there are no players, no pause, no user interface and no "
                 "controller records\n");
    }

    void Update(int) override
    {
        BeginActiveDomains();
        // The older engine's frame time.
        const float dt = std::clamp(Globals::dt, 0.00001f, 0.1f);
        ForEachLive<xTimer>([dt](xTimer* timer) { xTimerUpdate(timer, nullptr, dt); });
        ForEachLive<zScript>([dt](zScript* script) { zScriptUpdate(script, nullptr, dt); });
        ForEachLive<xFunctionGenerator>([dt](xFunctionGenerator* generator) { generator->Update(dt); });
    }

private:
    // Calls `f` with every live object of class T, in uid order.
    template <class T, class F>
    static void ForEachLive(F&& f)
    {
        if (!World::EntityManager::g_handleTypeTrees)
            return;
        for (auto it = World::EntityManager::g_handleTypeTrees[T::kType].Begin(); !it.AtEnd(); ++it)
        {
            if (T* object = xBaseCast<T>(xBaseFromEntity(it->entity)))
                f(object);
        }
    }

    // Calls `f` with every live older-engine object of the domain (of class T
    // when T is not xBase), in the domain's order.
    template <class T, class F>
    static void ForEachInDomain(const Domains::Domain* domain, F&& f)
    {
        for (auto it = domain->domainPriv->myHandleTree.Begin(); !it.AtEnd(); ++it)
        {
            xBase* object = xBaseFromEntity(it->entity);
            if constexpr (std::is_same_v<T, xBase>)
            {
                if (object)
                    f(object);
            }
            else if (T* typed = xBaseCast<T>(object))
                f(typed);
        }
    }

    static void BeginScene(const Domains::Domain* domain)
    {
        ForEachInDomain<xGroup>(domain, [](xGroup* group) { group->Setup(); });
        ForEachInDomain<zReference>(domain, [](zReference* reference) { reference->Setup(); });
        ForEachInDomain<zEventSpy>(domain, [](zEventSpy* spy) { spy->Setup(); });
        ForEachInDomain<World::TemplateEntity>(domain, [](World::TemplateEntity* instance) { instance->Setup(); });
        for (const uint32_t event : {eEventSceneBegin, eEventSceneBeginLate, eEventSceneEnter})
            ForEachInDomain<xBase>(domain, [event](xBase* object) { zEntEvent(nullptr, object, event, nullptr); });
    }

    // Begins each domain that has become active since the last frame.
    void BeginActiveDomains()
    {
        Domains::DomainMgr* manager = Domains::GetDomainMgr();
        if (!manager)
            return;
        const Domains::Domain* active[Domains::DomainMgr::kMaxDomains];
        int activeCount = 0;
        for (const Domains::Domain* domain : manager->domainList)
        {
            if (domain->domStatus != Domains::Domain::ACTIVE || activeCount == Domains::DomainMgr::kMaxDomains)
                continue;
            if (std::find(begun_, begun_ + begunCount_, domain) == begun_ + begunCount_)
                BeginScene(domain);
            active[activeCount++] = domain;
        }
        std::copy(active, active + activeCount, begun_);
        begunCount_ = activeCount;
    }

    const Domains::Domain* begun_[Domains::DomainMgr::kMaxDomains] = {};
    int begunCount_ = 0;
};

zMainOGModule s_zMainOGModule;
System::ModuleRegistrator s_zMainOGRegistrator(&s_zMainOGModule, "EngineOGModule");

} // namespace EngineOG
