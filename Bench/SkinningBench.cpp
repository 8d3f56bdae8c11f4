// Skinning 10,000 vertices with four joints each through the kernel (quantised
// big-endian input, big-endian output for the graphics processor) against a plain
// float loop doing the same blend; and building a frame's index display lists
// for 200 models in build memory against copying the same bytes.
#include "Engine/Graphics/BuildMemory.h"
#include "Engine/Graphics/SkinKernels.h"
#include "Tools/Mesh/SkinInputWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Two pairs of benchmarks share this code, each pair built on its own scene struct whose
// constructor prepares the input before timing starts. SkinScene keeps every vertex twice, as
// plain floats for the baseline and packed by WriteSkinInput for the kernel, so both blend the
// same data. ListScene provides one index pattern that is either copied into a flat array or
// written into space taken from a BuildBuffer, which is uploaded and swapped once per iteration.
constexpr int kSkinVertices = 10000;
constexpr int kSkinJoints = 32;

struct SkinScene
{
    SkinScene()
    {
        // A fixed seed makes the joints and vertices the same in both benchmarks.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        joints.resize(kSkinJoints);
        for (Math::Matrix43& m : joints)
        {
            m.MakeEuler(Math::Vector(unit(random), unit(random), unit(random)));
            m.SetPos(unit(random) * 5, unit(random) * 5, unit(random) * 5);
        }
        Tools::SkinSectionSpec section;
        section.influenceCount = 4;
        section.positionFraction = 8;
        for (int i = 0; i < kSkinVertices; ++i)
        {
            Tools::SkinVertexSpec v;
            v.position = {unit(random) * 50, unit(random) * 50, unit(random) * 50};
            v.normal = {0.6f, 0.0f, 0.8f};
            for (int k = 0; k < 4; ++k)
                v.joints[k] = static_cast<uint8_t>((i + 7 * k) % kSkinJoints);
            // The weights add up to 1, so the blend does not scale the joints' translations.
            v.weights = {0.4f, 0.3f, 0.2f, 0.1f};
            section.vertices.push_back(v);
            plain.push_back(v);
        }
        input = Tools::WriteSkinInput(1, {section});
        // The head must agree with the section spec above: same vertex count, four influences and
        // the value 8 also given as the position fraction.
        head.size.set(kSkinVertices);
        head.influenceCount.set(4);
        head.wiiGQRPosScale.set(8);
        output.resize(kSkinVertices * 16);
        plainOut.resize(kSkinVertices * 6);
    }

    std::vector<Math::Matrix43> joints;
    std::vector<Tools::SkinVertexSpec> plain;
    Tools::Bytes input;
    World::SkinSection head;
    std::vector<uint8_t> output;
    std::vector<float> plainOut;
};

// The same blend on host floats: four weighted matrices, position and normal.
void Skinning_baseline(benchmark::State& state)
{
    SkinScene scene;
    for (auto _ : state)
    {
        float* out = scene.plainOut.data();
        for (const Tools::SkinVertexSpec& v : scene.plain)
        {
            // The joint matrices are summed first and the vertex is transformed once by the
            // result. The sum has to start from zero for each vertex.
            float m[3][4] = {};
            for (int k = 0; k < 4; ++k)
            {
                const Math::Matrix43& j = scene.joints[v.joints[k]];
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c)
                        m[r][c] += j.v[r].data[c] * v.weights[k];
            }
            for (int r = 0; r < 3; ++r)
            {
                out[r] = m[r][0] * v.position[0] + m[r][1] * v.position[1] + m[r][2] * v.position[2] + m[r][3];
                // The normal leaves out the fourth column because a translation does not change a
                // direction. The result is not normalised again.
                out[3 + r] = m[r][0] * v.normal[0] + m[r][1] * v.normal[1] + m[r][2] * v.normal[2];
            }
            out += 6;
        }
        // Together these two calls make the compiler treat the output as read, so the loop's
        // writes cannot be dropped.
        benchmark::DoNotOptimize(scene.plainOut.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinVertices);
}

