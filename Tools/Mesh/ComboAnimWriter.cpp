// Combined animation blobs from sampled channels.
#include "Tools/Mesh/ComboAnimWriter.h"

#include "Core/x/xAnimFile.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Schema/World/ComboAnimAsset.h"

#include <algorithm>
#include <cmath>

namespace Tools {

namespace {

using Anim = World::ComboAnimBlobAssetV2;

// Sorts the sampled channels into groups by how they must be stored, then lays them out as one
// blob of header, segment table, shared data and segments. The ComboAnimBuilder constructor does
// the sorting and Write the layout, filling in the header and table entries once the data behind
// them is placed. Within a segment, KeyFrames chooses the frames to store and WriteSegment writes
// constants, key times, step rows, channel indices and key pairs. The group order is the same in
// the counts, the index list and the key pairs, and a change to one must be made in the others.
constexpr float kVector14Limit = 32767.0f / 16384.0f; // the largest 2^-14 value of 16 bits

// A lone sample stands for the whole animation, so the frame is ignored then. The list must not be
// empty; channels without samples are put in the identity groups and do not get here.
template <class T>
const T& SampleAt(const std::vector<T>& samples, uint32_t frame)
{
    return samples.size() == 1 ? samples[0] : samples[frame];
}

// Compares exactly, with no tolerance. An empty list counts as constant, so callers test for empty
// before they read its first sample.
template <class T>
bool Constant(const std::vector<T>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [&](const T& s) { return s == samples[0]; });
}

// Rounds to the nearest step and clamps to 16 bits: at scale 16384, 1.5 becomes 24576, and at
// scale 32768, 1.0 becomes 32767 where it would otherwise wrap to a negative value.
int16_t Quantise(float value, float scale)
{
    return static_cast<int16_t>(std::clamp(std::lround(value * scale), -32768l, 32767l));
}

// The channels of each stored group, by channel index, in stream order.
struct AnimGroups
{
    // A channel's rotation is in exactly one of these lists, and so is its translation. The scale
    // lists stay empty when no channel is scaled.
    std::vector<uint32_t> rotIdent, rotConst, rotInterleave, rotSingle;
    std::vector<uint32_t> scaleIdent, scaleConst, scaleInterleave, scaleSingle, scaleRaw;
    std::vector<uint32_t> tranIdent, tranConst, tranInterleave, tranSingle, tranRaw;
};

// Keyed channels: four at a time where asked, the rest one at a time.
void SplitKeyed(const std::vector<uint32_t>& keyed, bool interleave, std::vector<uint32_t>& groups,
                std::vector<uint32_t>& singles)
{
    // Ten keyed channels give eight grouped and two single ones. Grouped counts are therefore
    // multiples of four, which the later divisions by four and steps of four rely on.
    const size_t grouped = interleave ? keyed.size() / 4 * 4 : 0;
    groups.assign(keyed.begin(), keyed.begin() + grouped);
    singles.assign(keyed.begin() + grouped, keyed.end());
}

// Puts each channel in the cheapest group that can hold it: identity stores no value, constant
// one, keyed 16-bit values and raw full floats.
void ClassifyVectors(const std::vector<std::vector<AnimVec3>>& samples, const AnimVec3& identity, bool interleave,
                     std::vector<uint32_t>& ident, std::vector<uint32_t>& constant, std::vector<uint32_t>& groups,
                     std::vector<uint32_t>& singles, std::vector<uint32_t>& raw)
{
    std::vector<uint32_t> keyed;
    for (uint32_t c = 0; c < samples.size(); ++c)
    {
        const std::vector<AnimVec3>& s = samples[c];
        if (s.empty() || (Constant(s) && s[0] == identity))
            ident.push_back(c);
        else if (Constant(s))
            constant.push_back(c);
        else if (std::all_of(s.begin(), s.end(), [](const AnimVec3& v) {
                     // The limit is about 1.99994. A component of 2.0 would scale to 32768 and be
                     // clamped, so one such sample sends the whole channel to the raw group.
                     return std::fabs(v[0]) <= kVector14Limit && std::fabs(v[1]) <= kVector14Limit &&
                            std::fabs(v[2]) <= kVector14Limit;
                 }))
            keyed.push_back(c);
        else
            raw.push_back(c);
    }
    SplitKeyed(keyed, interleave, groups, singles);
}

// The groups are fixed by the constructor and only read afterwards. The spec is held by reference
// and must outlive the builder.
class ComboAnimBuilder
{
public:
    explicit ComboAnimBuilder(const ComboAnimSpec& spec) : spec_(spec)
    {
        std::vector<std::vector<AnimVec3>> scales, translations;
        std::vector<uint32_t> keyedRotations;
        for (uint32_t c = 0; c < spec.channels.size(); ++c)
        {
            const AnimChannelSpec& ch = spec.channels[c];
            // Checked before the samples are sorted, so later lookups by frame stay within the
            // lists.
            CheckCount(ch.rotations.size(), c, "rotations");
            CheckCount(ch.scales.size(), c, "scales");
            CheckCount(ch.translations.size(), c, "translations");
            const std::vector<AnimQuat>& r = ch.rotations;
            // In a unit quaternion a fourth component of 1 or -1 leaves the others zero, and both
            // signs mean no rotation.
            if (r.empty() || (Constant(r) && std::fabs(r[0][3]) == 1.0f))
                groups_.rotIdent.push_back(c);
            else if (Constant(r))
                groups_.rotConst.push_back(c);
            else
                keyedRotations.push_back(c);
            scales.push_back(ch.scales);
            translations.push_back(ch.translations);
            // One channel with a scale other than 1 turns scales on for the whole animation; the
            // channels without one then go to scaleIdent.
            withScale_ = withScale_ || !(ch.scales.empty() || (Constant(ch.scales) && ch.scales[0] == AnimVec3{1, 1, 1}));
        }
        SplitKeyed(keyedRotations, spec.interleave, groups_.rotInterleave, groups_.rotSingle);
        if (withScale_)
            ClassifyVectors(scales, {1, 1, 1}, spec.interleave, groups_.scaleIdent, groups_.scaleConst,
                            groups_.scaleInterleave, groups_.scaleSingle, groups_.scaleRaw);
        ClassifyVectors(translations, {0, 0, 0}, spec.interleave, groups_.tranIdent, groups_.tranConst,
                        groups_.tranInterleave, groups_.tranSingle, groups_.tranRaw);
        // An 8-bit index reaches 255, so 256 channels still fit. Index relies on this check when
        // it narrows the channel number.
        if (!spec.wideIndices && spec.channels.size() > 256)
            throw std::runtime_error("an animation of " + std::to_string(spec.channels.size()) +
                                     " channels needs 16-bit channel indices");
    }

