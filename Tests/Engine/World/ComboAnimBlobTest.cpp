// Combined animation blobs written by the tools and read back: compressed
// rotations and their placement bits, interpolation on the shorter arc, the frame
// position at and past the ends, every channel group (identity, constant,
// interleaved, single, raw) across segments and with either index width, morph
// weights, root motion and the offsets of the blocks, and damaged blobs
// refused with a report.
#include "Engine/World/ComboAnimBlob.h"
#include "Tests/Engine/Math/MathTesting.h"
#include "Tests/fixtures/AnimSpec.h"
#include "Tools/Mesh/ComboAnimWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Tools::AnimQuat;
using Tools::AnimVec3;
using World::ComboAnimBlobAssetV2;

// A written blob in 16-byte aligned storage, as loaded blobs lie.
struct AnimBlob
{
    // The data pointer aims into this object's own storage, so a copied AnimBlob would still point
    // at the source's buffer. Build it in place, as the tests do.
    explicit AnimBlob(const Tools::Bytes& bytes) : size(bytes.size()), storage(bytes.size() + 16)
    {
        // Rounds up to the next multiple of 16: an address ending in 8 moves forward by 8. The
        // shift is at most 15 bytes, which the 16 spare bytes cover.
        data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15));
        std::memcpy(data, bytes.data(), bytes.size());
    }
    const ComboAnimBlobAssetV2& Anim() const { return *reinterpret_cast<const ComboAnimBlobAssetV2*>(data); }
    // Passes the size of the written blob, not of the padded storage, so a block reaching into the
    // padding still counts as past the end.
    bool Check(std::string* error = nullptr) const { return World::ComboAnimCheck(Anim(), size, error); }

    size_t size;
    std::vector<uint8_t> storage;
    uint8_t* data;
};

// Declared ahead because SegmentKeyFrames calls it before its definition.
size_t KeyFramesAt(const Tools::Bytes& b, size_t segment);

AnimQuat AxisAngle(float x, float y, float z, float angle)
{
    // The axis must have length 1, as (0.6, 0, 0.8) does, or the result is not a unit quaternion.
    // The components are ordered x, y, z, w, and an angle of 0 gives the identity (0, 0, 0, 1).
    const float s = std::sin(angle / 2);
    return {x * s, y * s, z * s, std::cos(angle / 2)};
}

// Same rotation (q or -q) within tol.
bool SameRotation(const Math::Quaternion& q, const AnimQuat& e, float tol)
{
    // For unit quaternions the dot product is the cosine of half the angle between the rotations,
    // with either sign. A tolerance of 1e-5 therefore allows about 0.009 radians. An output left
    // at its fill value of 9s fails, since its length is far from 1.
    const float d = q.v.data[0] * e[0] + q.v.data[1] * e[1] + q.v.data[2] * e[2] + q.v.data[3] * e[3];
    return std::fabs(std::fabs(d) - 1.0f) < tol;
}

TEST(ComboAnimBlob, CompressedRotationsPlaceTheComputedComponentByTheirBits)
{
    struct Case
    {
        // Each value is divided by 32768. Bit 0 of the first and second values selects which of
        // the four components is computed: w for 0,0, y for 1,0, z for 0,1 and x for 1,1. The bits
        // also stay part of the values, which is why 16385 decodes as 16385 / 32768.
        int16_t in[3];
        float expected[4]; // with r the computed component
    };
    // The computed component brings the length to 1: sqrt(0.6875) is about 0.829. In the last case
    // the stored squares already add up to nearly 3, so the component must come out as 0 and not
    // as the root of a negative number.
    const float r = std::sqrt(1.0f - 0.25f - 0.0625f); // from 16384/32768 and 8192/32768
    const Case cases[] = {
        {{16384, 8192, 0}, {0.5f, 0.25f, 0.0f, r}},
        {{16385, 8192, 0}, {16385 / 32768.0f, r, 0.0f, 0.25f}},
        {{16384, 8193, 0}, {8193 / 32768.0f, 0.5f, r, 0.0f}},
        {{16385, 8193, 0}, {r, 16385 / 32768.0f, 8193 / 32768.0f, 0.0f}},
        {{16384, 8192, 1}, {0.5f, 0.25f, 1 / 32768.0f, -r}}, // bit 0 of the third negates it
        {{32767, 32767, 32766}, {0.0f, 32767 / 32768.0f, 32767 / 32768.0f, 32766 / 32768.0f}}, // nothing left
    };
    for (const Case& c : cases)
    {
        float out[4];
        World::RefQuat3_Decompress(out, c.in);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 2e-4f) << c.in[0] << " " << c.in[1] << " " << c.in[2] << " [" << i << "]";
    }

    MathTesting::Random random(7);
    for (int i = 0; i < 200; ++i)
    {
        // Random rotations go through the tools' compressor and back. The comparison accepts
        // either sign, as q and -q are the same rotation.
        const Math::Quaternion q = random.UnitQuat();
        const AnimQuat a{q.v.data[0], q.v.data[1], q.v.data[2], q.v.data[3]};
        const std::array<int16_t, 3> stored = Tools::CompressRotation(a);
        float out[4];
        World::RefQuat3_Decompress(out, stored.data());
        EXPECT_TRUE(SameRotation(Math::Quaternion(out[0], out[1], out[2], out[3]), a, 1e-4f)) << i;
    }
}

