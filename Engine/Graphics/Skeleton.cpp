// Skeleton evaluation: channels to joint and group matrices, inverse bind.
#include "Engine/Graphics/Skeleton.h"

#include "Engine/Graphics/Model.h"
#include "Engine/Graphics/SkinBuilder.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/World/ComboAnimBlob.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/VectorLoad.h"

namespace Graphics {

namespace {

// Turns an animation sampled at one time into the matrices a model is drawn with. CreateFromBlob
// checks a blob and points the skeleton at the tables inside it. Evaluate with a model then
// samples channels into scratch memory, ProcessEvaluatedJoints chains them into joints and after
// that groups, and SendTransformToRenderables hands the groups to the model before the inverse
// bind is multiplied into the joints. That order matters, because groups may hang from joints that
// do not yet carry the inverse bind. The single forward passes rely on parents standing before
// their children, which SkeletonCheck enforces.
constexpr uint8_t kNoParentJoint = 255;

// The local matrix of a channel: its scale, then its rotation, then its translation.
void SkeletonLocalMatrix(Math::Matrix43& out, int channel, const Math::Vector* translations,
                         const Math::Quaternion* rotations, const Math::Vector* scales)
{
    // Scaling is multiplied in on the left, so with row vectors it acts before the rotation. A
    // null `scales` means that no channel is scaled.
    out.MakeQuaternion(rotations[channel]);
    if (scales)
        Math::Mul(out, Math::MatrixOpScale, out, scales[channel]);
    // Written in as sampled, neither turned nor scaled by the channel's own rotation and scale.
    out.SetPos(translations[channel]);
}

// `m` with each logical axis divided by the matching component of `scale`; an
// axis scaled to nothing stays as it is (it has no scale left to remove).
void SkeletonRemoveScale(Math::Matrix43& m, const Math::Vector& scale)
{
    // A scale of (2, 0, 4) gives (0.5, 1, 0.25). It is applied on the same side as in
    // SkeletonLocalMatrix, so it cancels a scale that was the first factor of `m`.
    Math::Vector inverse;
    for (int i = 0; i < 3; ++i)
        inverse.data[i] = scale.data[i] != 0.0f ? 1.0f / scale.data[i] : 1.0f;
    Math::Mul(m, Math::MatrixOpScale, m, inverse);
}

// Where the transform-to-group map starts: after the evaluators, groups and clusters.
size_t SkeletonMapOffset(const World::SkeletonBlobAsset& blob)
{
    // An evaluator and a group take 4 bytes each: with 1 evaluator, 3 groups and no clusters the
    // map starts 16 bytes after the header. CreateFromBlob steps through the same layout, so the
    // two must change together.
    return sizeof(World::SkeletonBlobAsset) + 4u * blob.evalCount.get() + 4u * blob.groupCount.get() +
           sizeof(World::SkinCluster) * blob.skinCount.get();
}

// Returns false in every case so that a check can report and leave in one statement. A null
// `error` drops the message.
bool SkeletonFail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// Checks one cluster's indices against the tables that evaluation reads and writes with them,
// stopping at the first mismatch.
bool CheckCluster(const World::SkinCluster& cluster, int c, int channels, int jointTotal, std::string* error)
{
    const std::string where = "skin cluster " + std::to_string(c);
    const int joints = cluster.jointCount.get();
    // SetSkinMatrices and ApplyInverseBind address the buffer from jointStart. With a buffer of
    // 15, a start of 10 and 5 joints just fits.
    if (cluster.jointStart.get() + joints > jointTotal)
        return SkeletonFail(error, where + ": joints " + std::to_string(cluster.jointStart.get()) + " to " +
                                       std::to_string(cluster.jointStart.get() + joints - 1) + " pass the " +
                                       std::to_string(jointTotal) + " of the joint buffer");
    for (int s = 0; s < cluster.sectionCount.get(); ++s)
    {
        const World::EvaluatorSkinSection& section = cluster.sections.Get()[s];
        // ProcessEvaluatedJoints numbers a section's joints from 0 within the cluster, so a
        // section may not be longer than the cluster.
        if (section.size.get() > joints)
            return SkeletonFail(error, where + ", section " + std::to_string(s) + ": " +
                                           std::to_string(section.size.get()) + " joints, more than the cluster's " +
                                           std::to_string(joints));
        // Joint j of a section reads channel start + j, so the last channel read is start + size -
        // 1.
        if (section.start.get() + section.size.get() > channels)
            return SkeletonFail(error, where + ", section " + std::to_string(s) + ": channels past the " +
                                           std::to_string(channels) + " sampled");
    }
    for (int j = 0; j < joints; ++j)
    {
        const int parent = cluster.parentIndices.Get()[j].get();
        // A parent has to come before its child, since its matrix must be finished when the child
        // is multiplied by it. This also rules out loops and a joint that is its own parent.
        if (parent != kNoParentJoint && parent >= j)
            return SkeletonFail(error, where + ": joint " + std::to_string(j) + " has parent " +
                                           std::to_string(parent) + ", not one before it");
    }
    for (int v = 0; v < cluster.wiiVBoneCount.get(); ++v)
    {
        const World::WiiSkinVBone& bone = cluster.wiiVBoneList.Get()[v];
        for (const auto& src : bone.srcBone)
        {
            // Source bones are indices within the cluster, not within the whole joint buffer.
            if (src.get() >= joints)
                return SkeletonFail(error, where + ": virtual bone " + std::to_string(v) + " blends joint " +
                                               std::to_string(src.get()) + " of " + std::to_string(joints));
        }
    }
    return true;
}

} // namespace

// Stores the pointers and copies none of the tables, so they must outlive the skeleton. `evalCBs_`
// is the caller's memory, needs evalCount_ bytes and is written here.
void Skeleton::Create(const World::EvaluatorInfo* evals_, int evalCount_, uint8_t* evalCBs_,
                      const World::GroupNode* groups_, int groupCount_, const World::SkinCluster* skins_,
                      int skinCount_, int skinJointTotal_, const int8_t* transformToGroupMap_, int mapCount_,
                      int morphWeightTotal_)
{
    evals = evals_;
    evalCount = evalCount_;
    evalCBs = evalCBs_;
    for (int i = 0; i < evalCount; ++i)
        evalCBs[i] = 0;
    groups = groups_;
    groupCount = groupCount_;
    skins = skins_;
    skinCount = skinCount_;
    skinJointTotal = skinJointTotal_;
    transformToGroupMap = transformToGroupMap_;
    mapCount = mapCount_;
    morphWeightTotal = morphWeightTotal_;
    // The channel count comes from the first evaluator alone and sizes the scratch arrays of each
    // evaluation.
    totalTransformCount = evalCount > 0 ? evals[0].transformCount.get() : 0;
    userScale = evalCount > 0 && evalCBs[0];
    // Null until ProcessEvaluatedJoints has run.
    hackEvalResults = nullptr;
}

bool Skeleton::CreateFromBlob(const World::SkeletonBlobAsset& blob, size_t size, uint8_t* evalCBs_,
                              std::string* error)
{
    // Nothing is assigned before the check passes, so after a failure the skeleton is as it was.
    if (!SkeletonCheck(blob, size, error))
        return false;
    // The tables follow the header back to back: evaluators, groups, clusters and then the map.
    // They are used in place, so the blob has to stay in memory.
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&blob) + sizeof(World::SkeletonBlobAsset);
    const auto* evalList = reinterpret_cast<const World::EvaluatorInfo*>(at);
    const auto* groupList = reinterpret_cast<const World::GroupNode*>(at + 4u * blob.evalCount.get());
    const auto* clusterList =
        reinterpret_cast<const World::SkinCluster*>(at + 4u * blob.evalCount.get() + 4u * blob.groupCount.get());
    int count = 0;
    const int8_t* map = SkeletonTransformMap(blob, size, &count);
    // The cast of the morph weight total cannot overflow, because SkeletonCheck turns away totals
    // above INT32_MAX.
    Create(evalList, blob.evalCount.get(), evalCBs_, groupList, blob.groupCount.get(), clusterList,
           blob.skinCount.get(), blob.skinJointTotal.get(), map, count, static_cast<int>(blob.morphWeightTotal.get()));
    return true;
}