    // Runs once the groups are known, because the segment length depends on their sizes. Offsets
    // are not known in advance, so the header and table are reserved as zeros and overwritten
    // later.
    Bytes Write()
    {
        // SegmentFrames clamps to a range of 1 to frameCount, which is valid only from one frame
        // up.
        if (spec_.frameCount == 0)
            throw std::runtime_error("an animation has at least one frame");
        const size_t morphs = spec_.morphIndices.size();
        if (spec_.morphWeights.size() != morphs)
            throw std::runtime_error("one weight list per stored morph");
        ByteWriter out;
        out.AppendZeros(sizeof(Anim));
        // The segment boundaries: each segment as long as its offsets allow.
        std::vector<uint32_t> starts;
        // With 100 frames and 40 to a segment the starts are 0, 40 and 80.
        for (uint32_t start = 0; start < spec_.frameCount; start += SegmentFrames())
            starts.push_back(start);
        const size_t tables = out.AppendZeros(8 * starts.size());
        for (size_t j = 0; j < morphs; ++j)
        {
            if (spec_.morphIndices[j] >= spec_.morphCount)
                throw std::runtime_error("morph " + std::to_string(j) + " names output " +
                                         std::to_string(spec_.morphIndices[j]) + " of " +
                                         std::to_string(spec_.morphCount));
            if (spec_.morphWeights[j].size() != spec_.frameCount + 1)
                throw std::runtime_error("morph " + std::to_string(j) + " needs one weight per frame and one more");
        }
        WriteRootMotion(out);
        WriteVisibility(out);
        out.Append(spec_.morphIndices.data(), morphs);
        // Rows run by frame and hold one weight for each stored morph. The extra row at frameCount
        // gives the last frame an end value to blend towards.
        for (uint32_t f = 0; f <= spec_.frameCount; ++f)
        {
            for (size_t j = 0; j < morphs; ++j)
                out.Append(&spec_.morphWeights[j][f], 1);
        }
        for (size_t s = 0; s < starts.size(); ++s)
        {
            // Must come before the offset is taken, so that the table points at the aligned start
            // and not at the padding.
            out.Align(16);
            World::ComboAnimSegmentTable entry;
            entry.frameStart.set(starts[s]);
            entry.offset.set(static_cast<uint32_t>(out.Size()));
            out.Put(tables + 8 * s, entry);
            // The end is the next segment's first frame, so neighbours share that frame: 0 to 40,
            // then 40 to 80. Each segment can then be interpolated without its neighbour.
            const uint32_t end = s + 1 < starts.size() ? starts[s + 1] : spec_.frameCount;
            WriteSegment(out, starts[s], end);
        }
        Anim header{};
        // 60 frames at 30 frames per second last 2 seconds.
        header.duration.set(static_cast<float>(spec_.frameCount) / spec_.framesPerSecond);
        header.timeToFrames.set(spec_.framesPerSecond);
        header.frameDuration.set(spec_.frameCount);
        header.texMergeStartTime.set(spec_.texMergeStartTime);
        header.texMergeEndTime.set(spec_.texMergeEndTime);
        header.destBlendTexture.set(spec_.destBlendTexture);
        header.destSpecularBlendTexture.set(spec_.destSpecularBlendTexture);
        header.jointCount.set(static_cast<uint16_t>(spec_.channels.size()));
        header.visCount.set(static_cast<uint16_t>(spec_.visParts.size()));
        header.morphCount.set(spec_.morphCount);
        header.flags.set(static_cast<uint16_t>((withScale_ ? Anim::FLAG_SCALE : 0) |
                                               (spec_.wideIndices ? Anim::FLAG_WIDE_INDICES : 0) |
                                               (spec_.fastRotations ? Anim::FLAG_FAST_ROTATIONS : 0) |
                                               (spec_.morphOverride ? Anim::FLAG_MORPH_OVERRIDE : 0) |
                                               (spec_.rootTranslation.empty() ? 0 : Anim::FLAG_ROOT_TRANSLATION) |
                                               (spec_.rootHeading.empty() ? 0 : Anim::FLAG_ROOT_HEADING) |
                                               (spec_.rootRotation.empty() ? 0 : Anim::FLAG_ROOT_ROTATION)));
        header.numJointSegments.set(static_cast<uint16_t>(starts.size()));
        header.numMorphs.set(static_cast<uint16_t>(morphs));
        out.Put(0, header);
        if (spec_.morphOnly)
        {
            // A morph-only file's blob is told by its first four bytes.
            be<uint32_t> tag;
            tag.set(kAnimMorphOnlyTag);
            // Has to follow the header's Put, which would overwrite the tag.
            out.Put(0, tag);
        }
        out.Align(16);
        // A member of a local object is not moved implicitly on return; without the move the whole
        // blob would be copied.
        return std::move(out.bytes);
    }

private:
    // Frames 0 to frameCount, each the channels given in the order translation,
    // heading, rotation, as floats.
    void WriteRootMotion(ByteWriter& out) const
    {
        // Widened before the addition, so the largest frameCount does not wrap to 0.
        const size_t frames = size_t{spec_.frameCount} + 1;
        const struct
        {
            size_t samples;
            const char* what;
        } channels[] = {{spec_.rootTranslation.size(), "translation"},
                        {spec_.rootHeading.size(), "heading"},
                        {spec_.rootRotation.size(), "rotation"}};
        // The lengths are tested before any float is written, because the loop below indexes each
        // non-empty list up to frameCount.
        for (const auto& c : channels)
        {
            if (c.samples != 0 && c.samples != frames)
                throw std::runtime_error(std::string("the root-motion ") + c.what + " needs one sample per frame 0 to " +
                                         std::to_string(spec_.frameCount));
        }
        for (size_t f = 0; f < frames; ++f)
        {
            if (!spec_.rootTranslation.empty())
                for (float v : spec_.rootTranslation[f])
                    F32(out, v);
            if (!spec_.rootHeading.empty())
                F32(out, spec_.rootHeading[f]);
            if (!spec_.rootRotation.empty())
                for (float v : spec_.rootRotation[f])
                    F32(out, v);
        }
    }

