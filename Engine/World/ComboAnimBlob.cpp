// Combined animation blobs: the check, the frame position and the decoders of
// joint channels, morph weights, part visibility and root motion.
#include "Engine/World/ComboAnimBlob.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace World {

namespace {

using Blob = ComboAnimBlobAssetV2;

// The counts of a joint segment's header, in stream order.
struct ComboSegmentCounts
{
    // Host-order copies of the header's fields. The groups are stored as rotations, scales,
    // translations, and the readers below depend on that order.
    unsigned frameUnique, numStreams;
    unsigned rotIdent, rotConst, rotInterleave, rotSingle;
    unsigned scaleIdent, scaleConst, scaleInterleave, scaleSingle, scaleRaw;
    unsigned tranIdent, tranConst, tranInterleave, tranSingle, tranRaw;

    explicit ComboSegmentCounts(const ComboAnimSegmentHeader& h)
        : frameUnique(h.frameUnique.get()), numStreams(h.numStreams.get()), rotIdent(h.rotIdent.get()),
          rotConst(h.rotConst.get()), rotInterleave(h.rotInterleave.get()), rotSingle(h.rotSingle.get()),
          scaleIdent(h.scaleIdent.get()), scaleConst(h.scaleConst.get()), scaleInterleave(h.scaleInterleave.get()),
          scaleSingle(h.scaleSingle.get()), scaleRaw(h.scaleRaw.get()), tranIdent(h.tranIdent.get()),
          tranConst(h.tranConst.get()), tranInterleave(h.tranInterleave.get()), tranSingle(h.tranSingle.get()),
          tranRaw(h.tranRaw.get())
    {
    }

    unsigned KeyedStreams() const
    {
        // An interleaved group counts as one stream although it drives four channels. This sum has
        // to equal numStreams, which sets the width of a row.
        return rotInterleave + rotSingle + scaleInterleave + scaleSingle + scaleRaw + tranInterleave + tranSingle +
               tranRaw;
    }
    // Entries of the channel index list: one per channel, four per interleaved group.
    uint64_t IndexEntries() const
    {
        // Summed in 64 bits so that large counts cannot wrap and make the segment look shorter
        // than it is. Two interleaved rotation groups and one single one give 4 * 2 + 1 = 9
        // entries.
        return uint64_t{rotIdent} + rotConst + 4ull * rotInterleave + rotSingle + scaleIdent + scaleConst +
               4ull * scaleInterleave + scaleSingle + scaleRaw + tranIdent + tranConst + 4ull * tranInterleave +
               tranSingle + tranRaw;
    }
};

// Bytes of one key pair of each kind of stream.
constexpr uint64_t kInterleavedPair = 52; // two keys of 12 s16 and a u16 frame
constexpr uint64_t kSinglePair = 16;      // two keys of 3 s16 and a u16 frame
constexpr uint64_t kRawPair = 32;         // two keys of 3 f32 and a u32 frame

// Rounds up to a multiple of 16: 33 becomes 48, and 32 stays 32.
uint64_t Align16(uint64_t at)
{
    return (at + 15) & ~uint64_t(15);
}

// Where the parts of a joint segment lie, in bytes from the blob's start.
struct ComboSegmentLayout
{
    uint64_t constRot, constScale, constTran, keyFrames, rows, indexList, indexEnd;

    // Each part starts where the one before it ends, so the offsets never fall and indexEnd bounds
    // them all. The three constant blocks are aligned to 16 bytes counted from the blob's start;
    // the key frames, rows and index list follow without padding.
    ComboSegmentLayout(uint64_t start, const ComboSegmentCounts& c, bool wide)
    {
        constRot = Align16(start + sizeof(ComboAnimSegmentHeader));
        constScale = Align16(constRot + 6ull * c.rotConst);
        constTran = Align16(constScale + 12ull * c.scaleConst);
        keyFrames = constTran + 12ull * c.tranConst;
        rows = keyFrames + 2ull * c.frameUnique;
        // One row per key interval, with a u16 per stream: 3 key frames and 5 streams give 2 rows
        // of 10 bytes. The test for zero keeps the unsigned subtraction from wrapping.
        indexList = rows + 2ull * (c.frameUnique ? c.frameUnique - 1 : 0) * c.numStreams;
        indexEnd = indexList + c.IndexEntries() * (wide ? 2 : 1);
    }
};

// Where the blocks after the segment tables lie.
struct ComboBlocksLayout
{
    uint64_t tables, rootMotion, visIndices, visBits, morphIndices, morphWeights, end;

