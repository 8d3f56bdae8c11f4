// Loading one domain of about 200 MB in 5,000 blobs, from a fresh process to the
// domain ACTIVE, against reading its pack file in a fresh process as a user's
// tools would: sequentially into one reused 128 KiB buffer (as `cat` does), and
// into freshly allocated memory of the file's size (as `dd` into a new buffer
// does). All three are this program started again (ChildProcess.h), timed from
// just before the start until the child reports its goal, so each pays the same
// start of a process; the loader pays, besides, every first touch of the
// arenas' pages that its reads make.
//
// The loader's child starts the engine as qx does (GameStartHost and
// GameSetUp, headless) and steps frames until the domain that boot.ini names
// as FirstDomain is ACTIVE with every blob registered. The console's main volume holds 26 MB; the child enlarges it to
// 256 MB before the engine starts, so that the domain loads in one piece
// (qx itself has no option for that).
//
// The engine started for its first frame only (the start-up that every run
// pays) splits the loader's time. The pack file read into fresh memory advised
// for huge pages as the arenas are is a second baseline (the first touches of
// fresh memory that loading cannot avoid): every variant is also compared with
// it.
//
// DomainLoad reads from the page cache (the warm-up run fills it); in
// DomainLoadCold the pack file is dropped from the page cache before every run.
// Each variant reports the child's peak resident set.
#include "Bench/ChildProcess.h"
#include "Engine/AssetManager/Domain.h"
#include "Engine/AssetManager/DynaMem.h"
#include "Engine/System/Game.h"
#include "Engine/World/EntityManager.h"
#include "Game/GameMain.h"
#include "Tools/Ini/IniWriter.h"
#include "Tools/Pack/DirectoryWriter.h"
#include "Tools/Pack/PackWriter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kBlobs = 5000;
constexpr int kPackBlobBytes = 40 << 10;     // 5,000 blobs: 200 MB
constexpr int kTextureBlobs = 1000;      // of them in the texture parcel, the rest in the plain one
constexpr int kMainVolumeBytes = 256 << 20;
constexpr char kDomain[] = "bench";
constexpr char kPackName[] = "bench.pak";
constexpr size_t kCatBuffer = 128 << 10; // what cat reads at a time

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
            blob.data.assign(size_t(kPackBlobBytes), uint8_t(i));
            domain.parcels[i < kTextureBlobs ? 1 : 0].groups[0].push_back(std::move(blob));
        }
        Tools::PackSpec pack;
        pack.domains.push_back(std::move(domain));
        const Tools::Bytes packFile = Tools::WritePackFile(pack);

        const auto write = [&](const char* name, const void* data, size_t size) {
            std::ofstream(dir + "/" + name, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(size));
        };
        write(kPackName, packFile.data(), packFile.size());
        const Tools::Bytes directory = Tools::WriteDomainDirectory({{kDomain, kPackName, 1}});
        write("domainUID.dir", directory.data(), directory.size());
        const std::string ini = Tools::IniWriter(Tools::IniDialect::Engine)
                                    .Set("", "FirstDomain", kDomain)
                                    .Set("Options", "LockFramerate", "0")
                                    .Text();
        write("boot.ini", ini.data(), ini.size());

        // On disc, so that dropping it from the page cache really drops it.
        const int fd = ::open(PackPath().c_str(), O_RDONLY | O_CLOEXEC);
        ::fdatasync(fd);
        ::close(fd);
    }
};

// MiB of the file in the page cache.
double CachedMiB(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info{};
    double mib = 0;
    if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_size > 0)
    {
        void* map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        const long page = sysconf(_SC_PAGESIZE);
        std::vector<unsigned char> resident(size_t((info.st_size + page - 1) / page));
        if (map != MAP_FAILED && ::mincore(map, size_t(info.st_size), resident.data()) == 0)
        {
            long pages = 0;
            for (unsigned char r : resident)
                pages += r & 1;
            mib = double(pages) * double(page) / double(1 << 20);
        }
        if (map != MAP_FAILED)
            ::munmap(map, size_t(info.st_size));
    }
    if (fd >= 0)
        ::close(fd);
    return mib;
}

void DropFromPageCache(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// --- The children -------------------------------------------------------------------

// Reads the file to its end, each read into `into(offset)` and at most
// `room(offset)` bytes; false on an error or when room runs out.
template <typename Into, typename Room>
bool ReadWhole(const std::string& path, Into into, Room room)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t offset = 0;
    ssize_t n = 0;
    while (room(offset) > 0 && (n = ::read(fd, into(offset), room(offset))) > 0)
        offset += size_t(n);
    ::close(fd);
    return n == 0;
}

// cat: every file through one reused buffer.
int ReadReusedChild(const std::vector<std::string>& files)
{
    std::vector<char> buffer(kCatBuffer);
    for (const std::string& file : files)
    {
        if (!ReadWhole(file, [&](size_t) { return buffer.data(); }, [&](size_t) { return buffer.size(); }))
            return 1;
    }
    Bench::SignalGoalReached();
    return 0;
}

// dd into a new buffer: each file whole into fresh memory of its size, from
// `allocate`.
template <typename Allocate>
int ReadIntoFresh(const std::vector<std::string>& files, Allocate allocate)
{
    for (const std::string& file : files)
    {
        struct stat info{};
        if (::stat(file.c_str(), &info) != 0)
            return 1;
        const size_t size = size_t(info.st_size) + 1; // + 1: the last read sees the end
        char* memory = allocate(size);
        if (!memory ||
            !ReadWhole(file, [&](size_t offset) { return memory + offset; }, [&](size_t offset) { return size - offset; }))
            return 1;
        benchmark::DoNotOptimize(memory); // kept until the process ends
    }
    Bench::SignalGoalReached();
    return 0;
}

