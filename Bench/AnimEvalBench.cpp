// Evaluating 200 skinned models of 22 joints through their animation players
// (half of them blending two animations) into joint matrices with the inverse
// bind applied, against a plain loop over the same keys: the two stored keys of
// each channel decoded, interpolated, the matrices chained to their parents and
// the inverse bind applied.
#include "Core/x/xAnimFile.h"
#include "Core/x/xAnimPlay.h"
#include "Core/x/xMemMgr.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Schema/RecordType.h"
#include "Tools/Mesh/ComboAnimWriter.h"
#include "Tools/Mesh/SkeletonWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Times two ways of posing the same crowd, both working on one scene that is built on first use
// and shared. Its constructor generates two animations and a skeleton, starts one player per model
// and keeps a flat copy of the compressed keys for the plain loop. Each player is updated once,
// during that setup, and the plain loop takes its times and blend weights from the players, so
// both sides pose from the same state. A player's pose reaches the joints through the BuildJoints
// callback, which finds its model by `current`; that must be set before each evaluation.
constexpr int kModels = 200;
constexpr int kJoints = 22;
constexpr int kAnimFrames = 30;
constexpr float kAnimFramesPerSecond = 30.0f;

// A blob in 16-byte aligned memory, fixed when it is a record.
struct AnimHeldBlob
{
    // The 16 spare bytes leave room to round the start up: storage at 0x1008 gives data at 0x1010.
    // At most 15 bytes are skipped, so the copy still fits. `data` points into `storage`, so a
    // copied object would still point into the original's buffer.
    explicit AnimHeldBlob(const std::vector<uint8_t>& bytes) : storage(bytes.size() + 16)
    {
        data = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
        std::memcpy(data, bytes.data(), bytes.size());
        size = bytes.size();
    }
    std::vector<char> storage;
    char* data;
    size_t size;
};

// Builds a unit quaternion from the half angle, with w last. `axis` must be 0 to 2; 3 would
// overwrite w.
Tools::AnimQuat AnimTurn(float angle, int axis)
{
    Tools::AnimQuat q{0, 0, 0, std::cos(angle / 2)};
    q[static_cast<size_t>(axis)] = std::sin(angle / 2);
    return q;
}

// Every joint turns about its own axis; `phase` tells the two animations apart.
Tools::ComboAnimSpec AnimMotion(float phase)
{
    Tools::ComboAnimSpec spec;
    spec.framesPerSecond = kAnimFramesPerSecond;
    spec.frameCount = kAnimFrames;
    spec.channels.resize(kJoints);
    for (int j = 0; j < kJoints; ++j)
    {
        // Inclusive bound: 30 frames need 31 keys, as the last interval is interpolated towards
        // key 30.
        for (int f = 0; f <= kAnimFrames; ++f)
            spec.channels[j].rotations.push_back(AnimTurn(std::sin(phase + 0.2f * f + 0.3f * j), j % 3));
        // A single translation serves the whole animation. AnimEval_baseline repeats these
        // constants, so a change here must be made there too.
        spec.channels[j].translations = {{j ? 1.0f : 0.0f, 0.25f, 0.0f}};
    }
    return spec;
}

// One cluster chaining each joint to the one before it, inverse binds moving
// each joint back along the chain.
nlohmann::json AnimChainSkeleton()
{
    nlohmann::json cluster = {{"parentIndices", nlohmann::json::array()},
                              {"sections", {{{"start", 0}, {"size", kJoints}}}},
                              {"invBindMat", nlohmann::json::array()},
                              {"descaleInvBindMat", nlohmann::json::array()},
                              {"geomIndices", {0}},
                              {"wiiVBoneList", nlohmann::json::array()},
                              {"jointStart", 0}};
    for (int j = 0; j < kJoints; ++j)
    {
        // Joint 0 has no parent and stores 255 instead; every other joint's parent comes earlier
        // in the list.
        cluster["parentIndices"].push_back(j ? j - 1 : 255);
        Math::Matrix43 m = Math::_matIdentity;
        // Unrotated, joint j lies j units along x, so joint 5 gets -5. The 0.25 steps in y are not
        // undone.
        m.SetPos(-static_cast<float>(j), 0, 0);
        nlohmann::json rows = nlohmann::json::array();
        for (const Math::Vector4& row : m.v)
            rows.push_back({{"data", {row.data[0], row.data[1], row.data[2], row.data[3]}}});
        cluster["invBindMat"].push_back({{"v", rows}});
        cluster["descaleInvBindMat"].push_back({{"v", rows}});
    }
    return {{"evaluators", {{{"transformCount", kJoints}}}},
            {"groups", nlohmann::json::array()},
            {"clusters", {cluster}},
            {"skinJointTotal", kJoints}};
}