void Skinning_kernel(benchmark::State& state)
{
    SkinScene scene;
    for (auto _ : state)
    {
        Graphics::SkinVertices(1, {&scene.head, 1, scene.input.data()}, scene.joints.data(), scene.output.data());
        benchmark::DoNotOptimize(scene.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinVertices);
}

BENCHMARK(Skinning_baseline)->Name("Skinning/baseline");
BENCHMARK(Skinning_kernel)->Name("Skinning/kernel");

// 200 models of 50 triangles with three attribute indices a vertex: a frame's
// lists fill most of a build-memory half.
constexpr int kListModels = 200;
constexpr int kListVertices = 150;
// In bytes: three 16-bit indices for each vertex.
constexpr int kListStride = 6;

struct ListScene
{
    ListScene()
    {
        // Halving the byte count gives 16-bit entries: 150 * 6 / 2 = 450. The values below wrap at
        // 150 and so stay valid vertex numbers, for example entry 22 holds 154 % 150 = 4.
        indices.resize(kListVertices * kListStride / 2);
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint16_t>(i * 7 % kListVertices);
        const int halfCount = Graphics::BuildBuffer::kIndexMaxCount;
        for (int i = 0; i < Graphics::BuildBuffer::kHalves; ++i)
        {
            // The 16 spare entries are 32 bytes, enough for the start to move up by as much as 31
            // bytes when it is aligned below.
            store[i].resize(halfCount + 16);
            // Rounds up to a multiple of 32: an address ending in 0x10 becomes one ending in 0x20.
            // The pointer leads into the vector, so the store must not be resized afterwards.
            halves[i] = reinterpret_cast<uint16_t*>(
                (reinterpret_cast<uintptr_t>(store[i].data()) + 31) & ~uintptr_t(31));
            vertexHalves[i] = nullptr;
        }
        // Only index lists are built here, so the vertex halves are null with size 0.
        buffer.Init(vertexHalves, 0, halves, halfCount);
        copy.resize(kListModels * Graphics::IndexListBytes(kListVertices, kListStride));
    }

    std::vector<uint16_t> indices;
    std::vector<uint16_t> store[Graphics::BuildBuffer::kHalves];
    uint16_t* halves[Graphics::BuildBuffer::kHalves];
    uint8_t* vertexHalves[Graphics::BuildBuffer::kHalves];
    Graphics::BuildBuffer buffer;
    std::vector<uint8_t> copy;
};

void DisplayLists_baseline(benchmark::State& state)
{
    ListScene scene;
    const size_t bytes = Graphics::IndexListBytes(kListVertices, kListStride);
    for (auto _ : state)
    {
        // Each model writes its 900 index bytes at the start of its own slot, and slots are spaced
        // by the full list size.
        for (int m = 0; m < kListModels; ++m)
            std::memcpy(scene.copy.data() + m * bytes, scene.indices.data(), kListVertices * kListStride);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kListModels * bytes);
}

void DisplayLists_build(benchmark::State& state)
{
    ListScene scene;
    const size_t bytes = Graphics::IndexListBytes(kListVertices, kListStride);
    for (auto _ : state)
    {
        for (int m = 0; m < kListModels; ++m)
        {
            Graphics::IndexBuffer ib;
            uint8_t* at = scene.buffer.Alloc(ib, kListVertices, kListStride, Graphics::PRIMTYPE_TRIANGLELIST);
            // A null result means the list did not fit. Leaving here prevents a copy to null and
            // reports the run as an error.
            if (!at)
            {
                state.SkipWithError("the lists do not fit a build-memory half");
                return;
            }
            std::memcpy(at, scene.indices.data(), kListVertices * kListStride);
        }
        // Runs once after all 200 lists are written, so one iteration stands for one frame.
        scene.buffer.Upload();
        scene.buffer.Swap();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kListModels * bytes);
}

BENCHMARK(DisplayLists_baseline)->Name("DisplayLists/baseline");
BENCHMARK(DisplayLists_build)->Name("DisplayLists/build");

} // namespace
