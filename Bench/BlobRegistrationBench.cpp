// Registration of loaded blobs in a domain, at two sizes so that the growth
// shows: each blob through the registry as a parcel hands it over (its handle,
// the trees, the domain's asset list), and the domain's asset list alone at the
// sizes the handle pool (13,824 handles) cannot hold, written and then read back
// in order as the scene packs read it. The baselines do the same jobs with the
// host's containers: a std::map from uid to record and a std::vector of uids.
#include "Engine/AssetManager/BlobGlob.h"
#include "Engine/AssetManager/Domain.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/World/EntityManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

constexpr uint64_t kFirstUid = 0x100000000ull;
constexpr int kUntypedKey = int(0xDEADBEEF); // no type has it: no check, no entity

// The modules a domain needs, for one benchmark.
class DomainWorld
{
public:
    DomainWorld()
    {
        ok_ = Domains::DynaMemMgr::Create() && World::CreateEntityManager();
        Domains::domainMod.Startup(0);
        ok_ = ok_ && Domains::GetDomainMgr();
    }
    ~DomainWorld()
    {
        Domains::domainMod.Shutdown(0);
        World::DestroyEntityManager();
        Domains::DynaMemMgr::Destroy();
    }
    DomainWorld(const DomainWorld&) = delete;
    DomainWorld& operator=(const DomainWorld&) = delete;

    bool Ok() const { return ok_; }

    // Unloads the domain and steps the manager until it is gone.
    static void Unload(const char* name)
    {
        Domains::DomainMgr* manager = Domains::GetDomainMgr();
        manager->UnloadDomain(name);
        for (int frame = 0; frame < 100000 && manager->FindDomain(name); ++frame)
            manager->Update();
    }

private:
    bool ok_ = false;
};

struct HostRecord
{
    int type;
    int size;
    uint16_t domains;
};

void BlobRegistration_baseline(benchmark::State& state)
{
    const int blobs = int(state.range(0));
    for (auto _ : state)
    {
        std::map<uint64_t, HostRecord> registry;
        std::vector<uint64_t> assets;
        for (int i = 0; i < blobs; ++i)
        {
            const uint64_t uid = kFirstUid + uint64_t(i);
            registry.emplace(uid, HostRecord{kUntypedKey, 0, 4});
            assets.push_back(uid);
        }
        benchmark::DoNotOptimize(assets.data());
        state.PauseTiming();
        registry.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * blobs);
}

// Runs fill(domain, count) on a fresh domain in every iteration; creating and
// unloading the domain is not timed.
template <typename Fill>
void RunOnFreshDomains(benchmark::State& state, const char* name, Fill fill)
{
    const int count = int(state.range(0));
    DomainWorld world;
    if (!world.Ok())
    {
        state.SkipWithError("the domain modules did not start");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        Domains::Domain* domain = Domains::GetDomainMgr()->CreateDomain(name);
        state.ResumeTiming();
        fill(domain, count);
        state.PauseTiming();
        DomainWorld::Unload(name);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BlobRegistration_domain(benchmark::State& state)
{
    RunOnFreshDomains(state, "registration", [&](Domains::Domain* domain, int blobs) {
        Domains::DomainPriv* priv = domain->domainPriv;
        for (int i = 0; i < blobs; ++i)
        {
            const Domains::BlobAddArg arg{kUntypedKey, 0, nullptr, 0, 0, 0, nullptr};
            Domains::BlobGlob::InsertBlobloid(kFirstUid + uint64_t(i), arg, priv->refMask, priv);
        }
        if (World::GetEntityManager()->HandleCount() != blobs)
            state.SkipWithError("not every blob was registered");
    });
}

void AssetList_baseline(benchmark::State& state)
{
    const int assets = int(state.range(0));
    for (auto _ : state)
    {
        std::vector<uint64_t> list;
        for (int i = 0; i < assets; ++i)
            list.push_back(kFirstUid + uint64_t(i));
        uint64_t sum = 0;
        for (int i = 0; i < int(list.size()); ++i)
            sum += list[size_t(i)];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * assets);
}

void AssetList_domain(benchmark::State& state)
{
    RunOnFreshDomains(state, "assets", [](Domains::Domain* domain, int assets) {
        for (int i = 0; i < assets; ++i)
            domain->domainPriv->AddUID(kFirstUid + uint64_t(i));
        uint64_t sum = 0;
        for (int i = 0; i < domain->GetAssetCount(); ++i)
            sum += domain->GetAssetIDFromList(i);
        benchmark::DoNotOptimize(sum);
    });
}

} // namespace

BENCHMARK(BlobRegistration_baseline)->Name("BlobRegistration/baseline")->Arg(6000)->Arg(12000);
BENCHMARK(BlobRegistration_domain)->Name("BlobRegistration/domain")->Arg(6000)->Arg(12000);
BENCHMARK(AssetList_baseline)->Name("AssetList/baseline")->Arg(50000)->Arg(100000);
BENCHMARK(AssetList_domain)->Name("AssetList/domain")->Arg(50000)->Arg(100000);