TEST(ComboAnimBlob, RotationsInterpolateOnTheShorterArc)
{
    const AnimQuat a = AxisAngle(0, 0, 1, 0.2f), b = AxisAngle(0, 0, 1, 1.4f);
    // The same rotation as b with the opposite sign. Its dot product with a is negative, so a
    // blend that did not flip one side would go the long way round and miss 0.8.
    const float negB[4] = {-b[0], -b[1], -b[2], -b[3]};
    for (bool lerp : {false, true})
    {
        for (const float* to : {b.data(), negB})
        {
            float out[4];
            // At one half, a normalised linear blend and a spherical one meet in the same
            // rotation, so one expected value serves both modes with a tight tolerance. Other
            // fractions would differ slightly.
            World::RefQuat_Lerp(out, a.data(), to, 0.5f, lerp);
            EXPECT_TRUE(SameRotation(Math::Quaternion(out[0], out[1], out[2], out[3]), AxisAngle(0, 0, 1, 0.8f), 1e-5f))
                << "lerp " << lerp;
            World::RefQuat_Lerp(out, a.data(), to, 1.0f, lerp);
            EXPECT_TRUE(SameRotation(Math::Quaternion(out[0], out[1], out[2], out[3]), b, 1e-5f));
        }
    }
}

TEST(ComboAnimBlob, TheFramePositionHoldsAtBothEnds)
{
    ComboAnimBlobAssetV2 anim{};
    // Ten frames a second and eight frames, so the samples run from 0 to 8 and the last interval
    // starts at frame 7.
    anim.timeToFrames.set(10.0f);
    anim.frameDuration.set(8);
    struct Case
    {
        float time;
        int frame;
        // Measured in frames from the start of the clip, not from the chosen frame. At 0.8 s the
        // frame stays at 7 and the position is 8, so the blend weight is 1 and the last sample is
        // reached without reading past it. A time that is not a number lands at the start.
        float position;
    } const cases[] = {
        {-1.0f, 0, 0.0f}, {0.0f, 0, 0.0f},   {0.25f, 2, 2.5f},  {0.79f, 7, 7.9f},
        {0.8f, 7, 8.0f},  {5.0f, 7, 8.0f},   {NAN, 0, 0.0f},    {-INFINITY, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        const World::ComboAnimFramePos pos = World::ComboAnimFramePosition(anim, c.time);
        EXPECT_EQ(pos.frame, c.frame) << c.time;
        EXPECT_NEAR(pos.position, c.position, 1e-5f) << c.time;
    }
}

// A spec whose channels cover every group: identity, constant, keyed rotations
// (interleaved and single), keyed scales, 16-bit and raw translations.
Tools::ComboAnimSpec EveryGroupSpec(uint32_t frames)
{
    // An empty sample list means identity, one sample means a constant, and frames + 1 samples
    // mean a keyed channel. Channel 0 gets none and stays an identity throughout.
    Tools::ComboAnimSpec spec = Fixtures::AnimSpec(frames, 8);
    // Runs through frames inclusive, since each interval needs a sample at both ends.
    for (uint32_t f = 0; f <= frames; ++f)
    {
        const float t = static_cast<float>(f);
        for (int c = 2; c < 7; ++c) // five keyed rotations: one group of four and a single
            spec.channels[c].rotations.push_back(AxisAngle(0.6f, 0.0f, 0.8f, 0.1f * t * c));
        spec.channels[2].translations.push_back({0.1f * t, -0.05f * t, 1.0f});
        // Steps of 2^-14 in 16 bits reach just under 2, so the constant -3 alone is already too
        // large, whatever the frame.
        spec.channels[3].translations.push_back({10.0f * t, 0.0f, -3.0f}); // raw: past 16 bits of 2^-14
        spec.channels[4].scales.push_back({1.0f + 0.05f * t, 1.0f, 0.5f});
    }
    spec.channels[1].rotations = {AxisAngle(1, 0, 0, 0.7f)};
    spec.channels[1].translations = {{0.5f, 0.25f, 0.125f}};
    spec.channels[1].scales = {{2.0f, 2.0f, 2.0f}};
    // A single sample of 100 is a constant that also lies outside the 16-bit range.
    spec.channels[7].translations = {{100.0f, 0, 0}};
    return spec;
}

template <class T>
T Linear(const std::vector<T>& samples, float position)
{
    // A constant has no second sample to blend with. Callers must handle an empty list first,
    // because size() - 2 would wrap around.
    if (samples.size() == 1)
        return samples[0];
    // Stops at the last interval: with ten samples, position 9 gives a = 8 and w = 1, which is
    // sample 9 exactly. The position must not be negative, as it is cast to an unsigned type.
    const size_t a = std::min<size_t>(static_cast<size_t>(position), samples.size() - 2);
    const float w = position - static_cast<float>(a);
    T out;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = samples[a][i] * (1 - w) + samples[a + 1][i] * w;
    return out;
}

struct Pose
{
    // Everything starts at 9, a value the tests do not expect from decoding, so an output that was
    // not written shows up.
    explicit Pose(int n) : rotations(n, Math::Quaternion(9, 9, 9, 9)), scales(n, Math::Vector(9, 9, 9)),
                           translations(n, Math::Vector(9, 9, 9)) {}
    World::ComboAnimPose View(bool withScales)
    {
        // Hands out raw pointers into this Pose, which must outlive the view. The joint count is
        // the capacity that limits writing, and a null scale pointer asks for no scales.
        return {rotations.data(), withScales ? scales.data() : nullptr, translations.data(), int(rotations.size())};
    }
    std::vector<Math::Quaternion> rotations;
    std::vector<Math::Vector> scales, translations;
};

TEST(ComboAnimBlob, EveryChannelGroupDecodesToItsSamplesInEverySegment)
{
    const uint32_t frames = 9;
    const Tools::ComboAnimSpec base = EveryGroupSpec(frames);
    for (bool wide : {false, true})
    {
        // With 9 frames, 0 writes a single segment, 3 splits them evenly and 4 leaves a last
        // segment of one frame.
        for (uint32_t perSegment : {0u, 3u, 4u})
        {
            Tools::ComboAnimSpec spec = base;
            spec.wideIndices = wide;
            spec.framesPerSegment = perSegment;
            const AnimBlob blob(Tools::WriteComboAnim(spec));
            std::string error;
            ASSERT_TRUE(blob.Check(&error)) << error;
            EXPECT_TRUE(blob.Anim().flags.get() & ComboAnimBlobAssetV2::FLAG_SCALE);
            // At ten frames a second, 0.31 lies just past the boundary at frame 3 and 0.4 exactly
            // on the one at frame 4, while 0.899, 0.9 and 2.0 lie before, at and past the end.
            for (float time : {0.0f, 0.05f, 0.31f, 0.4f, 0.55f, 0.899f, 0.9f, 2.0f})
            {
                SCOPED_TRACE(testing::Message() << "wide " << wide << ", segment " << perSegment << ", time " << time);
                Pose pose(8);
                // The return value counts channel entries that had no output slot, so 0 means that
                // every joint fitted.
                ASSERT_EQ(World::RefEvalJoints(blob.Anim(), time, pose.View(true)), 0);
                const float position = std::clamp(time * 10.0f, 0.0f, float(frames));
                for (int c = 0; c < 8; ++c)
                {
                    const Tools::AnimChannelSpec& ch = spec.channels[c];
                    // A plain component blend is enough here: the sampled angles grow steadily, at
                    // most 0.6 radians a frame, so neighbouring quaternions have a positive dot
                    // product and already lie on the shorter arc. The result only needs scaling
                    // back to length 1.
                    const AnimQuat r = ch.rotations.empty() ? AnimQuat{0, 0, 0, 1} : Linear(ch.rotations, position);
                    const float len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
                    EXPECT_TRUE(SameRotation(pose.rotations[c], {r[0] / len, r[1] / len, r[2] / len, r[3] / len}, 2e-3f))
                        << "rotation of channel " << c;
                    const AnimVec3 t = ch.translations.empty() ? AnimVec3{0, 0, 0} : Linear(ch.translations, position);
                    const AnimVec3 s = ch.scales.empty() ? AnimVec3{1, 1, 1} : Linear(ch.scales, position);
                    for (int i = 0; i < 3; ++i)
                    {
                        EXPECT_NEAR(pose.translations[c].data[i], t[i], 2e-4f) << "translation of channel " << c;
                        EXPECT_NEAR(pose.scales[c].data[i], s[i], 2e-4f) << "scale of channel " << c;
                    }
                }
            }
        }
    }
}

// A 3-joint, 30-frame clip with every kind of key a joint segment holds
// outside interleaved groups: a keyed rotation, 16-bit and raw translations, a
// keyed scale, a constant rotation and identities.
Tools::ComboAnimSpec ThreeJointSpec()
{
    Tools::ComboAnimSpec spec = Fixtures::AnimSpec(30, 3);
    for (uint32_t f = 0; f <= 30; ++f)
    {
        // Time runs from 0 to 1 over the clip here, not in frames. Channel 2 gets no samples at
        // all and so decodes to the identity.
        const float t = static_cast<float>(f) / 30.0f;
        spec.channels[0].rotations.push_back(AxisAngle(0.0f, 0.6f, 0.8f, 1.5f * std::sin(3.0f * t)));
        spec.channels[0].translations.push_back({0.5f * t, 0.25f * std::sin(6.0f * t), 0.0f});
        spec.channels[1].translations.push_back({40.0f * t * t, -20.0f, 3.0f * t});
        spec.channels[1].scales.push_back({1.0f + 0.5f * t, 1.0f, 1.0f - 0.25f * t});
    }
    spec.channels[1].rotations = {AxisAngle(1, 0, 0, 0.4f)};
    return spec;
}

// Every joint of a written blob at 40 random times against the linear blend of
// its samples (rotations on the shorter arc), within `tol`.
void ExpectDecodesToSamples(const Tools::ComboAnimSpec& spec, const AnimBlob& blob, float tol)
{
    MathTesting::Random random(11);
    const int joints = static_cast<int>(spec.channels.size());
    for (int i = 0; i < 40; ++i)
    {
        // Drawn in frames and turned into seconds for the call, so the samples can be indexed
        // directly.
        const float position = random.Uniform(0.0f, static_cast<float>(spec.frameCount));
        Pose pose(joints);
        // A failure here leaves only this helper, and the calling test goes on.
        ASSERT_EQ(World::RefEvalJoints(blob.Anim(), position / spec.framesPerSecond, pose.View(true)), 0);
        for (int c = 0; c < joints; ++c)
        {
            const Tools::AnimChannelSpec& ch = spec.channels[c];
            const size_t a = std::min<size_t>(static_cast<size_t>(position), spec.frameCount - 1);
            AnimQuat r{0, 0, 0, 1};
            // The expected rotation comes from the decoder's own blend function, in the mode the
            // spec asks for. That function is checked separately against known angles, so what is
            // tested here is the storage and the choice of keys.
            if (ch.rotations.size() == 1)
                r = ch.rotations[0];
            else if (!ch.rotations.empty())
                World::RefQuat_Lerp(r.data(), ch.rotations[a].data(), ch.rotations[a + 1].data(),
                                    position - static_cast<float>(a), spec.fastRotations);
            const Math::Quaternion& q = pose.rotations[c];
            // A negative dot product means the decoder returned -q. The sign is undone before
            // comparing component by component, which is stricter than comparing angles.
            const float d = q.v.data[0] * r[0] + q.v.data[1] * r[1] + q.v.data[2] * r[2] + q.v.data[3] * r[3];
            const AnimVec3 t = ch.translations.empty() ? AnimVec3{0, 0, 0} : Linear(ch.translations, position);
            const AnimVec3 s = ch.scales.empty() ? AnimVec3{1, 1, 1} : Linear(ch.scales, position);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(q.v.data[k] * (d < 0 ? -1.0f : 1.0f), r[k], tol) << "rotation of " << c << " at " << position;
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(pose.translations[c].data[k], t[k], tol) << "translation of " << c << " at " << position;
                if (blob.Anim().flags.get() & ComboAnimBlobAssetV2::FLAG_SCALE) // else no scale is written
                {
                    EXPECT_NEAR(pose.scales[c].data[k], s[k], tol) << "scale of " << c << " at " << position;
                }
            }
        }
    }
}

