// Reading a 256 MB file through IO::MediaFile (command channel, the media
// handler's thread, the disc wrapper and the host drive) in the read sizes the
// loader uses (a pack header, a section table, whole parcels), against plain
// read(2) calls of the same size on the same file in the same run. The file is
// written to a fresh temporary directory at the first benchmark and removed at
// exit; both variants read it from the page cache.
#include "Engine/IO/MediaHandlerLFS.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/Game.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr long long kFileBytes = 256ll << 20;
constexpr char kFileName[] = "bench.pak";

// The benchmark's directory and file, made once.
class BenchFile
{
public:
    static BenchFile& Get()
    {
        static BenchFile file;
        return file;
    }

    ~BenchFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    const std::string& Dir() const { return dir_; }
    std::string Path() const { return dir_ + "/" + kFileName; }

private:
    BenchFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        dir_ = pattern;
        const int fd = ::open(Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>(i * 131 + (i >> 12));
        for (long long written = 0; fd >= 0 && written < kFileBytes; written += static_cast<long long>(block.size()))
        {
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                break;
        }
        if (fd >= 0)
            ::close(fd);
    }

    std::string dir_;
};

void MediaRead_baseline(benchmark::State& state)
{
    const size_t chunk = static_cast<size_t>(state.range(0));
    const std::string path = BenchFile::Get().Path();
    std::vector<char> buffer(chunk);
    for (auto _ : state)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        long long total = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), chunk)) > 0;)
            total += n;
        ::close(fd);
        if (total != kFileBytes)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void MediaRead_qx(benchmark::State& state)
{
    const int chunk = static_cast<int>(state.range(0));
    StartupConfig config{};
    config.io.mediaIO.contentRoot = BenchFile::Get().Dir().c_str();
    config.io.mediaIO.pathDelim = '/';
    StartupConfig* const savedConfig = System::config;
    System::config = &config;
    IO::MediaMogul::Create();
    auto* handler = Memory::New<IO::MediaHandlerLFS>(Memory::GlobalHeap, eMemMgrTag_IO);
    IO::MediaMogul::Get()->AddHandler(IO::MEDIA_TGT_HDLOCAL, handler);
    IO::MediaMogul::Get()->StartHandlers();

    // The loader's buffers: 32-byte aligned, whole units.
    char* buffer = static_cast<char*>(Memory::AllocGlobalHeap(static_cast<unsigned long>(chunk), Memory::GlobalHeap,
                                                              32, eMemMgrTag_IO, false));
    IO::MediaFile file;
    file.haveWaitState = true; // sleep until each request completes
    auto finish = [&file] {
        file.waitState.Wait();
        return file.GetStatus() == IO::STATUS_READY;
    };
    for (auto _ : state)
    {
        bool ok = file.OpenAsync(kFileName, 1, IO::MEDIA_TGT_HDLOCAL, IO::MediaObject::PRIORITY_NORMAL) && finish();
        for (long long total = 0; ok && total < kFileBytes; total += chunk)
            ok = file.ReadAsync(buffer, chunk) && finish();
        file.CloseAsync();
        finish();
        if (!ok)
            state.SkipWithError("media read failed");
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);

    Memory::FreeGlobalHeap(buffer, Memory::GlobalHeap);
    IO::MediaMogul::Done();
    Memory::Delete(Memory::GlobalHeap, handler);
    System::config = savedConfig;
}

// A pack header, a section table, and parcels of 1 MB and 8 MB.
void ReadSizes(benchmark::internal::Benchmark* b)
{
    for (int size : {2048, 64 << 10, 1 << 20, 8 << 20})
        b->Arg(size);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(MediaRead_baseline)->Name("MediaRead/baseline")->Apply(ReadSizes);
BENCHMARK(MediaRead_qx)->Name("MediaRead/qx")->Apply(ReadSizes);

} // namespace
