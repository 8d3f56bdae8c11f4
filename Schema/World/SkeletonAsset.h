// The skeleton blob (type SkeletonBlob): a 12-byte header followed, without
// alignment, by the evaluators, the group nodes and the skin clusters.
#pragma once

#include "Schema/Sext/Vectors.h"

namespace World {

struct EvaluatorInfo
{
    be<uint8_t> transformCount;
    be<uint8_t> tranChannel;
    be<uint8_t> quatChannel;
    be<uint8_t> scaleChannel;

    QX_FIELDS(transformCount, tranChannel, quatChannel, scaleChannel)
};
static_assert(sizeof(EvaluatorInfo) == 4);

struct GroupNode
{
    be<uint16_t> evalIndex;
    be<int16_t> parent; // -1: none

    QX_FIELDS(evalIndex, parent)
};
static_assert(sizeof(GroupNode) == 4);

struct EvaluatorSkinSection
{
    be<uint16_t> start; // first channel
    be<uint8_t> size;   // joints
    be<uint8_t> pad;

    QX_FIELDS(start, size, pad)
};
static_assert(sizeof(EvaluatorSkinSection) == 4);

// A virtual bone blended from two joints.
struct WiiSkinVBone
{
    be<uint8_t> srcBone[2];
    be<uint8_t> srcWeight[2];

    QX_FIELDS(srcBone, srcWeight)
};
static_assert(sizeof(WiiSkinVBone) == 4);

// A skin cluster, as stored.
struct SkinCluster
{
    Pointer32<be<uint8_t>> parentIndices; // per joint: the parent within the cluster, 255 none
    Pointer32<EvaluatorSkinSection> sections;
    Pointer32<Sext::Matrix43POD> invBindMat;        // per joint
    Pointer32<Sext::Matrix33POD> descaleInvBindMat; // per joint
    Pointer32<be<uint8_t>> geomIndices;             // the model geometries this cluster skins
    Pointer32<WiiSkinVBone> wiiVBoneList;
    be<uint16_t> geomCount;
    be<uint8_t> sectionCount;
    be<uint8_t> jointCount;
    be<uint16_t> jointStart; // first of the cluster's matrices in the model's joint buffer
    be<uint16_t> wiiVBoneCount;

    template <class V>
    void VisitFields(V& v)
    {
        v.Counted("parentIndices", parentIndices, jointCount);
        v.Counted("sections", sections, sectionCount);
        v.Counted("invBindMat", invBindMat, jointCount.get());
        v.Counted("descaleInvBindMat", descaleInvBindMat, jointCount.get());
        v.Counted("geomIndices", geomIndices, geomCount);
        v.Counted("wiiVBoneList", wiiVBoneList, wiiVBoneCount);
        v("jointStart", jointStart);
    }
};
static_assert(sizeof(SkinCluster) == 32);

struct SkeletonBlobAsset
{
    be<uint8_t> evalCount;
    be<uint8_t> groupCount;
    be<uint8_t> skinCount;
    be<uint8_t> pad;
    be<uint16_t> skinJointTotal;
    be<uint16_t> totalTransformCount; // not read at run time
    be<uint32_t> morphWeightTotal;

    // One signed byte per child transform of the model follows the clusters (the
    // group that drives it, -1 none); the model, not this blob, knows how many.
    std::span<EvaluatorInfo> Evaluators() { return Fields::FollowingOf<EvaluatorInfo>(*this, "evaluators"); }
    std::span<GroupNode> Groups() { return Fields::FollowingOf<GroupNode>(*this, "groups"); }
    std::span<SkinCluster> Clusters() { return Fields::FollowingOf<SkinCluster>(*this, "clusters"); }

    template <class V>
    void VisitFields(V& v)
    {
        v("pad", pad);
        v("skinJointTotal", skinJointTotal);
        v("totalTransformCount", totalTransformCount);
        v("morphWeightTotal", morphWeightTotal);
        Fields::Tail tail(*this);
        v.Following("evaluators", tail.Of<EvaluatorInfo>(1), evalCount);
        v.Following("groups", tail.Of<GroupNode>(1), groupCount);
        v.Following("clusters", tail.Of<SkinCluster>(1), skinCount);
    }
};
static_assert(sizeof(SkeletonBlobAsset) == 12);

} // namespace World
