// Combined animation blobs of imported animations.
#include "Tools/Mesh/MeshAnimation.h"

#include "Tools/Mesh/ComboAnimWriter.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace Tools {

namespace {

// Fills a ComboAnimSpec from one imported animation and has WriteComboAnim encode it.
// WriteMeshAnimation copies the joint samples into channels in the scene's joint order, then three
// helpers append root motion, part visibility and morph weights to the same spec. The helpers
// refuse input that they would misread or that the blob cannot index; other limits are left to the
// writer. Errors from either side leave with the animation's name in front.
constexpr size_t kMaxVisibilityParts = 16; // the entries of a model's visibility record
constexpr size_t kMaxMorphTargets = 256;   // morph indices are bytes

[[noreturn]] void AnimationFail(const ImportedAnimation& anim, const std::string& what)
{
    throw std::runtime_error("animation \"" + anim.name + "\": " + what);
}

// conj(a) b: the rotation from a to b.
AnimQuat RotationFrom(const AnimQuat& a, const AnimQuat& b)
{
    // For a unit quaternion the conjugate is the inverse, so negating the vector part of a undoes
    // a. With a equal to b the result is (0, 0, 0, 1), no turn.
    const float ax = -a[0], ay = -a[1], az = -a[2], aw = a[3];
    return {aw * b[0] + ax * b[3] + ay * b[2] - az * b[1], aw * b[1] - ax * b[2] + ay * b[3] + az * b[0],
            aw * b[2] + ax * b[1] - ay * b[0] + az * b[3], aw * b[3] - ax * b[0] - ay * b[1] - az * b[2]};
}

// The yaw of q's Z axis: atan2 of its X and Z components.
float Heading(const AnimQuat& q)
{
    // A quarter turn about Y, (0, 0.7071, 0, 0.7071), gives atan2(1, 0), which is pi / 2.
    const auto [x, y, z, w] = q;
    return std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y));
}

// Brings an angle into (-pi, pi]. The difference of two headings can reach nearly two pi either
// way: from 3.0 to -3.0 is -6.0, which comes back as about 0.283, the short way round.
// std::remainder may return either end of the range, so the lower end is moved to the upper.
float WrapPi(float angle)
{
    constexpr float kPi = 3.14159265358979f;
    angle = std::remainder(angle, 2.0f * kPi);
    return angle <= -kPi ? angle + 2.0f * kPi : angle;
}

void AddRootMotion(const ImportedScene& scene, const ImportedAnimation& anim, const AnimRootMotionSpec& root,
                   ComboAnimSpec& spec)
{
    const auto joint = std::find_if(scene.joints.begin(), scene.joints.end(),
                                    [&](const ImportedJoint& j) { return j.name == root.joint; });
    if (joint == scene.joints.end())
        AnimationFail(anim, "root motion names joint \"" + root.joint + "\", which the file's skeleton lacks");
    // CollectAnimations stores one sample list per joint in joint order, so the joint's position
    // in the scene is also its index here.
    const std::vector<JointSample>& samples = anim.samples[static_cast<size_t>(joint - scene.joints.begin())];
    // A channel that does not move has one sample.
    const auto at = [&](uint32_t f) -> const JointSample& { return samples[std::min<size_t>(f, samples.size() - 1)]; };
    const JointSample& first = at(0);
    // Runs to frameCount inclusive, giving the frameCount + 1 samples the writer demands of a
    // root-motion channel. Frame 0 comes out as zero translation, zero heading and no turn.
    for (uint32_t f = 0; f <= anim.frameCount; ++f)
    {
        const JointSample& s = at(f);
        if (root.translation)
            spec.rootTranslation.push_back({s.translation[0] - first.translation[0],
                                            s.translation[1] - first.translation[1],
                                            s.translation[2] - first.translation[2]});
        if (root.heading)
            spec.rootHeading.push_back(WrapPi(Heading(s.rotation) - Heading(first.rotation)));
        if (root.rotation)
            spec.rootRotation.push_back(RotationFrom(first.rotation, s.rotation));
    }
}