// The key frames of the first joint segment.
std::vector<uint16_t> SegmentKeyFrames(const AnimBlob& blob)
{
    const Tools::Bytes bytes(blob.data, blob.data + blob.size);
    // The segment table follows the 72-byte header with 8 bytes an entry: the first frame, then
    // the offset of the segment from the start of the blob.
    const uint32_t segment = Endian::LoadBig<uint32_t>(&bytes[72 + 4]);
    const size_t at = KeyFramesAt(bytes, segment);
    // The segment begins with its 16-bit key frame count, which sizes the vector before the loop
    // fills it.
    std::vector<uint16_t> keys(Endian::LoadBig<uint16_t>(&bytes[segment]));
    for (size_t k = 0; k < keys.size(); ++k)
        keys[k] = Endian::LoadBig<uint16_t>(&bytes[at + 2 * k]);
    return keys;
}

TEST(ComboAnimBlob, AConstantPoseHoldsOneKeyFrameASegmentAndDecodesItsConstants)
{
    // Nothing moves: every channel is an identity or a constant, so no segment
    // has a keyed stream and each holds its first key frame alone.
    Tools::ComboAnimSpec spec = Fixtures::AnimSpec(12, 3);
    spec.channels[0].rotations = {AxisAngle(0.0f, 0.6f, 0.8f, 1.1f)};
    spec.channels[1].rotations = {AxisAngle(1.0f, 0.0f, 0.0f, -2.5f)};
    spec.channels[1].translations = {{0.5f, -1.25f, 3.0f}};
    spec.channels[2].translations = {{40.0f, 0.0f, -2.0f}}; // raw: past the 16-bit range
    for (uint32_t perSegment : {0u, 5u})
    {
        spec.framesPerSegment = perSegment;
        const AnimBlob blob(Tools::WriteComboAnim(spec));
        std::string error;
        ASSERT_TRUE(blob.Check(&error)) << error;
        const unsigned segments = blob.Anim().numJointSegments.get();
        // Twelve frames in segments of five make 5 + 5 + 2, so three segments. Length 0 means no
        // split.
        EXPECT_EQ(segments, perSegment ? 3u : 1u);
        for (unsigned s = 0; s < segments; ++s)
        {
            const uint32_t at = Endian::LoadBig<uint32_t>(blob.data + 72 + 8 * s + 4);
            EXPECT_EQ(Endian::LoadBig<uint16_t>(blob.data + at), 1) << "key frames of segment " << s;
            EXPECT_EQ(Endian::LoadBig<uint16_t>(blob.data + at + 2), 0) << "streams of segment " << s;
        }
        // Covers the middle of a segment, the boundary at frame 5, the end at 1.2 s and a time
        // past it. With a single key frame there is no pair to blend, so each time must give the
        // same constants.
        for (float time : {0.0f, 0.45f, 0.5f, 1.1f, 1.2f, 5.0f})
        {
            Pose pose(3);
            ASSERT_EQ(World::RefEvalJoints(blob.Anim(), time, pose.View(true)), 0);
            for (int c = 0; c < 3; ++c)
            {
                const Tools::AnimChannelSpec& ch = spec.channels[c];
                const AnimQuat r = ch.rotations.empty() ? AnimQuat{0, 0, 0, 1} : ch.rotations[0];
                EXPECT_TRUE(SameRotation(pose.rotations[c], r, 1e-4f))
                    << "rotation of channel " << c << " at " << time << ", segment length " << perSegment;
                const AnimVec3 t = ch.translations.empty() ? AnimVec3{0, 0, 0} : ch.translations[0];
                for (int i = 0; i < 3; ++i)
                {
                    // Exact equality works because these values are stored without rounding. The
                    // rotations lose precision in 16 bits and get a tolerance.
                    EXPECT_EQ(pose.translations[c].data[i], t[i]) << "translation of channel " << c << " at " << time;
                }
            }
        }
    }
}