// Writes the first flag only, so `flags` needs room for at least one byte.
bool Skeleton::StreamHasScale(uint8_t* flags, const World::ComboAnimBlobAssetV2& anim)
{
    const bool scale = anim.flags.get() & World::ComboAnimBlobAssetV2::FLAG_SCALE;
    flags[0] = scale;
    return scale;
}

bool Skeleton::Evaluate(Model& model, const World::ComboAnimBlobAssetV2& anim, float time)
{
    // Gives the scratch memory back when the method ends. The group matrices live there, so they
    // must be handed to the model before returning.
    Memory::ThreadStackMarkSentry scratch;
    auto* scaleFlags =
        Memory::NewArray<uint8_t>(Memory::ThreadStack, eMemMgrTag_Anim, static_cast<unsigned long>(evalCount));
    // Stays null without groups, which is why the test below counts a null as failure only when
    // there are groups.
    Math::Matrix43* groupsOut =
        groupCount > 0 ? Memory::NewArray<Math::Matrix43>(Memory::ThreadStack, eMemMgrTag_Anim, groupCount) : nullptr;
    if (!scaleFlags || (groupCount > 0 && !groupsOut))
    {
        OSReport("Skeleton: the thread's stack cannot hold %d groups; the pose is not evaluated\n", groupCount);
        return false;
    }
    // StreamHasScale must stay on the left: it also fills scaleFlags, and the || would skip the
    // call if userScale were tested first.
    const bool withScale = StreamHasScale(scaleFlags, anim) || userScale;
    bool advanced = false;
    Math::Matrix43* jointsOut = model.NextJointMatrices(advanced);
    // When the model has moved on to another joint buffer, its skinned geometries are pointed at
    // that one, as they hold pointers and not copies.
    if (advanced)
        AmendSkinMatrices(jointsOut, model);
    if (!Evaluate(groupsOut, jointsOut, nullptr, anim, time, withScale, scaleFlags))
        return false;
    // Follows the joints' pattern: fetch the buffer, point the geometries at it if it changed,
    // then sample the weights for the same time.
    if (morphWeightTotal > 0)
    {
        float* weights = model.NextMorphWeights(advanced);
        if (advanced)
            AmendMorphWeights(weights, model);
        World::RefEvalMorphWeights(anim, time, weights, morphWeightTotal);
    }
    // Comes after the joints and groups are complete, as it changes the joint matrices in place.
    SendTransformToRenderables(model, groupsOut, jointsOut);
    return true;
}

