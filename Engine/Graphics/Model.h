// Model prototypes and models. A prototype (Graphics::ModelPrototype) is the
// shared, read-only description of a model: one builder per geometry, the
// renderables' geometries and transforms, the local child transforms and their
// parents, the placed reference models merged into it, its instance-parameter
// keys, part definitions and skeleton. A model (Graphics::Model) is one live
// instance: its root transform, its geometries and renderables made by the
// builders, its world-transform, joint and morph-weight buffers and the dirty
// bits that keep its world transforms up to date. The prototype computes once
// how large a model's block is; every model lives in one caller block.
//
// Transform numbers: 0 is the model's root, n is child transform n - 1; the
// prototype's own child transforms come first (1 to nonRefTransformCount), then
// those copied from merged reference instances. A parent always comes before
// its children.
#pragma once

#include "Engine/Graphics/Geometry.h"
#include "Engine/Graphics/Renderable.h"
#include "Schema/World/ModelAsset.h"

#include <cstdint>
#include <string>

namespace World {
class CollisionMeshBlobEntity;
}

namespace Graphics {

class Model;
class Scene;
class Skeleton;

// One ring of per-frame buffers (world transforms, joint matrices, morph
// weights): the buffer of the current frame and the next one to take.
template <class T>
struct ModelBufferRing
{
    T* data = nullptr;
    ModelBufferRing* next = nullptr;
    uint32_t updateFrame = 0xFFFFFFFF; // the update frame that last took it
};
using ModelXformBuffer = ModelBufferRing<Renderable3DTransform>;
using ModelJointBuffer = ModelBufferRing<Math::Matrix43>;
using ModelMorphWeightBuffer = ModelBufferRing<float>;

class ModelPrototype
{
public:
    // One placed instance of a reference model.
    struct PerInstanceData
    {
        int rootTransformIndex; // placing transform - 1; -1: the model's root
        int collFilter;
    };

    // One distinct reference model and this model's instances of it.
    struct ReferenceModelEntry
    {
        // The instance's placement in model space: its placing transform under
        // each of its ancestors; the identity on the root.
        void GetInstanceMatrix(const ModelPrototype& proto, int i, Math::Matrix43& out) const;

        uint64_t id = 0; // the reference model's uid
        World::CollisionMeshBlobEntity* collMesh = nullptr;
        PerInstanceData* instances = nullptr;
        uint16_t numChildTransforms = 0; // merged per instance (0: not merged)
        uint16_t numInstances = 0;
        uint16_t childTransformOffset = 0; // first merged child transform of the first instance
        uint16_t numRenderables = 0;       // merged per instance (0: not merged)
        uint16_t firstRenderableOffset = 0;
    };

    // Stores the arrays and sizes a model (InitCreateModelSize).
    void Create(Builder** builders, uint16_t* renderableGeomMap, Math::Matrix43* childTransforms,
                uint16_t* childTransformParents, uint16_t* renderableTransformMap, ReferenceModelEntry* refModelEntries,
                int geomCount, int renderableCount, int nonRefTransformCount, int refModelCount,
                uint32_t instanceParamCount, const be<uint64_t>* instanceParamKey,
                const World::ModelInstanceParamData* instanceParamData,
                const World::ModelPartDefinition* modelPartDefinitions, int modelPartCount, Skeleton* skeleton,
                bool segmentedModel);

    // createSize and createAlign: every piece CreateModel carves, in its order.
    void InitCreateModelSize();

    // Builds `model` in `memory` (createSize bytes at createAlign or more): its
    // world transforms, its copy of the local transforms (segmented), joint and
    // morph-weight buffers, geometries (attached, or attached for one frame when
    // `temporary`), renderables and dirty bits. A non-segmented model uses
    // `childTransforms` when given, else the prototype's. False, with a report
    // and nothing made, for a block too small or misaligned.
    bool CreateModel(Model& model, void* memory, int size, const Math::Matrix43& rootTransform, bool temporary,
                     Math::Matrix43* childTransforms);