    explicit ComboBlocksLayout(const Blob& anim)
    {
        // Root motion and morph weights store a sample at both ends of the animation: a duration
        // of 30 frames has 31 samples. This is what lets the evaluators read the sample after the
        // last frame.
        const uint64_t frames = uint64_t{anim.frameDuration.get()} + 1;
        const uint64_t vis = anim.visCount.get();
        tables = sizeof(Blob);
        rootMotion = tables + 8ull * (uint64_t{anim.numJointSegments.get()} + anim.numLocatorSegments.get() +
                                      anim.numUserSegments.get());
        visIndices = rootMotion + 4ull * GetAnPhStride(anim) * frames;
        visBits = visIndices + 4 * vis;
        // Visibility has one bit per channel and frame, without the extra end sample, rounded up
        // to whole 32-bit words: 3 channels over 50 frames are 150 bits, so 5 words or 20 bytes.
        morphIndices = visBits + 4 * ((vis * anim.frameDuration.get() + 31) / 32);
        morphWeights = morphIndices + anim.numMorphs.get();
        end = morphWeights + frames * anim.numMorphs.get();
    }
};

const uint8_t* Bytes(const Blob& anim)
{
    return reinterpret_cast<const uint8_t*>(&anim);
}

const ComboAnimSegmentTable* JointSegments(const Blob& anim)
{
    // The joint segments' entries come first among the segment tables, directly behind the header,
    // so they can be indexed from here without the other counts.
    return reinterpret_cast<const ComboAnimSegmentTable*>(Bytes(anim) + sizeof(Blob));
}

uint16_t LoadU16(const uint8_t* p)
{
    return Endian::LoadBig<uint16_t>(p);
}

// Returns false so that a failed test can report and leave in one statement. A null error drops
// the text.
bool ComboFail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// The pair bytes of each keyed stream, in stream order.
template <class F>
void ForEachStreamPair(const ComboSegmentCounts& c, F&& f)
{
    // This order has to match the order in which RefEvalJoints calls NextStream, or the check
    // would test a stream against another kind's size.
    const struct
    {
        unsigned count;
        uint64_t bytes;
    } kinds[] = {{c.rotInterleave, kInterleavedPair},   {c.rotSingle, kSinglePair},
                 {c.scaleInterleave, kInterleavedPair}, {c.scaleSingle, kSinglePair},
                 {c.scaleRaw, kRawPair},                {c.tranInterleave, kInterleavedPair},
                 {c.tranSingle, kSinglePair},           {c.tranRaw, kRawPair}};
    for (const auto& kind : kinds)
    {
        for (unsigned i = 0; i < kind.count; ++i)
            f(kind.bytes);
    }
}

// The tests build on each other: the header must lie inside the blob before its counts are read,
// and the layout made from those counts must fit before key frames, indices and rows are read.
bool CheckJointSegment(const Blob& anim, size_t size, unsigned index, std::string* error)
{
    const std::string where = "joint segment " + std::to_string(index);
    const uint64_t start = JointSegments(anim)[index].offset.get();
    // Written as a subtraction after start > size has been ruled out, so neither side can wrap.
    if (start > size || size - start < sizeof(ComboAnimSegmentHeader))
        return ComboFail(error, where + " at byte " + std::to_string(start) + " is past the blob's end");
    // Its header is read as 16-bit fields in place.
    if (start % alignof(ComboAnimSegmentHeader) != 0)
        return ComboFail(error, where + " at byte " + std::to_string(start) + " is not on a 2-byte boundary");
    const ComboSegmentCounts c(*reinterpret_cast<const ComboAnimSegmentHeader*>(Bytes(anim) + start));
    // A segment holds at least its first key frame; one whose streams are keyed
    // spans at least one key interval, its first key frame and a later one. A
    // segment without streams (a constant pose) needs no interval.
    if (c.frameUnique < 1)
        return ComboFail(error, where + " has no key frame");
    if (c.numStreams > 0 && c.frameUnique < 2)
        return ComboFail(error, where + " has " + std::to_string(c.numStreams) + " keyed streams and " +
                                    std::to_string(c.frameUnique) + " key frame; at least 2");
    // The evaluator steps through a row by the groups but finds the row by numStreams; if the two
    // differed, it would read offsets belonging to another interval.
    if (c.numStreams != c.KeyedStreams())
        return ComboFail(error, where + " counts " + std::to_string(c.numStreams) + " streams but its groups hold " +
                                    std::to_string(c.KeyedStreams()));
    const bool wide = anim.flags.get() & Blob::FLAG_WIDE_INDICES;
    const ComboSegmentLayout layout(start, c, wide);
    // The offsets in the layout only rise, so this one comparison covers the constants, key
    // frames, rows and index list. The key pairs are not part of the layout and are tested per
    // interval below.
    if (layout.indexEnd > size)
        return ComboFail(error, where + " ends past the blob's end");
    // Key frames rise strictly: an interval of no length has no fraction.
    const uint8_t* keyFrames = Bytes(anim) + layout.keyFrames;
    for (unsigned k = 0; k + 1 < c.frameUnique; ++k)
    {
        if (LoadU16(keyFrames + 2 * (k + 1)) <= LoadU16(keyFrames + 2 * k))
            return ComboFail(error, where + ": key frame " + std::to_string(k + 1) + " (" +
                                        std::to_string(LoadU16(keyFrames + 2 * (k + 1))) + ") does not follow " +
                                        std::to_string(LoadU16(keyFrames + 2 * k)));
    }
    // Every channel index names one of the blob's joints.
    const unsigned joints = anim.jointCount.get();
    for (uint64_t at = layout.indexList; at < layout.indexEnd; at += wide ? 2 : 1)
    {
        const unsigned joint = wide ? LoadU16(Bytes(anim) + at) : Bytes(anim)[at];
        if (joint >= joints)
            return ComboFail(error, where + " names joint " + std::to_string(joint) + " of " +
                                        std::to_string(joints));
    }
    // Every stream's key pair of every interval.
    for (unsigned interval = 0; interval + 1 < c.frameUnique; ++interval)
    {
        // A row holds, for each stream, the distance from the previous stream's pair in 2-byte
        // words; the first counts from the start of the index list. Values 10, 26 and 8 put the
        // pairs at bytes 20, 72 and 88 from there.
        const uint8_t* row = Bytes(anim) + layout.rows + 2ull * interval * c.numStreams;
        uint64_t words = 0;
        unsigned stream = 0;
        bool inside = true;
        ForEachStreamPair(c, [&](uint64_t pairBytes) {
            words += LoadU16(row + 2 * stream);
            const uint64_t at = layout.indexList + 2 * words;
            // The result is gathered over the whole row because the callback cannot leave the
            // loop. Subtracting after at <= size keeps the comparison from wrapping.
            inside = inside && at <= size && size - at >= pairBytes;
            ++stream;
        });
        if (!inside)
            return ComboFail(error, where + ": a key pair of interval " + std::to_string(interval) +
                                        " is past the blob's end");
    }
    return true;
}

// Reads a segment's channel indices and keyed streams in order.
class ComboSegmentReader
{
public:
    // Keeps two independent cursors, one in the index list and one in the row of the chosen
    // interval. Neither is bounded here: the reads rely on ComboAnimCheck having accepted the
    // blob.
    ComboSegmentReader(const Blob& anim, const ComboSegmentLayout& layout, const uint8_t* row, bool wide)
        : base_(Bytes(anim)), indexListAt_(layout.indexList), index_(base_ + layout.indexList), row_(row), wide_(wide)
    {
    }

