// The overseer, the top of the loader: game code asks it to load up to four
// domains as one load set. A set requests each domain from the domain manager,
// waits until every one is loaded, hands them all to the world together and
// waits until every one is ready. The first set comes from the boot
// configuration's "FirstDomain" at the coordinator module's first update.
//
// A load set: LSTAT_UNDEFINED (new) -> LSTAT_QUEUED (StartLoad, AddLoadSet) ->
// LSTAT_PENDING (all requested) -> LSTAT_GREENLIGHT (all loaded) ->
// LSTAT_PREPARING (all handed off) -> LSTAT_STANDBY (all ready; until
// unloaded) -> LSTAT_DONE (Unload) -> removed.
#pragma once

#include "Engine/AssetManager/Domain.h"
#include "Engine/System/Module.h"
#include "Engine/Util/PoolList.h"

#include <cstdint>

namespace Overseer {

enum enLSetStat
{
    LSTAT_UNDEFINED = 0,
    LSTAT_ERROR = 1,
    LSTAT_QUEUED = 2,
    LSTAT_PENDING = 3,
    LSTAT_GREENLIGHT = 4,
    LSTAT_PREPARING = 5,
    LSTAT_STANDBY = 6,
    LSTAT_UNLOAD = 7,
    LSTAT_DONE = 8,
};

class LoadSet;

// How the domains of a set report to it.
class DomLoadProgress : public Domains::ProgressCB
{
public:
    // Adds the domain to the set when it is not in it, and requests it at once.
    void AlsoLoadDomain(uint64_t uid, const char* name) override;
    void DomainLoaded(uint64_t uid, Domains::Domain* domain) override;
    void DomainReady(uint64_t uid, Domains::Domain* domain) override;

    LoadSet* loadSet = nullptr;
};

class LoadSet
{
public:
    static constexpr int kMaxDomains = 4;

    LoadSet() { domProgress.loadSet = this; }
    LoadSet(const LoadSet&) = delete;
    LoadSet& operator=(const LoadSet&) = delete;

    // LSTAT_UNDEFINED, no domains.
    void Reset();
    // Sets the set's language and puts the name in the first empty slot. False,
    // reported, when the name is 128 characters or more; false when the set
    // is full.
    bool AddDomain(const char* name, uint16_t langID);
    void StartLoad() { status = LSTAT_QUEUED; }
    // Unloads every domain of the set; LSTAT_DONE (the coordinator drops it).
    void Unload();
    Domains::Domain* GetDomain(int i) const { return i >= 0 && i < kMaxDomains ? domainRef[i] : nullptr; }
    // One step (the coordinator's update).
    void Update();

    DomLoadProgress domProgress;
    enLSetStat status = LSTAT_UNDEFINED;
    uint16_t langID = 0;
    char domainPath[kMaxDomains][Domains::kDomainNameCapacity] = {}; // an empty slot starts with NUL
    bool domainLoaded[kMaxDomains] = {};
    bool domainReady[kMaxDomains] = {};
    Domains::Domain* domainRef[kMaxDomains] = {};

private:
    friend class DomLoadProgress;
    // Requests every named domain that has none yet; true when each has one.
    bool RequestDomains();
    // The slot of a domain of the set, or -1.
    int SlotOf(const Domains::Domain* domain) const;
    // Marks what the domains' states show and moves on when every named slot
    // is loaded (ready).
    void CheckLoaded();
    void CheckReady();
};

class Coordinator
{
public:
    static constexpr int kMaxLoadSets = 16;

    // False when memory is short.
    bool Init();
    void Done();

    // A new set at the end of the list, reset; null when the list is full.
    LoadSet* GetNewLoadSet();
    // A new set of that one domain in the coordinator's language, queued; null,
    // reported, when the name is refused or the list is full.
    LoadSet* AddLoadSet(const char* name);
    // Steps every set in list order, then drops the sets that are done.
    void Update();

    Util::PoolList<LoadSet> loadSetList;
    uint16_t langID = 0;

private:
    Util::PoolList<LoadSet>::Node* setNodes_ = nullptr;
};

class CoordinatorModule : public System::Module
{
public:
    CoordinatorModule();

    const System::RelativePriority* GetPriority(int& count) const override;
    void Startup(int stage) override;
    void Shutdown(int stage) override;
    void FirstUpdate(int stage) override;
    void Update(int stage) override;

    // Queues the set of the boot configuration's "FirstDomain", when it names one.
    void INIFirstDomain();

    Coordinator* coordinator = nullptr;
};

extern CoordinatorModule coordinatorMod;
extern CoordinatorModule* const coordinatorModule;

// Set when a load set becomes ready.
extern bool allowTestWorldToRun;

// The coordinator, or null outside its module's life.
Coordinator* GetCoordinator();

} // namespace Overseer