// Copies the groups out first, then turns the joints into skinning matrices. It must run just once
// for each evaluation, since a second call would multiply the inverse bind in again.
void Skeleton::SendTransformToRenderables(Model& model, const Math::Matrix43* groupsIn, Math::Matrix43* joints) const
{
    for (int i = 0; i < model.GetChildTransformCount(); ++i)
    {
        // The map is indexed by child transform and needs an entry for each. An entry of -1 leaves
        // that transform as it is, and several transforms may name the same group.
        const int g = transformToGroupMap[i];
        if (g != -1)
            model.SetChildTransform(i, groupsIn[g]);
    }
    ApplyInverseBind(joints);
}

// The geometries keep pointers into `joints`, so the buffer has to stay alive while they are
// drawn.
void Skeleton::SetSkinMatrices(Math::Matrix43* joints, Geometry* const* geoms) const
{
    for (int c = 0; c < skinCount; ++c)
    {
        const World::SkinCluster& cluster = skins[c];
        for (int i = 0; i < cluster.geomCount.get(); ++i)
        {
            // The cast is unchecked: each geometry a cluster lists has to be a SkinGeometry.
            auto* geometry = static_cast<SkinGeometry*>(geoms[cluster.geomIndices.Get()[i].get()]);
            // Offset to the cluster's own part of the buffer, so the geometry's joint indices
            // count from the cluster's first joint.
            geometry->skinMat = joints + cluster.jointStart.get();
            // New matrices move the vertices, so the bound computed before no longer fits.
            geometry->dirtyBound = true;
        }
    }
}