    // Consumes one entry, so callers have to ask once per channel in stored order, even for a
    // channel whose value they drop.
    unsigned NextIndex()
    {
        const unsigned value = wide_ ? LoadU16(index_) : *index_;
        index_ += wide_ ? 2 : 1;
        return value;
    }
    const uint8_t* NextStream()
    {
        // The row stores distances, so the sum has to run over every stream in order; leaving one
        // out would shift all later ones.
        words_ += LoadU16(row_ + 2 * stream_++);
        return base_ + indexListAt_ + 2 * words_;
    }

private:
    const uint8_t* base_;
    uint64_t indexListAt_;
    const uint8_t* index_;
    const uint8_t* row_;
    bool wide_;
    uint64_t words_ = 0;
    unsigned stream_ = 0;
};

// The fraction of `position` between two key frames; 0 for a pair whose frames
// are equal. The difference is taken in 64 bits: a raw key stores its frame as
// a whole 32-bit word.
float KeyFraction(float position, unsigned frameA, unsigned frameB)
{
    // The frames are those stored with the key pair, not those of the segment's key frame list.
    // Position 7.5 between frames 5 and 10 gives 0.5. The result is not clamped, so a position
    // outside the pair extrapolates.
    return frameB == frameA ? 0.0f
                            : (position - static_cast<float>(frameA)) /
                                  static_cast<float>(int64_t{frameB} - int64_t{frameA});
}

void LerpVector(Math::Vector& out, const float* a, const float* b, float t)
{
    out = Math::Vector(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t);
}

// Three s16 at `p` (big-endian), scaled by 2^-14.
void LoadVector14(float* out, const uint8_t* p)
{
    // The cast to int16_t restores the sign. 16384 becomes 1.0, and the range runs from -2 to just
    // under 2.
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>(static_cast<int16_t>(LoadU16(p + 2 * i))) * (1.0f / 16384.0f);
}

void LoadRotation(float* out, const uint8_t* c0, const uint8_t* c1, const uint8_t* c2)
{
    // The components come through separate pointers because single keys store them side by side
    // while interleaved groups keep them 8 bytes apart.
    const int16_t in[3] = {static_cast<int16_t>(LoadU16(c0)), static_cast<int16_t>(LoadU16(c1)),
                           static_cast<int16_t>(LoadU16(c2))};
    RefQuat3_Decompress(out, in);
}

// Normalised linear blend on the shorter arc; a blend of no length is the identity.
void FastRotationLerp(float* out, const float* a, const float* b, float t)
{
    const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation, so a negative dot product flips b's weight to take the
    // shorter way. With b = -a, both terms add up to a again.
    const float wb = d < 0.0f ? -t : t;
    float len2 = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        out[i] = a[i] * (1.0f - t) + b[i] * wb;
        len2 += out[i] * out[i];
    }
    // The limit applies to the squared length, so it stands for a length of 1e-6; dividing by less
    // would blow up rounding noise.
    if (len2 < 1.0e-12f)
    {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    const float k = 1.0f / std::sqrt(len2);
    for (int i = 0; i < 4; ++i)
        out[i] *= k;
}

// Writes the channels of one joint segment.
class ComboPoseWriter
{
public:
    // Holds a reference, so the pose has to outlive the writer.
    ComboPoseWriter(const ComboAnimPose& pose) : pose_(pose) {}