    // The part index of each channel (u32), then one bit per channel and frame:
    // bit f x channels + k from bit 0 of the first word upwards.
    void WriteVisibility(ByteWriter& out) const
    {
        const size_t channels = spec_.visParts.size();
        if (spec_.visible.size() != channels)
            throw std::runtime_error("one list of visibility bits per visibility channel");
        for (size_t k = 0; k < channels; ++k)
        {
            // Visibility is held for a whole frame and not blended, so it has no sample at
            // frameCount, unlike the other channels.
            if (spec_.visible[k].size() != spec_.frameCount)
                throw std::runtime_error("visibility channel " + std::to_string(k) + " needs one bit per frame 0 to " +
                                         std::to_string(spec_.frameCount - 1));
            be<uint32_t> part;
            part.set(spec_.visParts[k]);
            out.Append(&part, sizeof(part));
        }
        // Rounded up to whole words: 3 channels over 20 frames are 60 bits and take 2 words. No
        // channels give no words.
        std::vector<uint32_t> words((channels * spec_.frameCount + 31) / 32);
        for (uint32_t f = 0; f < spec_.frameCount; ++f)
        {
            for (size_t k = 0; k < channels; ++k)
            {
                // With 3 channels, channel 0 in frame 11 is bit 33, that is bit 1 of word 1.
                const size_t bit = f * channels + k;
                if (spec_.visible[k][f])
                    words[bit / 32] |= 1u << (bit % 32);
            }
        }
        for (uint32_t w : words)
        {
            be<uint32_t> word;
            word.set(w);
            out.Append(&word, sizeof(word));
        }
    }