void Skeleton::AmendSkinMatrices(Math::Matrix43* joints, Model& model) const
{
    SetSkinMatrices(joints, model.geoms);
}

// Weights lie one geometry after another in the model's order. With morph counts of 3, 0 and 2 the
// geometries start at weights 0, 3 and 3. All geometries passed must be SkinGeometry with a
// SkinBuilder, and their counts together must fit the buffer.
void Skeleton::SetMorphWeights(float* weights, Geometry* const* geoms, int geomCount) const
{
    for (int i = 0; i < geomCount; ++i)
    {
        auto* geometry = static_cast<SkinGeometry*>(geoms[i]);
        geometry->morphWeights = weights;
        weights += static_cast<const SkinBuilder*>(geometry->builder)->morphCount;
    }
}

void Skeleton::AmendMorphWeights(float* weights, Model& model) const
{
    SetMorphWeights(weights, model.geoms, model.modelProto->geomCount);
}

// The geometries point at the list inside the cluster, so it has to outlive them. Those of
// clusters without virtual bones are left untouched.
void Skeleton::InitWiiVBones(Model& model) const
{
    for (int c = 0; c < skinCount; ++c)
    {
        const World::SkinCluster& cluster = skins[c];
        if (cluster.wiiVBoneCount.get() == 0)
            continue;
        for (int i = 0; i < cluster.geomCount.get(); ++i)
        {
            auto* geometry = static_cast<SkinGeometry*>(model.geoms[cluster.geomIndices.Get()[i].get()]);
            geometry->wiiVBoneCount = cluster.wiiVBoneCount.get();
            geometry->wiiVBoneList = cluster.wiiVBoneList.Get();
        }
    }
}

// Samples all channels into scratch arrays and leaves the composing to ProcessEvaluatedJoints. The
// two unnamed parameters have no effect on the result. On false neither output has been written.
bool Skeleton::Evaluate(Math::Matrix43* groupsOut, Math::Matrix43* jointsOut, const Math::Matrix33*,
                        const World::ComboAnimBlobAssetV2& anim, float time, bool withScale, uint8_t*)
{
    const int channels = totalTransformCount;
    Memory::ThreadStackMarkSentry scratch;
    Math::Vector* translations = nullptr;
    Math::Quaternion* rotations = nullptr;
    Math::Vector* scales = nullptr;
    if (channels > 0)
    {
        translations = Memory::NewArray<Math::Vector>(Memory::ThreadStack, eMemMgrTag_Anim, channels);
        rotations = Memory::NewArray<Math::Quaternion>(Memory::ThreadStack, eMemMgrTag_Anim, channels);
        // Null scales are passed on and select the unscaled path in both the sampling and the
        // joint chain.
        scales = withScale ? Memory::NewArray<Math::Vector>(Memory::ThreadStack, eMemMgrTag_Anim, channels) : nullptr;
        if (!translations || !rotations || (withScale && !scales))
        {
            OSReport("Skeleton: the thread's stack cannot hold %d channels; the pose is not evaluated\n", channels);
            return false;
        }
    }
    // Starts each channel at the identity, so one that the sampling does not write adds nothing to
    // the pose instead of holding leftover memory.
    for (int i = 0; i < channels; ++i)
    {
        translations[i] = Math::vec3Zero;
        rotations[i] = Math::Quaternion(0, 0, 0, 1);
        if (scales)
            scales[i] = Math::vec3One;
    }
    World::RefEvalJoints(anim, time, World::ComboAnimPose{rotations, scales, translations, channels});
    ProcessEvaluatedJoints(groupsOut, jointsOut, translations, rotations, scales);
    return true;
}