    void Rotation(unsigned index, const float* q)
    {
        // The rotations and translations arrays are not tested for null; only scales may be left
        // out, and RefEvalJoints handles that before it calls Scale.
        if (Fits(index))
            pose_.rotations[index] = Math::Quaternion(q[0], q[1], q[2], q[3]);
    }
    void Scale(unsigned index, const Math::Vector& v)
    {
        if (Fits(index))
            pose_.scales[index] = v;
    }
    void Translation(unsigned index, const Math::Vector& v)
    {
        if (Fits(index))
            pose_.translations[index] = v;
    }
    int Missed() const { return missed_; }

private:
    bool Fits(unsigned index)
    {
        if (index < static_cast<unsigned>(pose_.capacity))
            return true;
        // Counts channels rather than joints: a joint beyond the capacity with both a rotation and
        // a translation adds 2.
        ++missed_;
        return false;
    }

    const ComboAnimPose& pose_;
    int missed_ = 0;
};

// The vector groups (scales or translations) of a segment, in stream order.
template <class Write>
void ReadVectorGroups(ComboSegmentReader& reader, const uint8_t* constants, unsigned ident, unsigned constant,
                      unsigned interleave, unsigned single, unsigned raw, const Math::Vector& identity,
                      float position, Write&& write)
{
    // The five loops have to run in this order, as each takes its indices, and the keyed ones
    // their streams, from the reader's shared cursors.
    for (unsigned i = 0; i < ident; ++i)
        write(reader.NextIndex(), identity);
    for (unsigned i = 0; i < constant; ++i)
    {
        const uint8_t* p = constants + 12 * i;
        write(reader.NextIndex(), Math::Vector(Endian::LoadBig<float>(p), Endian::LoadBig<float>(p + 4),
                                               Endian::LoadBig<float>(p + 8)));
    }
    for (unsigned g = 0; g < interleave; ++g)
    {
        unsigned indices[4];
        for (unsigned& index : indices)
            index = reader.NextIndex();
        const uint8_t* pair = reader.NextStream();
        // A key is four vectors of 6 bytes, then its frame at byte 24. The second key starts at
        // byte 26, which puts its frame at 50.
        const float t = KeyFraction(position, LoadU16(pair + 24), LoadU16(pair + 50));
        for (int v = 0; v < 4; ++v)
        {
            float a[3], b[3];
            // Here each vector's three values lie together, at 6 * v, unlike the interleaved
            // rotations, which are grouped by component.
            LoadVector14(a, pair + 6 * v);
            LoadVector14(b, pair + 26 + 6 * v);
            Math::Vector out;
            LerpVector(out, a, b, t);
            write(indices[v], out);
        }
    }
    for (unsigned i = 0; i < single; ++i)
    {
        const unsigned index = reader.NextIndex();
        const uint8_t* pair = reader.NextStream();
        float a[3], b[3];
        LoadVector14(a, pair);
        // A single key takes 8 bytes, three s16 and its frame, so the second key starts at 8 and
        // the frames are at 6 and 14.
        LoadVector14(b, pair + 8);
        Math::Vector out;
        LerpVector(out, a, b, KeyFraction(position, LoadU16(pair + 6), LoadU16(pair + 14)));
        write(index, out);
    }
    for (unsigned i = 0; i < raw; ++i)
    {
        const unsigned index = reader.NextIndex();
        const uint8_t* pair = reader.NextStream();
        float a[3], b[3];
        for (int k = 0; k < 3; ++k)
        {
            // Raw keys are unscaled floats: three of them and a 32-bit frame make 16 bytes, so the
            // frames are at 12 and 28.
            a[k] = Endian::LoadBig<float>(pair + 4 * k);
            b[k] = Endian::LoadBig<float>(pair + 16 + 4 * k);
        }
        Math::Vector out;
        LerpVector(out, a, b,
                   KeyFraction(position, Endian::LoadBig<uint32_t>(pair + 12), Endian::LoadBig<uint32_t>(pair + 28)));
        write(index, out);
    }
}

} // namespace