    // No samples mean identity and one sample is held throughout. Otherwise 30 frames need 31
    // samples, since interpolation in the last frame needs its end.
    void CheckCount(size_t count, uint32_t channel, const char* what) const
    {
        if (count > 1 && count != spec_.frameCount + 1)
            throw std::runtime_error("channel " + std::to_string(channel) + " has " + std::to_string(count) + " " +
                                     what + "; give one, or one per frame 0 to " + std::to_string(spec_.frameCount));
    }

    // Keyed streams of a segment: one for each interleaved group of four, one for
    // each single and raw channel.
    uint16_t Streams() const
    {
        // Eight grouped and two single rotations make 8 / 4 + 2 = 4 streams. The result has to
        // equal the number of pair calls WriteSegment makes in an interval, since it sizes the
        // step rows.
        const AnimGroups& g = groups_;
        return static_cast<uint16_t>((g.rotInterleave.size() + g.scaleInterleave.size() + g.tranInterleave.size()) /
                                         4 +
                                     g.rotSingle.size() + g.scaleSingle.size() + g.scaleRaw.size() +
                                     g.tranSingle.size() + g.tranRaw.size());
    }

    // Each channel is listed once for rotation, once for translation and, with scales on, once for
    // scale: 50 channels give 100 or 150 entries.
    size_t IndexEntries() const
    {
        const AnimGroups& g = groups_;
        return g.rotIdent.size() + g.rotConst.size() + g.rotInterleave.size() + g.rotSingle.size() +
               g.scaleIdent.size() + g.scaleConst.size() + g.scaleInterleave.size() + g.scaleSingle.size() +
               g.scaleRaw.size() + g.tranIdent.size() + g.tranConst.size() + g.tranInterleave.size() +
               g.tranSingle.size() + g.tranRaw.size();
    }