void Skeleton::ProcessEvaluatedJoints(Math::Matrix43* groupsOut, Math::Matrix43* jointsOut,
                                      const Math::Vector* translations, const Math::Quaternion* rotations,
                                      const Math::Vector* scales)
{
    // Advances by jointCount from cluster to cluster, while SetSkinMatrices and ApplyInverseBind
    // use jointStart. The two agree only when the clusters are packed in order without gaps.
    Math::Matrix43* clusterOut = jointsOut;
    for (int c = 0; c < skinCount; ++c)
    {
        const World::SkinCluster& cluster = skins[c];
        const be<uint8_t>* parents = cluster.parentIndices.Get();
        for (int s = 0; s < cluster.sectionCount.get(); ++s)
        {
            const World::EvaluatorSkinSection& section = cluster.sections.Get()[s];
            const int start = section.start.get();
            for (int j = 0; j < section.size.get(); ++j)
            {
                Math::Matrix43 local;
                SkeletonLocalMatrix(local, start + j, translations, rotations, scales);
                // Parents are indices within the cluster and already computed, as CheckCluster
                // demands parent < j.
                const int parent = parents[j].get();
                if (parent == kNoParentJoint)
                {
                    clusterOut[j] = local;
                }
                else if (scales)
                {
                    // The child is not scaled by its parent's own scale; its
                    // position still follows the whole parent.
                    Math::Matrix43 unscaled = clusterOut[parent];
                    // One division is enough: the parent was stripped of its own parent's scale in
                    // the same way, so the only scale left in it is its own.
                    SkeletonRemoveScale(unscaled, scales[start + parent]);
                    Math::Vector position;
                    // Under an unrotated root at the origin with scale 2, a child at x = 3 lands
                    // at x = 6 but keeps its own size.
                    Math::Mul(position, local.GetPos(), clusterOut[parent]);
                    Math::Mul(clusterOut[j], local, unscaled);
                    // Must follow the multiplication, which left a position computed from the
                    // unscaled parent.
                    clusterOut[j].SetPos(position);
                }
                else
                {
                    Math::Mul(clusterOut[j], local, clusterOut[parent]);
                }
            }
        }
        clusterOut += cluster.jointCount.get();
    }
    // Runs after the joints because a group may hang from one. Unlike joints, groups inherit their
    // parent's scale in full.
    for (int g = 0; g < groupCount; ++g)
    {
        Math::Matrix43 local;
        SkeletonLocalMatrix(local, groups[g].evalIndex.get(), translations, rotations, scales);
        // One number covers three cases. With 4 groups, -1 means no parent, 0 to 3 an earlier
        // group and 6 the joint 6 - 4 = 2.
        const int parent = groups[g].parent.get();
        if (parent < 0)
            groupsOut[g] = local;
        else if (parent < groupCount)
            Math::Mul(groupsOut[g], local, groupsOut[parent]);
        else
            Math::Mul(groupsOut[g], local, jointsOut[parent - groupCount]);
    }
    // Refers to the caller's buffer and is no copy, so it also shows what ApplyInverseBind later
    // does to these matrices.
    hackEvalResults = jointsOut;
}

// The inverse bind is the left factor: a vertex goes from the bind pose into the joint's space
// first and from there to the posed position. Afterwards the matrices suit skinning but no longer
// give the joints' own placement.
void Skeleton::ApplyInverseBind(Math::Matrix43* joints) const
{
    for (int c = 0; c < skinCount; ++c)
    {
        const World::SkinCluster& cluster = skins[c];
        Math::Matrix43* out = joints + cluster.jointStart.get();
        const Sext::Matrix43POD* inverseBind = cluster.invBindMat.Get();
        for (int j = 0; j < cluster.jointCount.get(); ++j)
            Math::Mul(out[j], Sext::LoadMatrix43(inverseBind[j]), out[j]);
    }
}