void RefQuat3_Decompress(float* out, const int16_t* in)
{
    const float c0 = in[0] * (1.0f / 32768.0f), c1 = in[1] * (1.0f / 32768.0f), c2 = in[2] * (1.0f / 32768.0f);
    // A unit quaternion's squares add up to 1, so the fourth component follows from the other
    // three. Inputs 16384, 16384, 0 give 0.5, 0.5, 0 and a root of 0.5, about 0.707. Rounding can
    // push the remainder below 0, which the next line turns into 0.
    const float left = 1.0f - c0 * c0 - c1 * c1 - c2 * c2;
    float r = left > 0.0f ? std::sqrt(left) : 0.0f;
    // The square root loses the sign, so the low bit of the third component carries it.
    if (in[2] & 1)
        r = -r;
    // The low bits of the first two components say where the computed one goes.
    const auto put = [out](float x, float y, float z, float w) {
        out[0] = x;
        out[1] = y;
        out[2] = z;
        out[3] = w;
    };
    // Value 0 computes w, 1 computes y, 2 computes z and 3 computes x. The stored components
    // change places as well, so the cases cannot be reduced to inserting r. The flag bits stay in
    // the values, an error of at most 1/32768 each.
    switch ((in[0] & 1) | (in[1] & 1) << 1)
    {
    case 0: put(c0, c1, c2, r); break;
    case 1: put(c0, r, c2, c1); break;
    case 2: put(c1, c0, r, c2); break;
    default: put(r, c0, c1, c2); break;
    }
}

void RefQuat_Lerp(float* out, const float* a, const float* b, float t, bool lerp)
{
    // A negative dot product means that b lies on the far side; negating its weight and d together
    // keeps the angle below at 90 degrees or less.
    float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    float sign = 1.0f;
    if (d < 0.0f)
    {
        sign = -1.0f;
        d = -d;
    }
    // Close to parallel, sin(theta) nears 0 and the division below loses its precision. This
    // branch also catches a d that rounding has pushed above 1, for which acos gives NaN.
    if (lerp || d >= 0.9999f)
    {
        float len2 = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            out[i] = a[i] * (1.0f - t) + b[i] * sign * t;
            len2 += out[i] * out[i];
        }
        // Below this length the blend is left unnormalised, whereas FastRotationLerp returns the
        // identity.
        if (len2 > 1.0e-6f)
        {
            const float k = 1.0f / std::sqrt(len2);
            for (int i = 0; i < 4; ++i)
                out[i] *= k;
        }
        return;
    }
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    // Spherical weights keep unit inputs at unit length, so no normalising follows. For an angle
    // of 60 degrees and t = 0.5, both weights are 0.5 / 0.866, about 0.577.
    const float wa = std::sin((1.0f - t) * theta) / s, wb = sign * std::sin(t * theta) / s;
    for (int i = 0; i < 4; ++i)
        out[i] = a[i] * wa + b[i] * wb;
}

ComboAnimFramePos ComboAnimFramePosition(const ComboAnimBlobAssetV2& anim, float time)
{
    const float f = time * anim.timeToFrames.get();
    const uint32_t duration = anim.frameDuration.get();
    // Written with a negation so that NaN also lands on frame 0.
    if (!(f >= 0.0f))
        return {0, 0.0f};
    // At or past the end, the frame stays on the last interval while the position goes to its far
    // edge. With 30 frames the result is {29, 30.0}, so callers blend fully to sample 30 without
    // indexing past it.
    if (f >= static_cast<float>(duration))
        return {static_cast<int>(duration) - 1, static_cast<float>(duration)};
    return {static_cast<int>(f), f};
}