struct AnimScene
{
    AnimScene()
    {
        xMemInit();
        level = xMemPushBase();
        for (float phase : {0.0f, 1.5f})
        {
            Tools::ComboAnimSpec spec = AnimMotion(phase);
            specs.push_back(spec);
            blobs.push_back(std::make_unique<AnimHeldBlob>(Tools::WriteComboAnim(spec)));
        }
        skeletonBlob = std::make_unique<AnimHeldBlob>(Tools::WriteSkeletonBlob(AnimChainSkeleton(), {}));
        std::string error;
        const Schema::RecordType* type = Schema::FindRecordType("SkeletonBlob");
        // The records are fixed in place, and the && below keeps the buffer from being read as a
        // skeleton asset unless that succeeded.
        const bool fixed = type && Schema::CheckAndFix(*type, skeletonBlob->data,
                                                       skeletonBlob->data + skeletonBlob->size, skeletonBlob->data,
                                                       &error);
        ok = fixed && skeleton.CreateFromBlob(*reinterpret_cast<World::SkeletonBlobAsset*>(skeletonBlob->data),
                                              skeletonBlob->size, userScale, &error);
        // Leaves players and plainKeys empty, so the benchmarks must test `ok` before indexing
        // them.
        if (!ok)
            return;

        table = xAnimTableNew("bench", 0, nullptr, nullptr);
        const char* names[] = {"Walk", "Run"};
        // State i plays blob i, the order in which plainKeys is filled as well; the plain loop
        // relies on it when it picks animation 0 or 1.
        for (int i = 0; i < 2; ++i)
        {
            xAnimState* s = xAnimTableNewState(table, names[i], AnimState_EndLoop, 0, 1.0f, nullptr, nullptr, 0.0f,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
            xAnimTableAddFileID(table, xAnimFileNew(blobs[i]->data, names[i], 0, nullptr), s->ID, 0, 0);
        }
        // A blend that lasts for the whole run.
        toRun = xAnimTableNewTransition(table, "", "Run", nullptr, nullptr, nullptr, 0, 0, 0.0f, 0.0f, 0, 0, 1e6f,
                                        nullptr);
        xAnimPoolInit(&pool, kModels, 1, 1);
        joints.resize(size_t(kModels) * kJoints);
        for (int i = 0; i < kModels; ++i)
        {
            // The scene is passed as the player's object, which BuildJoints casts back.
            xAnimPlay* play = xAnimPoolAlloc(&pool, this, table, nullptr);
            // Staggers the models from 0 to 1.99 s so that they sample different keys of the
            // one-second animations.
            play->Single[0].Time = 0.01f * i;
            play->BeforeAnimMatrices = BuildJoints;
            if (i % 2)
                xAnimPlayStartTransition(play, toRun);
            // Comes after the transition has started, so blending players are updated with their
            // blend in place.
            xAnimPlayUpdate(play, 0.1f, false);
            players.push_back(play);
        }

        // The plain loop's keys: each channel's stored rotation of every frame
        // and its translation.
        for (const Tools::ComboAnimSpec& spec : specs)
        {
            // Laid out frame by frame: joint 3 of frame 2 is at 2 * 22 + 3 = 47.
            std::vector<std::array<int16_t, 3>> keys;
            for (int f = 0; f <= kAnimFrames; ++f)
                for (int j = 0; j < kJoints; ++j)
                    keys.push_back(Tools::CompressRotation(spec.channels[j].rotations[f]));
            plainKeys.push_back(keys);
        }
    }
    // Matches the push in the constructor, which happens even when the skeleton fails.
    ~AnimScene() { xMemPopBase(level); }

    // The player's pose into this model's joints, as the evaluation builds
    // them for a model's skeleton.
    static void BuildJoints(xAnimPlay* play, Math::Quaternion* rotations, Math::Vector*, Math::Vector* translations,
                            int)
    {
        auto* scene = static_cast<AnimScene*>(play->Object);
        // The callback is given no model index, hence `current`: model 3 owns joints 66 to 87.
        Math::Matrix43* out = scene->joints.data() + size_t(scene->current) * kJoints;
        scene->skeleton.ProcessEvaluatedJoints(nullptr, out, translations, rotations, nullptr);
        scene->skeleton.ApplyInverseBind(out);
    }

    int level = 0;
    bool ok = false;
    std::vector<Tools::ComboAnimSpec> specs;
    // Held by pointer, so the addresses handed to xAnimFileNew stay put as the vector grows.
    std::vector<std::unique_ptr<AnimHeldBlob>> blobs;
    std::unique_ptr<AnimHeldBlob> skeletonBlob;
    uint8_t userScale[1] = {};
    Graphics::Skeleton skeleton;
    xAnimTable* table = nullptr;
    xAnimTransition* toRun = nullptr;
    xMemPool pool;
    std::vector<xAnimPlay*> players;
    std::vector<Math::Matrix43> joints;
    int current = 0;
    std::vector<std::vector<std::array<int16_t, 3>>> plainKeys;
};

AnimScene& TheAnimScene()
{
    // Built by the first call, which both benchmarks make before their timed loop.
    static AnimScene scene;
    return scene;
}

// One animation's pose at `time` from the two keys around it.
void PlainAnimPose(const AnimScene& scene, int anim, float time, Math::Quaternion* rotations)
{
    // At 0.55 s the position is 16.5, giving frame 16 and t = 0.5. Times outside the animation are
    // clamped to its ends, not wrapped.
    const float position = std::fmin(std::fmax(time * kAnimFramesPerSecond, 0.0f), static_cast<float>(kAnimFrames));
    // At the very end the position is 30; capping the frame at 29 makes t = 1 and keeps frame + 1
    // on the last stored key.
    const int frame = std::min(static_cast<int>(position), kAnimFrames - 1);
    const float t = position - static_cast<float>(frame);
    const auto& keys = scene.plainKeys[static_cast<size_t>(anim)];
    for (int j = 0; j < kJoints; ++j)
    {
        float a[4], b[4];
        World::RefQuat3_Decompress(a, keys[size_t(frame) * kJoints + j].data());
        World::RefQuat3_Decompress(b, keys[size_t(frame + 1) * kJoints + j].data());
        World::RefQuat_Lerp(&rotations[j].v.data[0], a, b, t, false);
    }
}

void AnimEval_baseline(benchmark::State& state)
{
    AnimScene& scene = TheAnimScene();
    if (!scene.ok)
    {
        state.SkipWithError("the skeleton could not be made");
        return;
    }
    Math::Vector translations[kJoints];
    for (int j = 0; j < kJoints; ++j)
        translations[j] = Math::Vector(j ? 1.0f : 0.0f, 0.25f, 0.0f);
    Math::Quaternion pose[kJoints], other[kJoints];
    for (auto _ : state)
    {
        for (int i = 0; i < kModels; ++i)
        {
            const xAnimSingle& layer = scene.players[size_t(i)]->Single[0];
            // A layer with a blend state is moving to "Run", so its own time belongs to animation
            // 1 and the blend's time to animation 0.
            PlainAnimPose(scene, layer.Blend->State ? 1 : 0, layer.Time, pose);
            if (layer.Blend->State)
            {
                PlainAnimPose(scene, 0, layer.Blend->Time, other);
                // Blend time scaled to a weight, held at 1 once the blend has run its length.
                const float w = std::fmin(layer.BlendFactor * layer.Tran->BlendRecip, 1.0f);
                for (int j = 0; j < kJoints; ++j)
                    Math::Slerp(pose[j], other[j], pose[j], w);
            }
            Math::Matrix43* out = scene.joints.data() + size_t(i) * kJoints;
            for (int j = 0; j < kJoints; ++j)
            {
                Math::Matrix43 local;
                local.MakeQuaternion(pose[j]);
                local.SetPos(translations[j]);
                // Parents come first, so out[j - 1] is already complete when joint j is chained to
                // it.
                if (j == 0)
                    out[j] = local;
                else
                    Math::Mul(out[j], local, out[j - 1]);
            }
            // Has to wait until the whole chain is done: a child needs its parent's matrix without
            // the inverse bind.
            scene.skeleton.ApplyInverseBind(out);
        }
        benchmark::DoNotOptimize(scene.joints.data());
    }
    state.SetItemsProcessed(state.iterations() * kModels);
}

void AnimEval_players(benchmark::State& state)
{
    AnimScene& scene = TheAnimScene();
    if (!scene.ok)
    {
        state.SkipWithError("the skeleton could not be made");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kModels; ++i)
        {
            // Tells BuildJoints where to write; without it every model would land in the same 22
            // matrices.
            scene.current = i;
            xAnimPlayEval(scene.players[size_t(i)], nullptr);
        }
        benchmark::DoNotOptimize(scene.joints.data());
    }
    state.SetItemsProcessed(state.iterations() * kModels);
}

} // namespace

// The part after the slash matters: BenchMain's reporter divides the time of "players" by that of
// "baseline" in the same group.
BENCHMARK(AnimEval_baseline)->Name("AnimEval/baseline");
BENCHMARK(AnimEval_players)->Name("AnimEval/players");
