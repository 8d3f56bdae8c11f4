// Skeletons: an animation sample turned into the group matrices that drive a
// model's child transforms and the skin-joint matrices that skin geometry blends,
// with the inverse bind applied. A skeleton reads its blob in place
// (Schema/World/SkeletonAsset.h) and holds nothing per model.
#pragma once

#include "Engine/Math/Matrix.h"
#include "Schema/World/ComboAnimAsset.h"
#include "Schema/World/SkeletonAsset.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Graphics {

class Geometry;
class Model;

class Skeleton
{
public:
    // Over the blob's arrays. `evalCBs` holds one user-scale byte per evaluator
    // (cleared here); `transformToGroupMap` one signed byte per model child
    // transform, `mapCount` of them.
    void Create(const World::EvaluatorInfo* evals, int evalCount, uint8_t* evalCBs, const World::GroupNode* groups,
                int groupCount, const World::SkinCluster* skins, int skinCount, int skinJointTotal,
                const int8_t* transformToGroupMap, int mapCount, int morphWeightTotal);

    // Checks the blob of `size` bytes (SkeletonCheck) and creates the skeleton
    // over it; `evalCBs` holds one byte per evaluator. False, with the reason in
    // `error`, for a refused blob.
    bool CreateFromBlob(const World::SkeletonBlobAsset& blob, size_t size, uint8_t* evalCBs, std::string* error);

    // Samples every channel of `anim` at `time` into scratch on the thread's
    // stack (channels the animation does not name keep the identity) and builds
    // the matrices (ProcessEvaluatedJoints). `descale` is not read. False when the
    // thread's stack cannot hold the scratch; nothing is written then.
    bool Evaluate(Math::Matrix43* groupsOut, Math::Matrix43* jointsOut, const Math::Matrix33* descale,
                  const World::ComboAnimBlobAssetV2& anim, float time, bool withScale, uint8_t* scaleFlags);

    // Joint matrices cluster by cluster (local scale, rotation and translation
    // of each joint's channel, under its parent, the parent's own scale removed
    // when scales are given), then the group matrices. `scales` may be null.
    void ProcessEvaluatedJoints(Math::Matrix43* groupsOut, Math::Matrix43* jointsOut,
                                const Math::Vector* translations, const Math::Quaternion* rotations,
                                const Math::Vector* scales);

    // Each cluster's joint matrices from `jointStart` with their inverse bind
    // applied first.
    void ApplyInverseBind(Math::Matrix43* joints) const;

    // Whether `anim` carries scale channels (flag bit 0); written to flags[0].
    static bool StreamHasScale(uint8_t* flags, const World::ComboAnimBlobAssetV2& anim);

    // One full evaluation of `anim` at `time` for `model`: the joints into this
    // frame's joint buffer (the skin geometries pointed at it when it is a new
    // one), the morph weights of the time into this frame's weight buffer, the
    // group matrices into the child transforms they drive, the inverse bind
    // applied. False, with no pose written, when the thread's stack cannot
    // hold the scratch. The model's prototype passed MeasureModelPrototype with
    // this skeleton.
    bool Evaluate(Model& model, const World::ComboAnimBlobAssetV2& anim, float time);
    // Each child transform the transform map gives a group takes that group's
    // matrix (marked dirty); then the inverse bind.
    void SendTransformToRenderables(Model& model, const Math::Matrix43* groups, Math::Matrix43* joints) const;
    // Each cluster's geometries skin with the cluster's matrices of `joints`.
    void SetSkinMatrices(Math::Matrix43* joints, Geometry* const* geoms) const;
    void AmendSkinMatrices(Math::Matrix43* joints, Model& model) const;
    // Each geometry in model order takes the next run of `weights`, as long as
    // its morphs.
    void SetMorphWeights(float* weights, Geometry* const* geoms, int geomCount) const;
    void AmendMorphWeights(float* weights, Model& model) const;
    // Each cluster's geometries take its virtual bones.
    void InitWiiVBones(Model& model) const;

    int GetTotalTransformCount() const { return totalTransformCount; }
    int GetGroupCount() const { return groupCount; }
    int GetSkinJointTotal() const { return skinJointTotal; }
    int GetMorphWeightTotal() const { return morphWeightTotal; }
    int GetMapCount() const { return mapCount; }

    const World::EvaluatorInfo* evals = nullptr;
    int evalCount = 0;
    uint8_t* evalCBs = nullptr; // userScale of each evaluator
    int totalTransformCount = 0;
    const World::GroupNode* groups = nullptr;
    int groupCount = 0;
    const World::SkinCluster* skins = nullptr;
    int skinCount = 0;
    int skinJointTotal = 0;
    int morphWeightTotal = 0;
    const int8_t* transformToGroupMap = nullptr;
    int mapCount = 0;
    bool userScale = false;
    const Math::Matrix43* hackEvalResults = nullptr; // the joints of the last evaluation
};

// Checks a skeleton blob of `size` bytes beyond what its record's walk checks: an
// evaluator to take the channel count from; groups whose channel exists and whose
// parent is computed before them (an earlier group or a skin joint); clusters
// whose joints lie in the joint buffer, whose sections' channels exist and fit the
// cluster, whose joints' parents come before them and whose virtual bones blend
// joints of the cluster. False, with the reason in `error`, otherwise.
bool SkeletonCheck(const World::SkeletonBlobAsset& blob, size_t size, std::string* error);

// The transform-to-group map after the clusters of a checked blob, and how many
// bytes of the blob it may take.
const int8_t* SkeletonTransformMap(const World::SkeletonBlobAsset& blob, size_t size, int* mapCount);

} // namespace Graphics