// The evaluators read the blob without bounds tests of their own, so this has to pass first. It
// goes from the header to the fixed blocks and then to each joint segment, and stops at the first
// failure.
bool ComboAnimCheck(const ComboAnimBlobAssetV2& anim, size_t size, std::string* error)
{
    if (size < sizeof(Blob))
        return ComboFail(error, "the blob holds " + std::to_string(size) + " bytes, less than its 72-byte header");
    // ComboAnimFramePosition casts the duration to int and subtracts 1, so 0 would give frame -1
    // and a value above 0x7FFFFFFF would not fit.
    if (anim.frameDuration.get() == 0 || anim.frameDuration.get() > 0x7FFFFFFF)
        return ComboFail(error, "a frame count of " + std::to_string(anim.frameDuration.get()));
    if (!std::isfinite(anim.timeToFrames.get()))
        return ComboFail(error, "the frame rate is not a number");
    // The morph override slot is written at run time (an entry of the
    // animation's side table); a stored value would name another blob's entry.
    if (anim.morphData.get() != 0)
        return ComboFail(error, "the morph override slot holds " + std::to_string(anim.morphData.get()) +
                                    "; a stored blob holds 0 there");
    const ComboBlocksLayout blocks(anim);
    // The block offsets only rise, so testing the last end covers the segment tables too, which
    // are read further down.
    if (blocks.end > size)
        return ComboFail(error, "the segment tables, root motion, visibility and morph blocks end at byte " +
                                    std::to_string(blocks.end) + ", past the blob's " + std::to_string(size));
    const uint8_t* morphIndices = Bytes(anim) + blocks.morphIndices;
    for (unsigned j = 0; j < anim.numMorphs.get(); ++j)
    {
        // Each entry is an output slot of the weights array, so it has to stay below morphCount.
        if (morphIndices[j] >= anim.morphCount.get())
            return ComboFail(error, "morph " + std::to_string(j) + " names output " + std::to_string(morphIndices[j]) +
                                        " of " + std::to_string(anim.morphCount.get()));
    }
    // Segments are sorted by their first frame, the first at frame 0: the
    // evaluation makes the frame relative to the segment it picks.
    const ComboAnimSegmentTable* table = JointSegments(anim);
    for (unsigned s = 0; s < anim.numJointSegments.get(); ++s)
    {
        const uint32_t frameStart = table[s].frameStart.get();
        // Equal start frames pass; RefEvalJoints then picks the last of the equal segments.
        if (s == 0 ? frameStart != 0 : frameStart < table[s - 1].frameStart.get())
            return ComboFail(error, "joint segment " + std::to_string(s) + " starts at frame " +
                                        std::to_string(frameStart) +
                                        (s == 0 ? "; the first starts at 0" : ", before the segment ahead of it"));
        if (!CheckJointSegment(anim, size, s, error))
            return false;
    }
    return true;
}

