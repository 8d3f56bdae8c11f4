// Loading one domain of about 200 MB in 5,000 blobs through the whole loader
// (the coordinator's load set, section-table queries, one load stream per
// parcel over the media handler's thread, slicing and registration of every
// blob, activation), against reading the same pack file with plain read(2)
// calls into one buffer, in the same run and from the page cache.
//
// The console's main volume holds 26 MB; for this benchmark it is enlarged to
// 256 MB before the engine starts, so that the domain loads in one piece. Each
// iteration loads the domain and (untimed) unloads it again. The peak memory
// of each variant is reported: the main volume's bytes in use and the
// process's resident set, with all of the data in.
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/AssetManager/Overseer.h"
#include "Engine/System/Game.h"
#include "Engine/World/EntityManager.h"
#include "Tools/Ini/IniWriter.h"
#include "Tools/Pack/DirectoryWriter.h"
#include "Tools/Pack/PackWriter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kBlobs = 5000;
constexpr int kBlobBytes = 40 << 10;     // 5,000 blobs: 200 MB
constexpr int kTextureBlobs = 1000;      // of them in the texture parcel, the rest in the plain one
constexpr int kMainVolumeBytes = 256 << 20;
constexpr char kDomain[] = "bench";
constexpr char kPackName[] = "bench.pak";

// The process's resident set now, MiB. (Its lifetime peak would count the
// transient copies that build the game root.)
double ResidentMiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / double(1 << 20);
}

// The game root, written once to a fresh temporary directory and removed at exit.
class BenchRoot
{
public:
    static BenchRoot& Get()
    {
        static BenchRoot root;
        return root;
    }

    ~BenchRoot()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string PackPath() const { return dir + "/" + kPackName; }

    std::string dir;
    long long packBytes = 0;

private:
    BenchRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        dir = pattern;

        Tools::DomainSpec domain;
        domain.name = kDomain;
        domain.parcels.resize(2);
        domain.parcels[1].sectionType = Loader::SECTION_TYPE_TEXTURE;
        for (Tools::ParcelSpec& parcel : domain.parcels)
            parcel.groups.resize(1);
        for (int i = 0; i < kBlobs; ++i)
        {
            Tools::BlobSpec blob;
            blob.uid = 0x100000000ull + uint64_t(i);
            blob.flags = 1;
            blob.data.assign(size_t(kBlobBytes), uint8_t(i));
            domain.parcels[i < kTextureBlobs ? 1 : 0].groups[0].push_back(std::move(blob));
        }
        Tools::PackSpec pack;
        pack.domains.push_back(std::move(domain));
        const Tools::Bytes packFile = Tools::WritePackFile(pack);
        packBytes = static_cast<long long>(packFile.size());

        const auto write = [&](const char* name, const void* data, size_t size) {
            std::ofstream(dir + "/" + name, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
        };
        write(kPackName, packFile.data(), packFile.size());
        const Tools::Bytes directory = Tools::WriteDomainDirectory({{kDomain, kPackName, 1}});
        write("domainUID.dir", directory.data(), directory.size());
        const std::string ini = Tools::IniWriter(Tools::IniDialect::Engine).Set("Options", "LockFramerate", "0").Text();
        write("boot.ini", ini.data(), ini.size());
    }
};

// Reads the whole pack file into the buffer; false when it falls short.
bool ReadPack(const BenchRoot& root, std::vector<char>& buffer)
{
    const int fd = ::open(root.PackPath().c_str(), O_RDONLY | O_CLOEXEC);
    long long got = 0;
    for (ssize_t n; got < root.packBytes && (n = ::read(fd, buffer.data() + got, size_t(root.packBytes - got))) > 0;)
        got += n;
    ::close(fd);
    return got == root.packBytes;
}

void DomainLoad_baseline(benchmark::State& state)
{
    const BenchRoot& root = BenchRoot::Get();
    std::vector<char> buffer(size_t(root.packBytes));
    ReadPack(root, buffer); // warms the page cache
    for (auto _ : state)
    {
        if (!ReadPack(root, buffer))
            state.SkipWithError("the pack file could not be read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * root.packBytes);
    state.counters["peakRssMiB"] = ResidentMiB();
}

void DomainLoad_loader(benchmark::State& state)
{
    BenchRoot& root = BenchRoot::Get();
    const Domains::VolumeProps consoleMain = Domains::g_volumeProps[Domains::MEMVOL_IDX_MAIN];
    Domains::g_volumeProps[Domains::MEMVOL_IDX_MAIN].sizeTotal = kMainVolumeBytes;
    System::Game::LoadDefaultStartupConfig();
    System::config->io.mediaIO.contentRoot = root.dir.c_str();
    System::Game game;
    game.Startup();

    const auto stepUntil = [&](auto done) {
        for (int frame = 0; frame < 1000000 && !done(); ++frame)
            game.Step();
        return done();
    };
    Domains::MemVolume* main = Domains::DynaMemMgr::Get()->GetVolume(Domains::MEMVOL_IDX_MAIN);
    int peakMain = 0;
    double peakRss = 0.0;
    const auto load = [&] {
        Overseer::LoadSet* set = Overseer::GetCoordinator()->GetNewLoadSet();
        set->AddDomain(kDomain, 0);
        set->StartLoad();
        stepUntil([&] { return set->status == Overseer::LSTAT_STANDBY; });
        return set;
    };
    const auto unload = [&](Overseer::LoadSet* set) {
        set->Unload();
        stepUntil([] { return Domains::GetDomainMgr()->domainList.Empty(); });
    };

    unload(load()); // warms the page cache and the main volume's pages
    for (auto _ : state)
    {
        Overseer::LoadSet* set = load();
        state.PauseTiming();
        // Every blob is in. A parcel is read into one block that is cut into
        // its blobs without a copy, so the main volume peaks now, within the
        // few kilobytes of the tables of contents released while slicing.
        peakMain = std::max(peakMain, main->AllocatedBytes());
        peakRss = std::max(peakRss, ResidentMiB());
        if (set->status != Overseer::LSTAT_STANDBY || World::GetEntityManager()->HandleCount() != kBlobs)
            state.SkipWithError("the domain did not load");
        unload(set);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * root.packBytes);
    state.counters["peakMainMiB"] = double(peakMain) / double(1 << 20);
    state.counters["peakRssMiB"] = peakRss;

    game.Shutdown();
    Domains::g_volumeProps[Domains::MEMVOL_IDX_MAIN] = consoleMain;
}

} // namespace

BENCHMARK(DomainLoad_baseline)->Name("DomainLoad/baseline")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(DomainLoad_loader)->Name("DomainLoad/loader")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