TEST(ComboAnimBlob, AToleranceKeepsKeysOnlyWhereTheCurvesNeedThem)
{
    struct Case
    {
        const char* what;
        Tools::ComboAnimSpec spec;
        // When false, only the decoded values are checked, not that the blob shrinks.
        bool fewerKeys; // curves gentle enough for keys to be left out
    };
    Tools::ComboAnimSpec fast = ThreeJointSpec();
    fast.fastRotations = true;
    const Case cases[] = {{"three joints", ThreeJointSpec(), false},
                          {"normalised lerp", fast, false},
                          {"interleaved groups", EveryGroupSpec(30), true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Tools::ComboAnimSpec reduced = c.spec;
        reduced.keyTolerance = 5e-4f;
        const AnimBlob full(Tools::WriteComboAnim(c.spec)), small(Tools::WriteComboAnim(reduced));
        std::string error;
        ASSERT_TRUE(small.Check(&error)) << error;
        // Without a tolerance each of the 31 samples, 0 to 30, stays a key.
        EXPECT_EQ(SegmentKeyFrames(full).size(), 31u);
        if (c.fewerKeys)
        {
            EXPECT_LT(SegmentKeyFrames(small).size(), SegmentKeyFrames(full).size());
            EXPECT_LT(small.size, full.size);
        }
        ExpectDecodesToSamples(c.spec, full, 1e-3f);
        // The reduced blob is held to the original samples. The writer may be off by 5e-4, and the
        // check at 1e-3 leaves the rest for rounding in the compressed values.
        ExpectDecodesToSamples(c.spec, small, 1e-3f);
    }

    // A curve that bends twice needs its two ends and the two bends, no more.
    Tools::ComboAnimSpec bends = Fixtures::AnimSpec(30);
    // Rises to 1 at frame 10, stays level to frame 20, then falls to 0.5 at frame 30. Straight
    // lines between these four keys match the curve. The unsigned f - 20 is evaluated only from
    // frame 20 on, so it does not wrap.
    for (uint32_t f = 0; f <= 30; ++f)
        bends.channels[0].translations.push_back({f < 10 ? 0.1f * f : f < 20 ? 1.0f : 1.0f - 0.05f * (f - 20), 0, 0});
    bends.keyTolerance = 1e-4f;
    const AnimBlob blob(Tools::WriteComboAnim(bends));
    EXPECT_EQ(SegmentKeyFrames(blob), (std::vector<uint16_t>{0, 10, 20, 30}));
    ExpectDecodesToSamples(bends, blob, 5e-4f);
}

TEST(ComboAnimBlob, ScalesAreSkippedWithoutAnOutputAndIndicesPastTheCapacityAreNotWritten)
{
    const AnimBlob blob(Tools::WriteComboAnim(EveryGroupSpec(4)));
    Pose pose(8);
    EXPECT_EQ(World::RefEvalJoints(blob.Anim(), 0.15f, pose.View(false)), 0);
    EXPECT_EQ(pose.scales[4].data[0], 9.0f) << "no scale written";
    // At 0.15 s the position is 1.5 frames, and 10 * 1.5 is 15.
    EXPECT_NEAR(pose.translations[3].data[0], 15.0f, 1e-4f) << "the translations after the scales still decode";

    Pose small(5);
    // The capacity is 5 but the blob has 8 channels. Channels 5, 6 and 7 each lose a rotation, a
    // scale and a translation, identities included, which makes nine entries.
    EXPECT_EQ(World::RefEvalJoints(blob.Anim(), 0.15f, small.View(true)), 3 * 3) << "channels 5 to 7, three groups";
}

TEST(ComboAnimBlob, MorphWeightsBlendTwoFramesBytes)
{
    Tools::ComboAnimSpec spec = Fixtures::AnimSpec(2);
    spec.morphCount = 4;
    // Weight row k drives output morphIndices[k], so the first row goes to output 3 and the second
    // to output 1. Outputs 0 and 2 have no row and must be written as 0, not left at 7.
    spec.morphIndices = {3, 1};
    spec.morphWeights = {{0, 100, 255}, {255, 51, 0}};
    const AnimBlob blob(Tools::WriteComboAnim(spec));
    ASSERT_TRUE(blob.Check());
    struct Case
    {
        float time;
        // Bytes are blended first and then divided by 255. Half way between frames 0 and 1, output
        // 1 gets (255 + 51) / 2 = 153, or 0.6. Times outside the clip hold the first or last
        // frame.
        float expected[4];
    } const cases[] = {
        {0.05f, {0, (255 + 51) / 2 / 255.0f, 0, 50 / 255.0f}},
        {-1.0f, {0, 1.0f, 0, 0}},
        {9.0f, {0, 0, 0, 1.0f}},
    };
    for (const Case& c : cases)
    {
        float weights[4] = {7, 7, 7, 7};
        World::RefEvalMorphWeights(blob.Anim(), c.time, weights, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(weights[i], c.expected[i], 1e-5f) << c.time << " [" << i << "]";
    }
    // One element longer than the capacity passed in, so a write past the limit lands in the array
    // and is noticed. The row for output 3 has to be skipped.
    float short2[3] = {7, 7, 7};
    World::RefEvalMorphWeights(blob.Anim(), 0.0f, short2, 2);
    EXPECT_EQ(short2[2], 7.0f) << "nothing past the capacity";
    EXPECT_NEAR(short2[1], 1.0f, 1e-6f);
}

TEST(ComboAnimBlob, VisibilityBitsFollowTheFrameOfEachChannel)
{
    Tools::ComboAnimSpec spec = Fixtures::AnimSpec(3);
    spec.visParts = {4, 7};
    // One flag for each frame, three for three frames, without the extra end sample that keyed
    // channels have. A flag is not blended: it holds for its whole frame, so 0.15 s reads frame 1,
    // and 9 s reads the last.
    spec.visible = {{true, false, true}, {false, true, true}};
    const AnimBlob blob(Tools::WriteComboAnim(spec));
    ASSERT_TRUE(blob.Check());
    const struct
    {
        float time;
        bool shown[2];
    } cases[] = {{0.05f, {true, false}}, {0.15f, {false, true}}, {-1.0f, {true, false}}, {9.0f, {true, true}}};
    for (const auto& c : cases)
    {
        for (int k = 0; k < 2; ++k)
        {
            uint8_t part = 0;
            EXPECT_EQ(World::RefEvalVisibility(blob.Anim(), c.time, k, &part), c.shown[k]) << c.time << ", " << k;
            EXPECT_EQ(part, spec.visParts[size_t(k)]);
        }
    }
    uint8_t part = 99;
    // Asking past the last channel returns false and leaves the part index as it was.
    EXPECT_FALSE(World::RefEvalVisibility(blob.Anim(), 0.0f, 2, &part)) << "no third channel";
    EXPECT_EQ(part, 99);
}

// Where a joint segment's key frames start: after its header and three
// 16-aligned constant blocks.
size_t KeyFramesAt(const Tools::Bytes& b, size_t segment)
{
    const auto align16 = [](size_t x) { return (x + 15) & ~size_t(15); };
    // The fixed segment header takes 32 bytes. The counts at 6, 14 and 24 give the sizes of the
    // blocks behind it, one of 6-byte entries and two of 12-byte entries. A segment at 80 with one
    // entry in each has its blocks at 112, 128 and 144, and its key frames at 156, as nothing is
    // padded after the last block.
    size_t at = align16(segment + 32);
    at = align16(at + 6 * Endian::LoadBig<uint16_t>(&b[segment + 6]));
    at = align16(at + 12 * Endian::LoadBig<uint16_t>(&b[segment + 14]));
    return at + 12 * Endian::LoadBig<uint16_t>(&b[segment + 24]);
}

TEST(ComboAnimBlob, RootMotionBlendsTheFramesAroundTheTimeAndHoldsTheLast)
{
    // Four frames of 0.1 s: the translation walks along x, the heading crosses
    // the wrap between frames 1 and 2, the rotation turns about y.
    Tools::ComboAnimSpec spec = Fixtures::AnimSpec(4);
    spec.rootTranslation = {{0, 0, 0}, {1, 0, 2}, {2, 0, 4}, {3, 0, 6}, {4, 0, 8}};
    // From 3.1 to -3.1 the short way is about 0.083 radians upwards through pi, not 6.2 downwards.
    spec.rootHeading = {0.0f, 3.1f, -3.1f, -3.0f, -3.0f};
    for (int f = 0; f <= 4; ++f)
        spec.rootRotation.push_back(AxisAngle(0, 1, 0, 0.2f * f));
    spec.visParts = {7};
    spec.visible = {{true, false, true, false}};
    const AnimBlob blob(Tools::WriteComboAnim(spec));
    std::string error;
    ASSERT_TRUE(blob.Check(&error)) << error;
    // Floats in one frame: three for translation, one for heading and four for rotation.
    EXPECT_EQ(World::GetAnPhStride(blob.Anim()), 8u);

    const float kPi = 3.14159265f;
    struct Case
    {
        // The expected z is twice x, so it has no column. At 0.175 s the heading is 3.1 + 0.75 *
        // 0.083, about 3.162: a blended value may exceed pi and is not wrapped back.
        float time, x, heading, angle;
    } const cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.05f, 0.5f, 1.55f, 0.1f},
        {0.15f, 1.5f, kPi, 0.3f},          // half way from 3.1 to -3.1 goes through pi
        {0.175f, 1.75f, 3.1f + 0.75f * (2 * kPi - 6.2f), 0.35f},
        {0.35f, 3.5f, -3.0f, 0.7f},
        {0.4f, 4.0f, -3.0f, 0.8f},
        {9.0f, 4.0f, -3.0f, 0.8f}, // past the end: the last frame
        {-1.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Math::Vector trans(9, 9, 9);
        float heading = 9.0f;
        Math::Quaternion quat(9, 9, 9, 9);
        World::RefEvalAnimationPhysics(blob.Anim(), c.time, &trans, &heading, &quat);
        EXPECT_NEAR(trans.data[0], c.x, 1e-4f) << c.time;
        EXPECT_NEAR(trans.data[2], 2 * c.x, 1e-4f) << c.time;
        EXPECT_NEAR(heading, c.heading, 1e-4f) << c.time;
        EXPECT_TRUE(SameRotation(quat, AxisAngle(0, 1, 0, c.angle), 1e-5f)) << c.time;
    }

    // The blocks behind the root motion are where the offsets say, and read right.
    const World::ComboAnimOffsets at = World::GetOffsets(blob.Anim());
    // The root motion block begins right after the header and the segment table.
    EXPECT_EQ(at.anPhData - blob.data, 72 + 8 * blob.Anim().numJointSegments.get());
    // Four bytes times eight floats times five samples, since four frames have five.
    EXPECT_EQ(at.visPartIndices - at.anPhData, 4 * 8 * 5);
    // The single part index is one byte, padded so that the flags start on a 4-byte boundary.
    EXPECT_EQ(at.visFlags - at.visPartIndices, 4);
    // Skips two frames of eight floats, then the 12 bytes of the translation.
    EXPECT_EQ(Endian::LoadBig<float>(at.anPhData + 4 * 8 * 2 + 12), -3.1f) << "frame 2's heading";
    uint8_t part = 0;
    EXPECT_FALSE(World::RefEvalVisibility(blob.Anim(), 0.15f, 0, &part));
    EXPECT_TRUE(World::RefEvalVisibility(blob.Anim(), 0.25f, 0, &part));
    EXPECT_EQ(part, 7);
}

TEST(ComboAnimBlob, RootMotionWritesOnlyTheChannelsTheBlobHas)
{
    Tools::ComboAnimSpec spec = Fixtures::AnimSpec(2);
    // A heading alone makes a stride of one float, so the other two outputs must keep their 9s.
    spec.rootHeading = {0.0f, 1.0f, 2.0f};
    Tools::Bytes bytes = Tools::WriteComboAnim(spec);
    // A duration longer than the frames (a header that disagrees with itself)
    // holds at the last stored frame.
    Endian::StoreBig<float>(&bytes[0], 1000.0f);
    const AnimBlob blob(bytes);
    ASSERT_TRUE(blob.Check());
    EXPECT_EQ(World::GetAnPhStride(blob.Anim()), 1u);
    Math::Vector trans(9, 9, 9);
    float heading = 9.0f;
    Math::Quaternion quat(9, 9, 9, 9);
    World::RefEvalAnimationPhysics(blob.Anim(), 999.0f, &trans, &heading, &quat);
    EXPECT_EQ(heading, 2.0f);
    EXPECT_EQ(trans.data[0], 9.0f);
    EXPECT_EQ(quat.v.data[3], 9.0f);
    World::RefEvalAnimationPhysics(blob.Anim(), 0.05f, nullptr, nullptr, nullptr); // no outputs: nothing written

    const AnimBlob none(Tools::WriteComboAnim(Fixtures::AnimSpec(2)));
    EXPECT_EQ(World::GetAnPhStride(none.Anim()), 0u);
    World::RefEvalAnimationPhysics(none.Anim(), 0.05f, &trans, &heading, &quat);
    // Without root motion the stride is 0 and nothing is written, so the value from the earlier
    // call remains.
    EXPECT_EQ(heading, 2.0f);

    // Two frames need three headings. A count that does not fit must make the writer throw and
    // produce no blob.
    spec.rootHeading.pop_back();
    EXPECT_THROW(Tools::WriteComboAnim(spec), std::runtime_error);
}

TEST(ComboAnimBlob, RawKeysOfFramesFarApartInterpolateBetweenThem)
{
    // Translations too long for 16 bits are stored raw: three floats and the
    // key's frame as a 32-bit word.
    Tools::ComboAnimSpec spec = Fixtures::AnimSpec(2);
    spec.channels[0].translations = {{100, 0, 0}, {150, 0, 0}, {200, 0, 0}};
    Tools::Bytes bytes = Tools::WriteComboAnim(spec);
    uint8_t first[4];
    Endian::StoreBig<float>(first, 100.0f);
    // Finds the first key by the big-endian bytes of its x value, starting behind the header. The
    // frame word lies 12 bytes on, after the three floats.
    const auto key = std::search(bytes.begin() + 72, bytes.end(), first, first + 4);
    ASSERT_NE(key, bytes.end());
    ASSERT_EQ(Endian::LoadBig<uint32_t>(&*key + 12), 0u) << "the first key's frame";
    // A first key at frame 2^31 and the next at frame 1: the span is -(2^31 - 1)
    // frames, which an int difference overflows.
    Endian::StoreBig<uint32_t>(&*key + 12, 0x80000000u);
    const AnimBlob blob(bytes);
    ASSERT_TRUE(blob.Check());
    Math::Quaternion rotation;
    Math::Vector translation;
    World::RefEvalJoints(blob.Anim(), 0.05f, {&rotation, nullptr, &translation, 1});
    EXPECT_NEAR(translation.x(), 150.0f, 1e-3f) << "as far from the first key as the second is: the second";
}

TEST(ComboAnimBlob, JointSegmentsOutOfOrderAreRefused)
{
    Tools::ComboAnimSpec spec = EveryGroupSpec(6);
    spec.framesPerSegment = 2;
    Tools::Bytes bytes = Tools::WriteComboAnim(spec);
    // Byte 64 holds the segment count. The damage below touches the third table entry, so it has
    // to exist.
    ASSERT_GE(Endian::LoadBig<uint16_t>(&bytes[64]), 3) << "three segments at least";
    // The untouched blob must pass first, so that the later refusal can only come from the changed
    // entry.
    ASSERT_TRUE(AnimBlob(bytes).Check());
    // Each table entry is (frameStart, offset); the third starts before the second.
    const uint32_t second = Endian::LoadBig<uint32_t>(&bytes[72 + 8]);
    Endian::StoreBig<uint32_t>(&bytes[72 + 16], second - 1);
    std::string error;
    EXPECT_FALSE(AnimBlob(bytes).Check(&error));
    // Position 0 means that the report begins with this text, not merely that it contains it.
    EXPECT_EQ(error.find("joint segment 2 starts at frame " + std::to_string(second - 1) +
                         ", before the segment ahead of it"),
              0u)
        << error;
}

TEST(ComboAnimBlob, DamagedBlobsAreRefusedWithAReport)
{
    Tools::ComboAnimSpec spec = EveryGroupSpec(6);
    spec.morphCount = 2;
    spec.morphIndices = {1};
    spec.morphWeights = {{0, 1, 2, 3, 4, 5, 6}};
    const Tools::Bytes good = Tools::WriteComboAnim(spec);
    ASSERT_TRUE(AnimBlob(good).Check());
    const uint32_t segment = Endian::LoadBig<uint32_t>(good.data() + 72 + 4);
    // With one segment the table takes 8 bytes, and as the spec sets neither root motion nor
    // visibility, the morph index byte follows directly. Adding either, or splitting the clip,
    // would move it.
    const size_t morphIndex = 72 + 8;

    struct Case
    {
        const char* what;
        // Works on a fresh copy of the good blob. The header offsets used are 8 for the frame
        // count, 40 for the morph override slot, 52 for the joint count, 64 for the segment count
        // and 70 for the morph channels. Bytes 72 and 76 are the first segment's start frame and
        // offset.
        std::function<void(Tools::Bytes&)> damage;
        // A part of the expected report, which ties each refusal to its own check and not to some
        // other one that happens to fail.
        const char* error;
    } const cases[] = {
        {"cut inside the header", [](Tools::Bytes& b) { b.resize(40); }, "72-byte header"},
        {"no frames", [](Tools::Bytes& b) { Endian::StoreBig<uint32_t>(&b[8], 0); }, "frame count of 0"},
        {"more segments than the blob holds",
         [](Tools::Bytes& b) { Endian::StoreBig<uint16_t>(&b[64], 60000); }, "past the blob's"},
        {"morph block past the end", [](Tools::Bytes& b) { Endian::StoreBig<uint16_t>(&b[70], 60000); },
         "past the blob's"},
        {"a morph naming an output past morphCount", [=](Tools::Bytes& b) { b[morphIndex] = 2; }, "names output 2"},
        {"a stored morph override", [](Tools::Bytes& b) { Endian::StoreBig<uint32_t>(&b[40], 3); },
         "morph override slot holds 3"},
        {"segment offset past the end",
         [](Tools::Bytes& b) { Endian::StoreBig<uint32_t>(&b[76], uint32_t(b.size())); }, "joint segment 0"},
        {"a first segment after frame 0", [](Tools::Bytes& b) { Endian::StoreBig<uint32_t>(&b[72], 0x80000000u); },
         "joint segment 0 starts at frame 2147483648; the first starts at 0"},
        {"segment at an odd byte", [=](Tools::Bytes& b) { Endian::StoreBig<uint32_t>(&b[76], segment + 1); },
         "not on a 2-byte boundary"},
        {"segment without key frames", [=](Tools::Bytes& b) { Endian::StoreBig<uint16_t>(&b[segment], 0); },
         "has no key frame"},
        {"stream count that does not match its groups",
         [=](Tools::Bytes& b) { Endian::StoreBig<uint16_t>(&b[segment + 2], 1); }, "streams but its groups hold"},
        {"keyed streams with one key frame", [=](Tools::Bytes& b) { Endian::StoreBig<uint16_t>(&b[segment], 1); },
         "keyed streams and 1 key frame; at least 2"},
        {"two equal key frames",
         [=](Tools::Bytes& b) {
             const size_t keys = KeyFramesAt(b, segment);
             // Copies key 1 over key 2, turning 0, 1, 2 into 0, 1, 1. Key frames must strictly
             // increase, or an interval would have no length to divide by.
             Endian::StoreBig<uint16_t>(&b[keys + 4], Endian::LoadBig<uint16_t>(&b[keys + 2]));
         },
         "key frame 2 (1) does not follow 1"},
        {"a channel index past the joints",
         [=](Tools::Bytes& b) {
             const size_t keys = KeyFramesAt(b, segment);
             const uint16_t frames = Endian::LoadBig<uint16_t>(&b[segment]);
             const uint16_t streams = Endian::LoadBig<uint16_t>(&b[segment + 2]);
             // Behind the key frames comes one row of 16-bit stream offsets for each interval,
             // frames - 1 rows in all, and then the index list. Indices are one byte wide here.
             // The joints are numbered 0 to 7, so 8 is the first bad value.
             b[keys + 2 * frames + 2 * size_t(frames - 1) * streams] = 8; // the first entry of the index list
         },
         "names joint 8 of 8"},
        {"a joint count below the channels", [](Tools::Bytes& b) { Endian::StoreBig<uint16_t>(&b[52], 7); },
         "names joint 7 of 7"},
        {"channel counts past the end",
         [=](Tools::Bytes& b) { Endian::StoreBig<uint16_t>(&b[segment + 22], 60000); }, "ends past the blob's end"},
        {"a stream offset past the end",
         [=](Tools::Bytes& b) {
             // The first entry of the last interval's row.
             const uint16_t frames = Endian::LoadBig<uint16_t>(&b[segment]);
             const uint16_t streams = Endian::LoadBig<uint16_t>(&b[segment + 2]);
             const size_t at = KeyFramesAt(b, segment) + 2 * frames;
             // There is one interval fewer than there are key frames, so the last row is number
             // frames - 2.
             Endian::StoreBig<uint16_t>(&b[at + 2 * size_t(frames - 2) * streams], 0xFFFF);
         },
         "a key pair of interval"},
    };
    for (const Case& c : cases)
    {
        // Each case starts again from the good bytes, so damage does not add up from one to the
        // next.
        Tools::Bytes bytes = good;
        c.damage(bytes);
        std::string error;
        EXPECT_FALSE(AnimBlob(bytes).Check(&error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

} // namespace