int ReadFreshChild(const std::vector<std::string>& files)
{
    return ReadIntoFresh(files, [](size_t size) { return static_cast<char*>(std::malloc(size)); });
}

// The same into memory mapped and advised for huge pages as the engine's arenas
// are (Engine/Memory/GlobalHeap.cpp): the cost of first touches that the
// loader cannot avoid, since it reads every byte into memory not touched before.
int ReadFreshHugeChild(const std::vector<std::string>& files)
{
    return ReadIntoFresh(files, [](size_t size) -> char* {
        constexpr size_t kHugePage = 2u << 20;
        void* map = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return nullptr;
        auto* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(map) + kHugePage - 1) & ~(kHugePage - 1));
        ::madvise(aligned, size, MADV_HUGEPAGE);
        return aligned;
    });
}

// The engine started as qx starts it, headless, on the game root `root`.
void StartAsQx(System::Game& game, const std::string& root)
{
    std::string program = "qx", path = "-path=" + root, headless = "--headless";
    char* argv[] = {program.data(), path.data(), headless.data(), nullptr};
    if (!GameStartHost(3, argv))
        std::exit(2);
    GameSetUp(game, 3, argv);
    game.Startup();
}

// The engine started as LoadChild starts it, for its first frame: the part of
// the loader's time that is not loading.
int StartChild(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return 2;
    System::Game game;
    StartAsQx(game, args[0]);
    game.Step();
    Bench::SignalGoalReached();
    game.Shutdown();
    return 0;
}

// The engine from its start to the first domain ACTIVE.
int LoadChild(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return 2;
    Domains::g_volumeProps[Domains::MEMVOL_IDX_MAIN].sizeTotal = kMainVolumeBytes;
    System::Game game;
    StartAsQx(game, args[0]);
    const auto active = [] {
        Domains::DomainMgr* domains = Domains::GetDomainMgr();
        const Domains::Domain* domain = domains ? domains->FindDomain(kDomain) : nullptr;
        return domain && domain->domStatus == Domains::Domain::ACTIVE;
    };
    for (int frame = 0; frame < 10000000 && !active(); ++frame)
        game.Step();
    const bool loaded = active() && World::GetEntityManager()->HandleCount() == kBlobs;
    if (loaded)
        Bench::SignalGoalReached();
    game.Shutdown();
    return loaded ? 0 : 1;
}

const Bench::ChildEntryRegistrar s_readReused("read-reused", ReadReusedChild);
const Bench::ChildEntryRegistrar s_readFresh("read-fresh", ReadFreshChild);
const Bench::ChildEntryRegistrar s_readFreshHuge("read-fresh-huge", ReadFreshHugeChild);
const Bench::ChildEntryRegistrar s_start("engine-start", StartChild);
const Bench::ChildEntryRegistrar s_load("domain-load", LoadChild);

// --- The benchmarks -----------------------------------------------------------------

void TimeChildRuns(benchmark::State& state, const char* child, bool load, bool cold)
{
    const BenchRoot& root = BenchRoot::Get();
    if (root.dir.empty())
    {
        state.SkipWithError("the game root could not be written");
        return;
    }
    const std::vector<std::string> args = {load ? root.dir : root.PackPath()};
    double peakRss = 0;
    double cachedBefore = 0;
    for (auto _ : state)
    {
        if (cold)
            DropFromPageCache(root.PackPath());
        cachedBefore = std::max(cachedBefore, CachedMiB(root.PackPath()));
        const Bench::ChildRun run = Bench::TimeChild(child, args);
        if (!run.reached)
        {
            state.SkipWithError("the child did not reach its goal");
            return;
        }
        state.SetIterationTime(run.seconds);
        peakRss = std::max(peakRss, run.peakRssMiB);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(root.PackPath())));
    state.counters["peakRssMiB"] = peakRss;
    state.counters["cachedMiB"] = cachedBefore; // most of the pack file in the page cache before a run
}

} // namespace

// Each run a fresh process: the pack file read as cat reads it (the baseline),
// read into fresh memory (as malloc gives it, and advised for huge pages as the
// arenas are), the engine started for one frame, and the domain loaded by the
// engine; warm, then cold.
BENCHMARK_CAPTURE(TimeChildRuns, warmReused, "read-reused", false, false)->Name("DomainLoad/baseline")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK_CAPTURE(TimeChildRuns, warmFresh, "read-fresh", false, false)->Name("DomainLoad/freshmemory")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK_CAPTURE(TimeChildRuns, warmFreshHuge, "read-fresh-huge", false, false)->Name("DomainLoad/baseline-freshhugepages")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK_CAPTURE(TimeChildRuns, warmStart, "engine-start", true, false)->Name("DomainLoad/enginestart")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK_CAPTURE(TimeChildRuns, warmLoad, "domain-load", true, false)->Name("DomainLoad/loader")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK_CAPTURE(TimeChildRuns, coldReused, "read-reused", false, true)->Name("DomainLoadCold/baseline")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK_CAPTURE(TimeChildRuns, coldFresh, "read-fresh", false, true)->Name("DomainLoadCold/freshmemory")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK_CAPTURE(TimeChildRuns, coldLoad, "domain-load", true, true)->Name("DomainLoadCold/loader")->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