    // Bytes of the key pairs of one interval.
    size_t IntervalBytes() const
    {
        const AnimGroups& g = groups_;
        // Sizes of two keys. A group of four takes 2 * (12 * 2 + 2) = 52 bytes, a single channel 2
        // * (3 * 2 + 2) = 16 and a raw one 2 * (3 * 4 + 4) = 32. A change to a key's layout in
        // WriteSegment has to be made here too.
        return 52 * (g.rotInterleave.size() + g.scaleInterleave.size() + g.tranInterleave.size()) / 4 +
               16 * (g.rotSingle.size() + g.scaleSingle.size() + g.tranSingle.size()) +
               32 * (g.scaleRaw.size() + g.tranRaw.size());
    }

    // Frames of one segment: the first stream offset of its last interval, in
    // u16 from the index list, must fit 16 bits.
    uint32_t SegmentFrames() const
    {
        // A length given in the spec is taken as it is; WriteSegment then throws if the key data
        // lies too far away.
        if (spec_.framesPerSegment)
            return spec_.framesPerSegment;
        // The extra byte allows for the padding that brings an odd index list to an even length.
        const size_t indexBytes = IndexEntries() * (spec_.wideIndices ? 2 : 1) + 1;
        // At least 1, because a pose with nothing keyed has no interval bytes and would divide by
        // zero.
        const size_t perInterval = std::max<size_t>(IntervalBytes(), 1);
        const size_t room = 2 * 65535 - indexBytes;
        // One is added because the last interval need only start within reach. For 50 channels
        // with single keyed rotations, constant translations and no scales, the index takes 101
        // bytes and an interval 800: 130969 / 800 + 1 = 164 frames. This assumes a key on every
        // frame; fewer keys only shorten the data.
        return static_cast<uint32_t>(std::clamp<size_t>(room / perInterval + 1, 1, spec_.frameCount));
    }

    void Index(ByteWriter& out, uint32_t channel) const
    {
        if (spec_.wideIndices)
        {
            be<uint16_t> v;
            v.set(static_cast<uint16_t>(channel));
            out.Append(v);
        }
        else
        {
            const uint8_t v = static_cast<uint8_t>(channel);
            out.Append(v);
        }
    }

    static void U16(ByteWriter& out, uint16_t value)
    {
        be<uint16_t> v;
        v.set(value);
        out.Append(v);
    }
    static void S16(ByteWriter& out, int16_t value) { U16(out, static_cast<uint16_t>(value)); }
    static void F32(ByteWriter& out, float value)
    {
        be<float> v;
        v.set(value);
        out.Append(v);
    }

    const AnimQuat& Rotation(uint32_t channel, uint32_t frame) const
    {
        return SampleAt(spec_.channels[channel].rotations, frame);
    }
    const AnimVec3& Vector(uint32_t channel, uint32_t frame, bool scale) const
    {
        const AnimChannelSpec& ch = spec_.channels[channel];
        return SampleAt(scale ? ch.scales : ch.translations, frame);
    }