// Returns how many channels named a joint beyond the pose's capacity. Joints for which the chosen
// segment has no channel keep what the pose held before.
int RefEvalJoints(const ComboAnimBlobAssetV2& anim, float time, const ComboAnimPose& pose)
{
    const unsigned segments = anim.numJointSegments.get();
    if (segments == 0)
        return 0;
    ComboAnimFramePos pos = ComboAnimFramePosition(anim, time);
    const ComboAnimSegmentTable* table = JointSegments(anim);
    unsigned s = 0;
    // Takes the last segment that starts at or before the frame. With starts 0 and 40, position
    // 45.5 picks segment 1 and becomes 5.5 within it, since the key frames count from the
    // segment's start.
    while (s + 1 < segments && table[s + 1].frameStart.get() <= static_cast<uint32_t>(pos.frame))
        ++s;
    const uint32_t frameStart = table[s].frameStart.get();
    const int frame = pos.frame - static_cast<int>(frameStart);
    const float position = pos.position - static_cast<float>(frameStart);

    const uint8_t* base = Bytes(anim);
    const uint64_t start = table[s].offset.get();
    const ComboSegmentCounts c(*reinterpret_cast<const ComboAnimSegmentHeader*>(base + start));
    const bool wide = anim.flags.get() & Blob::FLAG_WIDE_INDICES;
    const bool fast = anim.flags.get() & Blob::FLAG_FAST_ROTATIONS;
    const ComboSegmentLayout layout(start, c, wide);

    // The key interval: the last whose first key frame is not after the frame.
    const uint8_t* keyFrames = base + layout.keyFrames;
    unsigned interval = 0;
    // The bound keeps interval + 1 a valid key, so frames past the last key stay in the last
    // interval. Keys 0, 10 and 25 give interval 1 for frame 12 and for frame 30. A single key
    // leaves interval 0, whose row is never read because there are no streams.
    while (interval + 2 < c.frameUnique && static_cast<int>(LoadU16(keyFrames + 2 * (interval + 1))) <= frame)
        ++interval;
    ComboSegmentReader reader(anim, layout, base + layout.rows + 2ull * interval * c.numStreams, wide);
    ComboPoseWriter writer(pose);

    static const float kIdentityRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (unsigned i = 0; i < c.rotIdent; ++i)
        writer.Rotation(reader.NextIndex(), kIdentityRotation);
    for (unsigned i = 0; i < c.rotConst; ++i)
    {
        // Three s16 per constant rotation, 6 bytes with no frame behind them.
        const uint8_t* p = base + layout.constRot + 6 * i;
        float q[4];
        LoadRotation(q, p, p + 2, p + 4);
        writer.Rotation(reader.NextIndex(), q);
    }
    for (unsigned g = 0; g < c.rotInterleave; ++g)
    {
        unsigned indices[4];
        for (unsigned& index : indices)
            index = reader.NextIndex();
        const uint8_t* pair = reader.NextStream();
        const float t = KeyFraction(position, LoadU16(pair + 24), LoadU16(pair + 50));
        for (int q = 0; q < 4; ++q)
        {
            // Component-major: component k of rotation q is value 4k + q.
            float a[4], b[4], out[4];
            LoadRotation(a, pair + 2 * q, pair + 8 + 2 * q, pair + 16 + 2 * q);
            LoadRotation(b, pair + 26 + 2 * q, pair + 34 + 2 * q, pair + 42 + 2 * q);
            // Interleaved rotations use a different fast blend from the single ones below: the two
            // treat a blend of almost no length differently.
            if (fast)
                FastRotationLerp(out, a, b, t);
            else
                RefQuat_Lerp(out, a, b, t, false);
            writer.Rotation(indices[q], out);
        }
    }
    for (unsigned i = 0; i < c.rotSingle; ++i)
    {
        const unsigned index = reader.NextIndex();
        const uint8_t* pair = reader.NextStream();
        float a[4], b[4], out[4];
        LoadRotation(a, pair, pair + 2, pair + 4);
        LoadRotation(b, pair + 8, pair + 10, pair + 12);
        // The fast flag is passed as lerp, which forces the normalised linear blend; otherwise the
        // spherical one is used unless the keys are nearly parallel.
        RefQuat_Lerp(out, a, b, KeyFraction(position, LoadU16(pair + 6), LoadU16(pair + 14)), fast);
        writer.Rotation(index, out);
    }

    // Scales: without an output their entries and streams are passed over.
    auto writeScale = [&](unsigned index, const Math::Vector& v) {
        // The test sits in the callback, not around the whole call, because the translations
        // follow in the same index list and row. Scales dropped here do not count as missed.
        if (pose.scales)
            writer.Scale(index, v);
    };
    ReadVectorGroups(reader, base + layout.constScale, c.scaleIdent, c.scaleConst, c.scaleInterleave, c.scaleSingle,
                     c.scaleRaw, Math::vec3One, position, writeScale);
    ReadVectorGroups(reader, base + layout.constTran, c.tranIdent, c.tranConst, c.tranInterleave, c.tranSingle,
                     c.tranRaw, Math::vec3Zero, position,
                     [&](unsigned index, const Math::Vector& v) { writer.Translation(index, v); });
    return writer.Missed();
}

void RefEvalMorphWeights(const ComboAnimBlobAssetV2& anim, float time, float* weights, int capacity)
{
    const int count = std::min<int>(anim.morphCount.get(), capacity);
    // Clearing first gives outputs that no morph of this animation drives a weight of 0.
    for (int i = 0; i < count; ++i)
        weights[i] = 0.0f;
    const unsigned morphs = anim.numMorphs.get();
    if (morphs == 0)
        return;
    const ComboAnimFramePos pos = ComboAnimFramePosition(anim, time);
    const ComboBlocksLayout blocks(anim);
    const uint8_t* indices = Bytes(anim) + blocks.morphIndices;
    // The frame is at most duration - 1, so frameB is at most the extra end sample. There w
    // reaches 1 and the last sample is returned exactly.
    const uint8_t* frameA = Bytes(anim) + blocks.morphWeights + uint64_t(pos.frame) * morphs;
    const uint8_t* frameB = frameA + morphs;
    const float w = pos.position - static_cast<float>(pos.frame);
    for (unsigned j = 0; j < morphs; ++j)
    {
        // Bytes 0 to 255 stand for 0 to 1: samples 0 and 255 at w = 0.25 give 0.25. Outputs beyond
        // the caller's capacity are skipped.
        if (indices[j] < count)
            weights[indices[j]] = (frameA[j] / 255.0f) * (1.0f - w) + (frameB[j] / 255.0f) * w;
    }
}

bool RefEvalVisibility(const ComboAnimBlobAssetV2& anim, float time, int channel, uint8_t* partIndex)
{
    const unsigned channels = anim.visCount.get();
    if (channel < 0 || static_cast<unsigned>(channel) >= channels)
        return false;
    const ComboBlocksLayout blocks(anim);
    // Written whether or not the part is visible, but left untouched when the channel is out of
    // range.
    if (partIndex)
        *partIndex = Bytes(anim)[blocks.visIndices + 4ull * unsigned(channel) + 3]; // the low byte
    // Bit f x visCount + k, from bit 0 of word 0 upwards.
    const uint64_t bit = uint64_t(ComboAnimFramePosition(anim, time).frame) * channels + unsigned(channel);
    // With 3 channels, frame 11 and channel 1 give bit 34, which is bit 2 of word 1. The bits are
    // numbered within the loaded value, so the word has to be converted from big-endian first.
    const uint32_t word = Endian::LoadBig<uint32_t>(Bytes(anim) + blocks.visBits + 4 * (bit / 32));
    return (word >> (bit % 32)) & 1u;
}