    int GetChildTransformCount() const { return nonRefTransformCount + refTransformCount; }
    Builder* GetBuilder(int i) const { return builders[i]; }
    // The entries equal to `key` (0 when none) and the first of their records.
    int InstanceParamLookup(uint64_t key, const World::ModelInstanceParamData*& first) const;
    // Entry i, or null out of range.
    const ReferenceModelEntry* GetReferenceModelEntry(int i) const;
    // The entry holding the n-th reference instance (entries counted in order)
    // and the instance's number within it; entry null past the last instance.
    void GetReferenceModelInfoFromInstanceNumber(int n, const ReferenceModelEntry*& entry, int& localIndex) const;

    Builder** builders = nullptr;              // own geometries first, then merged ones
    uint16_t* renderableGeomMap = nullptr;     // geometry of each renderable
    Math::Matrix43* childTransforms = nullptr; // local child transforms
    uint16_t* childTransformParents = nullptr; // transform number of each one's parent
    uint16_t* renderableTransformMap = nullptr;
    uint32_t instanceParamCount = 0;
    const be<uint64_t>* instanceParamKey = nullptr; // ascending
    const World::ModelInstanceParamData* instanceParamData = nullptr;
    const World::ModelPartDefinition* modelPartDefinitions = nullptr;
    ReferenceModelEntry* refModelEntries = nullptr;
    uint16_t geomCount = 0;
    uint16_t renderableCount = 0;
    uint16_t nonRefTransformCount = 0;
    uint16_t modelPartCount = 0;
    uint16_t refInstanceCount = 0;
    uint16_t refModelCount = 0;
    uint16_t refTransformCount = 0;
    Skeleton* skeleton = nullptr;
    int createSize = 0;
    int createAlign = 16;
    bool segmentedModel = false;

private:
    enum ModelPiece
    {
        MP_WORLD,
        MP_REF_WORLD,
        MP_LOCAL_COPY,
        MP_JOINTS,
        MP_JOINT_RING,
        MP_MORPH_WEIGHTS,
        MP_MORPH_RING,
        MP_XFORM_RING,
        MP_GEOM_POINTERS,
        MP_REND_POINTERS,
        MP_GEOMETRY,
        MP_RENDERABLE,
        MP_DIRTY_BITS,
        MP_COUNT
    };

    // place(piece, index, bytes, align) for every piece of a model's block, in
    // the order CreateModel carves them.
    template <class Place>
    void ForEachModelPiece(Place&& place) const;
};

// --- Building a prototype from its record ---------------------------------------

// The entities a prototype record names, found by its entity.
class ModelResolver
{
public:
    // The builder of a static or skin geometry entity; null when none is loaded.
    virtual Builder* GetGeometryBuilder(uint64_t uid) = 0;
    // A model prototype entity's prototype; null when none is loaded.
    virtual ModelPrototype* GetModelPrototype(uint64_t uid) = 0;
    // The collision mesh of a reference model, or none.
    virtual World::CollisionMeshBlobEntity* GetCollisionMesh(uint64_t uid) = 0;

protected:
    ~ModelResolver() = default;
};

// The merged totals of a prototype record (its own geometries, renderables and
// child transforms plus those of every merged reference instance) and the
// block its prototype's arrays take.
struct ModelPrototypeLayout
{
    int refModelCount = 0;
    int refInstanceCount = 0;
    int geomCount = 0;
    int renderableCount = 0;
    int childTransformCount = 0;
    int size = 0;  // bytes of the arrays
    int align = 1; // their alignment
};

// Measures a record (its arrays inside its blob) with the entities it names,
// and checks that what it says is consistent: every uid names a loaded entity,
// renderables name geometries and transforms of the model, parents come before
// their children, reference instances are placed by the model's own transforms
// and merged either all or none within a run, parts and instance parameters
// name renderables and geometries of the model, keys ascend, totals fit 16
// bits, and a skeleton fits the model (its transform map covers the child
// transforms, its clusters skin skin geometries whose joints and virtual bones
// lie in the cluster, and its morph weights cover every geometry's morphs).
// False, with the reason in `error`, otherwise.
bool MeasureModelPrototype(World::ModelPrototypeAsset& record, ModelResolver& resolver, const Skeleton* skeleton,
                           ModelPrototypeLayout& out, std::string* error);

// The merged prototype of a record in `memory` (`size` bytes at the layout's
// alignment): own geometries first, each merged reference model's appended
// once; per merged instance a copy of the reference model's child transforms
// under its placing transform and its renderables on them. The keys,
// instance-parameter records and parts stay in the record. False, with the
// reason in `error`, for a record MeasureModelPrototype refuses or a block too
// small.
bool CreateModelPrototype(ModelPrototype& proto, World::ModelPrototypeAsset& record, ModelResolver& resolver,
                          Skeleton* skeleton, void* memory, int size, std::string* error);

class Model
{
public:
    // Stores everything (the prototype's local transforms when
    // `childTransforms` is null), hides every renderable and marks every
    // transform dirty.
    void Create(ModelPrototype* proto, Geometry** geoms, Renderable3D** renderables,
                const Math::Matrix43& rootTransform, ModelXformBuffer* xforms, Renderable3DTransform* refChildXforms,
                ModelJointBuffer* joints, ModelMorphWeightBuffer* morphWeights, uint32_t* dirtyBits,
                Math::Matrix43* childTransforms);
    // Gives the renderables and geometries back to their builders; the caller
    // then frees the block.
    void Destroy();