    // Whether every keyed channel's samples between frames a and b lie within
    // the tolerance of what the reader interpolates between the two keys.
    bool KeysSpan(uint32_t a, uint32_t b) const
    {
        // Tests the samples as given, before they are rounded to 16 bits. Neighbouring frames have
        // nothing between them and pass.
        const AnimGroups& g = groups_;
        const float tol = spec_.keyTolerance;
        for (uint32_t f = a + 1; f < b; ++f)
        {
            // The place of f between the keys: frame 11 between 10 and 14 gives 0.25.
            const float u = static_cast<float>(f - a) / static_cast<float>(b - a);
            for (const std::vector<uint32_t>* list : {&g.rotInterleave, &g.rotSingle})
            {
                for (uint32_t c : *list)
                {
                    float q[4];
                    // Uses the reader's own interpolation with the same fastRotations setting, so
                    // the error measured is the one that playback would show.
                    World::RefQuat_Lerp(q, Rotation(c, a).data(), Rotation(c, b).data(), u, spec_.fastRotations);
                    const AnimQuat& want = Rotation(c, f);
                    // A quaternion and its negative are the same rotation. A negative dot product
                    // means the two have opposite signs, and q is flipped before the comparison.
                    const float d = q[0] * want[0] + q[1] * want[1] + q[2] * want[2] + q[3] * want[3];
                    for (int i = 0; i < 4; ++i)
                    {
                        if (std::fabs(q[i] * (d < 0.0f ? -1.0f : 1.0f) - want[i]) > tol)
                            return false;
                    }
                }
            }
            const struct
            {
                bool scale;
                const std::vector<uint32_t>* list;
            } vectors[] = {{true, &g.scaleInterleave}, {true, &g.scaleSingle}, {true, &g.scaleRaw},
                           {false, &g.tranInterleave}, {false, &g.tranSingle}, {false, &g.tranRaw}};
            for (const auto& group : vectors)
            {
                for (uint32_t c : *group.list)
                {
                    const AnimVec3 &va = Vector(c, a, group.scale), &vb = Vector(c, b, group.scale),
                                   &want = Vector(c, f, group.scale);
                    for (int i = 0; i < 3; ++i)
                    {
                        // The tolerance applies to each component by itself, not to the length of
                        // the difference.
                        if (std::fabs(va[i] + (vb[i] - va[i]) * u - want[i]) > tol)
                            return false;
                    }
                }
            }
        }
        return true;
    }

    // The key frames of a segment from frame start to end: its first frame alone
    // when nothing is keyed (a constant pose has no interval); every frame
    // without a tolerance; else each key as far past the previous one as the
    // curves allow.
    std::vector<uint32_t> KeyFrames(uint32_t start, uint32_t end) const
    {
        std::vector<uint32_t> keys{start};
        // WriteSegment counts on at least one key, and with a single key it writes no rows and no
        // pairs.
        if (Streams() == 0)
            return keys;
        // next is at least one past the last key and at most end, so the loop advances and the
        // last key falls exactly on end.
        while (keys.back() < end)
        {
            uint32_t next = keys.back() + 1;
            if (spec_.keyTolerance > 0.0f)
            {
                // Stops at the first span that fails: if keys 0 and 5 fit but 0 and 6 do not, the
                // next key is 5, without a look at longer spans.
                while (next < end && KeysSpan(keys.back(), next + 1))
                    ++next;
            }
            keys.push_back(next);
        }
        return keys;
    }