bool SkeletonCheck(const World::SkeletonBlobAsset& blob, size_t size, std::string* error)
{
    if (blob.evalCount.get() == 0)
        return SkeletonFail(error, "a skeleton without an evaluator has no channel count");
    const int channels = reinterpret_cast<const World::EvaluatorInfo*>(&blob + 1)->transformCount.get();
    const int groupCount = blob.groupCount.get();
    const int jointTotal = blob.skinJointTotal.get();
    // An offset equal to the size passes; the blob then simply has no map.
    if (SkeletonMapOffset(blob) > size)
        return SkeletonFail(error, "the skeleton's clusters end past its blob");
    // The clusters are the last table before the map, so their start is found by stepping back
    // from the map's offset.
    const World::SkinCluster* clusters =
        reinterpret_cast<const World::SkinCluster*>(reinterpret_cast<const uint8_t*>(&blob) + SkeletonMapOffset(blob) -
                                                    sizeof(World::SkinCluster) * blob.skinCount.get());
    // Checked as a sum because ProcessEvaluatedJoints writes the clusters one after another. In a
    // buffer of 20, two clusters of 12 joints starting at 0 and 8 each pass CheckCluster, yet
    // together they need 24.
    int jointOutputs = 0;
    for (int c = 0; c < blob.skinCount.get(); ++c)
    {
        if (!CheckCluster(clusters[c], c, channels, jointTotal, error))
            return false;
        jointOutputs += clusters[c].jointCount.get();
    }
    if (jointOutputs > jointTotal)
        return SkeletonFail(error, "the clusters evaluate " + std::to_string(jointOutputs) +
                                       " joints, more than the joint buffer's " + std::to_string(jointTotal));
    const World::GroupNode* groups = reinterpret_cast<const World::GroupNode*>(
        reinterpret_cast<const uint8_t*>(&blob) + sizeof(World::SkeletonBlobAsset) + 4u * blob.evalCount.get());
    for (int g = 0; g < groupCount; ++g)
    {
        const std::string where = "group " + std::to_string(g);
        // The evaluator index of a group is used directly as a channel number in
        // ProcessEvaluatedJoints.
        if (groups[g].evalIndex.get() >= channels)
            return SkeletonFail(error, where + " reads channel " + std::to_string(groups[g].evalIndex.get()) +
                                           " of " + std::to_string(channels));
        const int parent = groups[g].parent.get();
        // Uses the numbering ProcessEvaluatedJoints reads: with 4 groups and 10 evaluated joints,
        // 4 to 13 are joints, and group 2 may hang from group 0 or 1 but not from 3. Of the
        // negative numbers only -1 is accepted.
        const bool earlierGroup = parent >= 0 && parent < g;
        const bool joint = parent >= groupCount && parent - groupCount < jointOutputs;
        if (parent != -1 && !earlierGroup && !joint)
            return SkeletonFail(error, where + " has parent " + std::to_string(parent) +
                                           ", neither an earlier group nor an evaluated joint");
    }
    // CreateFromBlob casts this total to int, where a larger value would not fit.
    if (blob.morphWeightTotal.get() > uint32_t(INT32_MAX))
        return SkeletonFail(error, std::to_string(blob.morphWeightTotal.get()) +
                                       " morph weights, more than a count holds");
    return true;
}

const int8_t* SkeletonTransformMap(const World::SkeletonBlobAsset& blob, size_t size, int* mapCount)
{
    // The map has no stored length: each byte after the clusters counts as an entry. When none is
    // left the count is 0 and the returned pointer must not be read.
    const size_t at = SkeletonMapOffset(blob);
    *mapCount = at < size ? static_cast<int>(size - at) : 0;
    return reinterpret_cast<const int8_t*>(&blob) + at;
}

} // namespace Graphics
