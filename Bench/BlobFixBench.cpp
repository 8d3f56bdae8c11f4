// The check and fix of stored records (check walk, rewrites, walk of the fixed
// blob) against copying the same blobs into place, which loading does anyway.
// The blobs: skinned geometry with parameters, palettes and morphs, an effect, a
// model prototype with its arrays, and a timer with a dozen links.
#include "Engine/Util/RTTID.h"
#include "Schema/RecordType.h"
#include "Tools/Records/RecordJson.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using json = nlohmann::json;

// Serializes four JSON records into blobs once, outside the timed loop, then times putting them in
// place. Both benchmarks run the same Load, which copies each blob to its own aligned buffer; only
// one of them goes on to check and fix the copy there. The difference between the two rates is
// therefore the cost of the fix.
struct StoredBlob
{
    const Schema::RecordType* type;
    std::vector<uint8_t> bytes;
};

std::vector<StoredBlob> MakeBlobs()
{
    Util::RTTID_TableInit();
    const json param = {{"type", 0}, {"f", {1.0, 2.0, 3.0, 4.0}}};
    json params = json::array();
    for (int i = 0; i < 8; ++i)
        params.push_back(param);
    json links = json::array();
    for (int i = 0; i < 12; ++i)
        links.push_back({{"srcEvent", {{"event", "Debug Text"}, {"params", {{"param0", "text"}}}}}});
    json uids = json::array();
    json halves = json::array();
    for (int i = 0; i < 32; ++i)
    {
        // The uids run from 1 to 32, so none is zero, while halves holds 0 to 31.
        uids.push_back(i + 1);
        halves.push_back(i);
    }
    const std::pair<const char*, json> values[] = {
        {"SkinGeometry",
         {{"geomParams", params},
          {"rendParams", params},
          {"lods", {json::object(), json::object()}},
          {"staticStreamMap", {1}},
          {"skinBufferMap", {0, 1, 2, 3, 4}},
          {"wiiPaletteList", {{{"matList", {json::object(), json::object()}}}, {{"matList", {json::object()}}}}},
          {"morphList", {{{"runList", {json::object(), json::object()}}}}}}},
        {"Effect",
         {{"paramFormats", {{{"entries", {{{"id", "a"}}, {{"id", "b"}}}}}}},
          {"shaders", {{{"materialParamIndices", {0, 1}}}, {{"materialParamIndices", {1}}}}},
          {"techniques", {{{"name", "main"}}}},
          {"passes", {json::object(), json::object()}}}},
        {"Model",
         {{"geometries", uids}, {"rendGeometries", halves}, {"rendTransforms", halves}, {"instanceParamKeys", {1, 2}},
          {"instanceParamData", {json::object(), json::object()}}}},
        {"Timer", {{"EventLinksNew", {{"EventLinksArray", links}}}}},
    };
    std::vector<StoredBlob> blobs;
    for (const auto& [name, value] : values)
    {
        // Each name in the table must be a known record type, because the result is dereferenced
        // right away.
        const Schema::RecordType* type = Schema::FindRecordType(name);
        blobs.push_back({type, Tools::WriteRecord(*type, value)});
    }
    return blobs;
}

// Copies every blob into its place, 16-byte aligned; `fix` also fixes it.
void Load(benchmark::State& state, bool fix)
{
    const std::vector<StoredBlob> blobs = MakeBlobs();
    std::vector<std::vector<char>> places;
    // Aligning the start moves it up by at most 15 bytes, so with 16 spare bytes the blob still
    // fits.
    for (const StoredBlob& blob : blobs)
        places.emplace_back(blob.bytes.size() + 16);
    size_t bytes = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < blobs.size(); ++i)
        {
            // Rounds up to a multiple of 16: an address ending in 0x08 becomes 0x17 and is masked
            // to 0x10, while one ending in 0x00 stays put.
            char* at = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(places[i].data()) + 15) & ~uintptr_t(15));
            // Copied afresh each round, since the fix works on the copy and the next round needs
            // the stored form again.
            std::memcpy(at, blobs[i].bytes.data(), blobs[i].bytes.size());
            // A refusal marks the run as failed but does not leave the loop, so the remaining
            // blobs of this round are still handled.
            if (fix && !Schema::CheckAndFix(*blobs[i].type, at, at + blobs[i].bytes.size(), at, nullptr))
                state.SkipWithError("a blob was refused");
            benchmark::DoNotOptimize(at);
            bytes += blobs[i].bytes.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_BlobFixCopy(benchmark::State& state)
{
    Load(state, false);
}
void BM_BlobFixCheckAndFix(benchmark::State& state)
{
    Load(state, true);
}

BENCHMARK(BM_BlobFixCopy)->Name("BlobFix/baseline");
BENCHMARK(BM_BlobFixCheckAndFix)->Name("BlobFix/fix");

} // namespace