    void WriteSegment(ByteWriter& out, uint32_t start, uint32_t end) const
    {
        const AnimGroups& g = groups_;
        const std::vector<uint32_t> keyFrames = KeyFrames(start, end);
        const uint32_t keys = static_cast<uint32_t>(keyFrames.size());
        // The number of keys, the streams, then the fourteen groups in AnimGroups order.
        // Interleaved groups are counted in fours, the others in channels.
        const uint16_t counts[16] = {
            static_cast<uint16_t>(keys),
            Streams(),
            uint16_t(g.rotIdent.size()),   uint16_t(g.rotConst.size()),        uint16_t(g.rotInterleave.size() / 4),
            uint16_t(g.rotSingle.size()),  uint16_t(g.scaleIdent.size()),      uint16_t(g.scaleConst.size()),
            uint16_t(g.scaleInterleave.size() / 4), uint16_t(g.scaleSingle.size()), uint16_t(g.scaleRaw.size()),
            uint16_t(g.tranIdent.size()),  uint16_t(g.tranConst.size()),       uint16_t(g.tranInterleave.size() / 4),
            uint16_t(g.tranSingle.size()), uint16_t(g.tranRaw.size())};
        for (uint16_t c : counts)
            U16(out, c);
        out.Align(16);
        // Frame 0 serves for the constants because their samples are equal throughout.
        for (uint32_t c : g.rotConst)
            for (int16_t v : CompressRotation(Rotation(c, 0)))
                S16(out, v);
        out.Align(16);
        // Constant scales and translations are kept as full floats, so the 2^-14 limit does not
        // apply to them.
        for (uint32_t c : g.scaleConst)
            for (float v : Vector(c, 0, true))
                F32(out, v);
        out.Align(16);
        for (uint32_t c : g.tranConst)
            for (float v : Vector(c, 0, false))
                F32(out, v);
        // Times count from the segment's start, which keeps them small enough for 16 bits: key 47
        // of a segment from 40 is stored as 7.
        for (uint32_t frame : keyFrames)
            U16(out, static_cast<uint16_t>(frame - start));
        const uint16_t streams = counts[1];
        // One u16 for each stream of each interval, filled in by pair below. There is at least one
        // key, so keys - 1 cannot wrap.
        const size_t rows = out.AppendZeros(2ull * (keys - 1) * streams);
        const size_t indexList = out.Size();
        // The list has no separators; the counts above tell where a group ends, so both must keep
        // the same order.
        for (const std::vector<uint32_t>* list :
             {&g.rotIdent, &g.rotConst, &g.rotInterleave, &g.rotSingle, &g.scaleIdent, &g.scaleConst,
              &g.scaleInterleave, &g.scaleSingle, &g.scaleRaw, &g.tranIdent, &g.tranConst, &g.tranInterleave,
              &g.tranSingle, &g.tranRaw})
            for (uint32_t c : *list)
                Index(out, c);
        // 8-bit indices can leave an odd length, and the steps below count in units of two bytes.
        out.Align(2);
        // The key pairs, interval by interval; each row entry steps from the
        // previous stream's pair (the first from the index list) in u16 units.
        for (uint32_t interval = 0; interval + 1 < keys; ++interval)
        {
            // Each interval starts again from the index list, so it can be found without walking
            // the earlier ones. Its first step therefore grows with the interval, which is what
            // SegmentFrames limits.
            size_t previous = indexList;
            uint16_t stream = 0;
            // Records where a stream's pair begins, then writes its two keys. Each call takes the
            // next column of the row, so the calls must follow the group order.
            auto pair = [&](auto&& writeKey) {
                const size_t here = out.Size();
                // The pair after a single channel's 16 bytes is 8 units on, and the one after a
                // group of four's 52 bytes is 26.
                const size_t step = (here - previous) / 2;
                if (step > 0xFFFF)
                    throw std::runtime_error("a segment's key data is too far from its index list");
                be<uint16_t> v;
                v.set(static_cast<uint16_t>(step));
                out.Put(rows + 2 * (size_t(interval) * streams + stream++), v);
                previous = here;
                writeKey(keyFrames[interval], keyFrames[interval] - start);
                // Both ends are written for each interval, so an inner key is stored twice, as the
                // end of one pair and the start of the next. A reader then needs just one pair per
                // stream.
                writeKey(keyFrames[interval + 1], keyFrames[interval + 1] - start);
            };
            for (size_t i = 0; i < g.rotInterleave.size(); i += 4)
                pair([&](uint32_t frame, uint32_t relative) {
                    std::array<int16_t, 3> c[4];
                    for (int q = 0; q < 4; ++q)
                        c[q] = CompressRotation(Rotation(g.rotInterleave[i + q], frame));
                    // Values are stored across the group: the first value of all four rotations,
                    // then the second, then the third.
                    for (int k = 0; k < 3; ++k)
                        for (int q = 0; q < 4; ++q)
                            S16(out, c[q][k]);
                    U16(out, static_cast<uint16_t>(relative));
                });
            for (uint32_t c : g.rotSingle)
                pair([&](uint32_t frame, uint32_t relative) {
                    for (int16_t v : CompressRotation(Rotation(c, frame)))
                        S16(out, v);
                    U16(out, static_cast<uint16_t>(relative));
                });
            // Scales go before translations, as in the counts and the index list.
            for (bool scale : {true, false})
            {
                const auto& inter = scale ? g.scaleInterleave : g.tranInterleave;
                const auto& single = scale ? g.scaleSingle : g.tranSingle;
                const auto& raw = scale ? g.scaleRaw : g.tranRaw;
                for (size_t i = 0; i < inter.size(); i += 4)
                    pair([&](uint32_t frame, uint32_t relative) {
                        // Unlike the rotations, each vector of the group is stored whole, one
                        // after the other.
                        for (int v = 0; v < 4; ++v)
                            for (float x : Vector(inter[i + v], frame, scale))
                                S16(out, Quantise(x, 16384.0f));
                        U16(out, static_cast<uint16_t>(relative));
                    });
                for (uint32_t c : single)
                    pair([&](uint32_t frame, uint32_t relative) {
                        for (float x : Vector(c, frame, scale))
                            S16(out, Quantise(x, 16384.0f));
                        U16(out, static_cast<uint16_t>(relative));
                    });
                for (uint32_t c : raw)
                    pair([&](uint32_t frame, uint32_t relative) {
                        for (float x : Vector(c, frame, scale))
                            F32(out, x);
                        // A raw key's time takes 32 bits, which makes the key 16 bytes, as
                        // IntervalBytes assumes.
                        be<uint32_t> f;
                        f.set(relative);
                        out.Append(f);
                    });
            }
        }
    }