void AddVisibility(const ImportedAnimation& anim, const std::vector<AnimVisibilitySpec>& tracks, ComboAnimSpec& spec)
{
    if (tracks.size() > kMaxVisibilityParts)
        AnimationFail(anim, std::to_string(tracks.size()) + " visibility parts; a model shows at most " +
                                std::to_string(kMaxVisibilityParts));
    std::set<uint8_t> parts;
    for (const AnimVisibilitySpec& track : tracks)
    {
        if (!parts.insert(track.part).second)
            AnimationFail(anim, "visibility part " + std::to_string(track.part) + " is given twice");
        // One bit per frame 0 to frameCount - 1; the last frame reads the bit before it.
        std::vector<bool> visible(anim.frameCount, true);
        // A range may end on frameCount itself, one past the last stored bit, so the fill stops at
        // frameCount - 1. With 30 frames, a range of 28 to 30 clears bits 28 and 29.
        // CollectAnimations gives at least one frame, so the subtraction does not wrap.
        for (const auto& [first, last] : track.hidden)
        {
            if (first > last || last > anim.frameCount)
                AnimationFail(anim, "part " + std::to_string(track.part) + " is hidden over frames " +
                                        std::to_string(first) + " to " + std::to_string(last) + " of 0 to " +
                                        std::to_string(anim.frameCount));
            for (uint32_t f = first; f <= std::min(last, anim.frameCount - 1); ++f)
                visible[f] = false;
        }
        spec.visParts.push_back(track.part);
        spec.visible.push_back(std::move(visible));
    }
}

void AddMorphWeights(const ImportedAnimation& anim, ComboAnimSpec& spec)
{
    if (anim.morphWeights.size() > kMaxMorphTargets)
        AnimationFail(anim, "weights of " + std::to_string(anim.morphWeights.size()) +
                                " morph targets; an animation holds at most " + std::to_string(kMaxMorphTargets));
    // The limit of 256 keeps the last index at 255, the largest a byte holds, while the count
    // itself needs the wider type.
    spec.morphCount = static_cast<uint16_t>(anim.morphWeights.size());
    for (size_t j = 0; j < anim.morphWeights.size(); ++j)
    {
        spec.morphIndices.push_back(static_cast<uint8_t>(j));
        std::vector<uint8_t> bytes;
        // Rounds to the nearest step of 255: a weight of 0.5 is 127.5 and is stored as 128.
        for (const float w : anim.morphWeights[j])
            bytes.push_back(static_cast<uint8_t>(std::lround(std::clamp(w, 0.0f, 1.0f) * 255.0f)));
        spec.morphWeights.push_back(std::move(bytes));
    }
}

} // namespace

Bytes WriteMeshAnimation(const ImportedScene& scene, const ImportedAnimation& anim, const AnimationOptions& options)
{
    ComboAnimSpec spec;
    spec.framesPerSecond = anim.framesPerSecond;
    spec.frameCount = anim.frameCount;
    spec.keyTolerance = options.keyTolerance;
    // Sample counts pass through unchanged: a joint that does not move brings one sample and a
    // moving one frameCount + 1, the two counts the writer takes.
    for (const std::vector<JointSample>& samples : anim.samples)
    {
        AnimChannelSpec channel;
        for (const JointSample& s : samples)
        {
            channel.rotations.push_back(s.rotation);
            channel.scales.push_back(s.scale);
            channel.translations.push_back(s.translation);
        }
        spec.channels.push_back(std::move(channel));
    }
    if (!options.rootMotion.joint.empty())
        AddRootMotion(scene, anim, options.rootMotion, spec);
    AddVisibility(anim, options.visibility, spec);
    AddMorphWeights(anim, spec);
    // Wraps the writer alone. The helpers' errors already carry the animation's name, and inside
    // this block it would be put in front a second time.
    try
    {
        return WriteComboAnim(spec);
    }
    catch (const std::runtime_error& error)
    {
        AnimationFail(anim, error.what());
    }
}

} // namespace Tools