    // A root equal to the current one within 1.0e-5 per element changes nothing.
    void SetRootTransform(const Math::Matrix43& m);
    void SetChildTransform(int i, const Math::Matrix43& m);

    // Bit n is transform number n.
    void XformSetDirty(int bit);
    bool XformIsDirty(int bit) const { return (xformDirtyBits[bit >> 5] >> (bit & 31)) & 1; }
    void DirtyTransformBitsSet();
    void DirtyTransformBitsClean();

    // Recomputes the dirty world transforms (a transform under a dirty parent is
    // dirty too) and gives them to the renderables, then clears the bits.
    void CommitWorldTransformAttached();
    // The world matrix of the root and of every child transform into `out`
    // (count + 1), recomputing the dirty ones; the bits stay.
    void CalcWorldChildTransforms(Math::Matrix43* out);

    // This update frame's buffer of each ring, taking the next one when the
    // current was taken in another frame (`advanced` set then). Null without one.
    Math::Matrix43* NextJointMatrices(bool& advanced);
    float* NextMorphWeights(bool& advanced);

    // The reference-model entry of uid `id` and its number, or null.
    const ModelPrototype::ReferenceModelEntry* GetReferenceModel(uint64_t id, int& index) const;
    Renderable3D* GetRenderable(int i) const { return renderables[i]; }
    int GetPartCount() const { return modelProto->modelPartCount; }
    int GetChildTransformCount() const { return childTransformCount; }

    // Puts every renderable not yet shown in `scene` into it.
    void Show(Scene* scene);
    // Takes every shown renderable out of `scene`.
    void Hide(Scene* scene);
    // Show and Hide for the run of renderables of part id `part`; nothing when
    // `part` is not below the part count.
    void ShowPart(Scene* scene, uint32_t part);
    void HidePart(Scene* scene, uint32_t part);

    // Every renderable's distances: s x its geometry's off and vertex-LOD distances.
    void AmendLODScale(float s);
    // Every renderable drawn at every distance with its first index level.
    void DisableLOD();

    Math::Matrix43 rootTransform = Math::_matIdentity;
    uint16_t visibleCount = 0; // renderables shown in a scene
    uint16_t childTransformCount = 0;
    uint16_t renderableCount = 0;
    uint16_t renderCustomizerCount = 0;
    Renderable3D** renderables = nullptr;
    ModelXformBuffer* xforms = nullptr;
    ModelJointBuffer* joints = nullptr;
    ModelMorphWeightBuffer* morphWeights = nullptr;
    ModelPrototype* modelProto = nullptr;
    Geometry** geoms = nullptr;
    Math::Matrix43* childTransforms = nullptr;
    const uint16_t* childTransformParents = nullptr;
    const uint16_t* renderableTransformMap = nullptr;
    Renderable3DTransform* refModelInstanceChildXforms = nullptr;
    uint16_t dirtyRefChildTransformCount = 0;
    uint16_t dirtyNonRefChildTransformCount = 0;
    uint32_t* xformDirtyBits = nullptr;

private:
    const World::ModelPartDefinition* FindPart(uint32_t part) const;
    void ShowRun(Scene* scene, int first, int count);
    void HideRun(Scene* scene, int first, int count);
    // The world matrix of transform number n among the reference transforms or
    // the world buffer.
    const Renderable3DTransform& WorldOf(int n) const;
    void SetBit(int bit) { xformDirtyBits[bit >> 5] |= 1u << (bit & 31); }
};

} // namespace Graphics