unsigned GetAnPhStride(const ComboAnimBlobAssetV2& anim)
{
    const unsigned flags = anim.flags.get();
    // Counts floats per sample, not bytes: 3 for translation, 1 for heading and 4 for rotation, so
    // 8 with all three flags. Both the block layout and the root motion reader multiply it by 4.
    return 3 * !!(flags & Blob::FLAG_ROOT_TRANSLATION) + !!(flags & Blob::FLAG_ROOT_HEADING) +
           4 * !!(flags & Blob::FLAG_ROOT_ROTATION);
}

ComboAnimOffsets GetOffsets(const ComboAnimBlobAssetV2& anim)
{
    const ComboBlocksLayout blocks(anim);
    // The pointers lead into the blob itself and last as long as it does. Without root motion the
    // first two are equal.
    return {Bytes(anim) + blocks.rootMotion, Bytes(anim) + blocks.visIndices, Bytes(anim) + blocks.visBits};
}

void RefEvalAnimationPhysics(const ComboAnimBlobAssetV2& anim, float time, Math::Vector* trans, float* heading,
                             Math::Quaternion* quat)
{
    const unsigned stride = GetAnPhStride(anim);
    // Outputs whose flag is not set are left as the caller had them, here and below.
    if (stride == 0)
        return;
    const uint32_t frames = anim.frameDuration.get();
    // The frame pair of the clamped time; a frame rate that runs past the last
    // stored frame holds there.
    const float t = time > 0.0f ? std::min(time, anim.duration.get()) : 0.0f;
    // Unlike ComboAnimFramePosition, the end gives frame n = duration with phase 0, and next is
    // held at n, so the last sample is blended with itself.
    const float g = std::clamp(t * anim.timeToFrames.get(), 0.0f, static_cast<float>(frames));
    const uint32_t n = std::min(static_cast<uint32_t>(g), frames);
    const float phase = g - static_cast<float>(n);
    const uint32_t next = std::min(n + 1, frames);
    const uint8_t* data = GetOffsets(anim).anPhData;
    const uint8_t* a = data + 4ull * stride * n;
    const uint8_t* b = data + 4ull * stride * next;
    auto load = [](const uint8_t* p, int i) { return Endian::LoadBig<float>(p + 4 * i); };
    const unsigned flags = anim.flags.get();
    int at = 0; // channels in the order translation, heading, rotation
    if (flags & Blob::FLAG_ROOT_TRANSLATION)
    {
        if (trans)
        {
            const float va[3] = {load(a, 0), load(a, 1), load(a, 2)}, vb[3] = {load(b, 0), load(b, 1), load(b, 2)};
            LerpVector(*trans, va, vb, phase);
        }
        // Advances even when trans is null, because the flags alone decide where the heading and
        // rotation lie.
        at += 3;
    }
    if (flags & Blob::FLAG_ROOT_HEADING)
    {
        if (heading)
        {
            // Radians: across the wrap the second is taken a turn round, so the
            // blend goes through pi, not back through 0.
            constexpr float kPi = std::numbers::pi_v<float>;
            // For headings 3.0 and -3.0 the difference is -6, so the second becomes about 3.283
            // and the midpoint about 3.142. The result is not wrapped back and can lie slightly
            // outside -pi to pi.
            const float h0 = load(a, at);
            float h1 = load(b, at);
            if (h1 - h0 > kPi)
                h1 -= 2.0f * kPi;
            else if (h1 - h0 < -kPi)
                h1 += 2.0f * kPi;
            *heading = h0 * (1.0f - phase) + h1 * phase;
        }
        at += 1;
    }
    if ((flags & Blob::FLAG_ROOT_ROTATION) && quat)
    {
        const float qa[4] = {load(a, at), load(a, at + 1), load(a, at + 2), load(a, at + 3)};
        const float qb[4] = {load(b, at), load(b, at + 1), load(b, at + 2), load(b, at + 3)};
        float q[4];
        // Root rotations are stored as four whole floats and blended spherically; the fast
        // rotation flag has no effect here.
        RefQuat_Lerp(q, qa, qb, phase, false);
        *quat = Math::Quaternion(q[0], q[1], q[2], q[3]);
    }
}

} // namespace World