    const ComboAnimSpec& spec_;
    AnimGroups groups_;
    bool withScale_ = false;
};

} // namespace

// Stores three components and leaves the largest to be computed from unit length. For (0, 0, -0.6,
// -0.8) the fourth is largest, so the signs flip and the result is 0, 0, 19660. For (0.8, 0, 0,
// 0.6) the first is dropped and the two marker bits are set: 1, 1, 19660.
std::array<int16_t, 3> CompressRotation(const AnimQuat& q)
{
    // The component of largest size is the one computed on reading; the sign of
    // the whole rotation is chosen to make it positive.
    int big = 0;
    for (int i = 1; i < 4; ++i)
    {
        // On a tie the lower index stays, so equal components give the same choice each time.
        if (std::fabs(q[i]) > std::fabs(q[big]))
            big = i;
    }
    const float sign = q[big] < 0.0f ? -1.0f : 1.0f;
    const float x = q[0] * sign, y = q[1] * sign, z = q[2] * sign, w = q[3] * sign;
    // The stored order and the bits 0 of the first two values that place the
    // computed component (RefQuat3_Decompress).
    float c[3];
    int bit0 = 0, bit1 = 0;
    // The marker bits are 0 0 for the fourth component, 1 0 for the second, 0 1 for the third and
    // 1 1 for the first. The stored order differs from case to case and has to match the reader.
    switch (big)
    {
    case 3: c[0] = x, c[1] = y, c[2] = z; break;
    case 1: c[0] = x, c[1] = w, c[2] = z, bit0 = 1; break;
    case 2: c[0] = y, c[1] = x, c[2] = w, bit1 = 1; break;
    default: c[0] = y, c[1] = z, c[2] = w, bit0 = bit1 = 1; break;
    }
    std::array<int16_t, 3> out;
    for (int i = 0; i < 3; ++i)
        out[i] = Quantise(c[i], 32768.0f);
    // Bit 0 is given up for the marker, which shifts the value by at most one step of 1/32768.
    out[0] = static_cast<int16_t>((out[0] & ~1) | bit0);
    out[1] = static_cast<int16_t>((out[1] & ~1) | bit1);
    out[2] = static_cast<int16_t>(out[2] & ~1); // the computed component is positive
    return out;
}

Bytes WriteComboAnim(const ComboAnimSpec& spec)
{
    // The builder lives only for this call, so its reference to the spec stays valid.
    return ComboAnimBuilder(spec).Write();
}

} // namespace Tools
