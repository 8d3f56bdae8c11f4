// Model prototypes and models: the model block, its transforms and their dirty
// bits, visibility in scenes and levels of detail.
#include "Engine/Graphics/Model.h"

#include "Engine/Graphics/Scene.h"
#include "Engine/Graphics/Skeleton.h"
#include "Engine/Memory/Rounding.h"
#include "Engine/Memory/StackAllocator.h"
#include "Engine/System/Globals.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace Graphics {

namespace {

constexpr float kRootEpsilon = 1.0e-5f;   // a root this close to the current one is the same
constexpr float kNoLodDistance = 1.0e19f; // drawn at every distance

// One bit per transform plus one for the root, rounded up to whole 32-bit words: 31 child
// transforms give 63 / 32 = 1 word, 32 give 64 / 32 = 2.
int DirtyWordCount(int transforms)
{
    return (transforms + 1 + 31) / 32;
}

// This frame's buffer of a ring: the next one when the current one was taken
// in another update frame.
template <class T>
T* TakeRingBuffer(ModelBufferRing<T>*& ring, bool& advanced)
{
    advanced = false;
    // A model without a skeleton or without morph weights has no such ring, so the caller gets
    // null with `advanced` false.
    if (!ring)
        return nullptr;
    const uint32_t frame = static_cast<uint32_t>(Globals::updateFrameNumber);
    // The frame number is compared for inequality alone, so its wrapping round does no harm. A
    // second call in the same frame returns the same buffer with `advanced` false, and the caller
    // can tell the first taking of a frame from later ones.
    if (ring->updateFrame != frame)
    {
        // `ring` refers to the model's own pointer, so the model itself moves on to the next
        // buffer. In a ring of one, next is the same node: the data pointer stays the same, but
        // `advanced` still reports the new frame.
        ring = ring->next;
        ring->updateFrame = frame;
        advanced = true;
    }
    return ring->data;
}

// Builds the node in memory the caller has already carved out. It links to itself, so
// TakeRingBuffer can follow `next` without a null check even with a single buffer.
template <class T>
ModelBufferRing<T>* MakeRing(void* memory, T* data)
{
    auto* ring = new (memory) ModelBufferRing<T>();
    ring->data = data;
    ring->next = ring;
    return ring;
}

} // namespace

// --- ModelPrototype ------------------------------------------------------------------

void ModelPrototype::Create(Builder** builders_, uint16_t* renderableGeomMap_, Math::Matrix43* childTransforms_,
                            uint16_t* childTransformParents_, uint16_t* renderableTransformMap_,
                            ReferenceModelEntry* refModelEntries_, int geomCount_, int renderableCount_,
                            int nonRefTransformCount_, int refModelCount_, uint32_t instanceParamCount_,
                            const be<uint64_t>* instanceParamKey_,
                            const World::ModelInstanceParamData* instanceParamData_,
                            const World::ModelPartDefinition* modelPartDefinitions_, int modelPartCount_,
                            Skeleton* skeleton_, bool segmentedModel_)
{
    builders = builders_;
    renderableGeomMap = renderableGeomMap_;
    childTransforms = childTransforms_;
    childTransformParents = childTransformParents_;
    renderableTransformMap = renderableTransformMap_;
    refModelEntries = refModelEntries_;
    geomCount = static_cast<uint16_t>(geomCount_);
    renderableCount = static_cast<uint16_t>(renderableCount_);
    nonRefTransformCount = static_cast<uint16_t>(nonRefTransformCount_);
    refModelCount = static_cast<uint16_t>(refModelCount_);
    instanceParamCount = instanceParamCount_;
    instanceParamKey = instanceParamKey_;
    instanceParamData = instanceParamData_;
    modelPartDefinitions = modelPartDefinitions_;
    modelPartCount = static_cast<uint16_t>(modelPartCount_);
    skeleton = skeleton_;
    segmentedModel = segmentedModel_;
    // Totals over all placed instances: an entry with 3 instances of 4 transforms and one with 2
    // instances of 5 give 5 instances and 12 + 10 = 22 transforms. An entry that is not merged has
    // 0 child transforms, so it adds instances but no transforms.
    int instances = 0, transforms = 0;
    for (int i = 0; i < refModelCount; ++i)
    {
        instances += refModelEntries[i].numInstances;
        transforms += refModelEntries[i].numInstances * refModelEntries[i].numChildTransforms;
    }
    refInstanceCount = static_cast<uint16_t>(instances);
    refTransformCount = static_cast<uint16_t>(transforms);
    // Has to come last: the size depends on the counts, builders, skeleton and segmented flag
    // stored above, refTransformCount included.
    InitCreateModelSize();
}

// The one list of pieces behind both the measuring in InitCreateModelSize and the carving in
// CreateModel, so size and layout cannot drift apart. The order matters: the pointer arrays
// precede the geometries and renderables stored in them, and geometries precede the renderables
// made from them. A new piece belongs here, with its conditions.
template <class Place>
void ModelPrototype::ForEachModelPiece(Place&& place) const
{
    const int transforms = GetChildTransformCount();
    // The extra element is the root's world transform at index 0, so own child transform n sits at
    // index n.
    place(MP_WORLD, 0, sizeof(Renderable3DTransform) * (nonRefTransformCount + 1u), alignof(Renderable3DTransform));
    place(MP_REF_WORLD, 0, sizeof(Renderable3DTransform) * refTransformCount, alignof(Renderable3DTransform));
    if (segmentedModel)
        place(MP_LOCAL_COPY, 0, sizeof(Math::Matrix43) * size_t(transforms), alignof(Math::Matrix43));
    if (skeleton)
    {
        place(MP_JOINTS, 0, sizeof(Math::Matrix43) * size_t(skeleton->GetSkinJointTotal()), alignof(Math::Matrix43));
        place(MP_JOINT_RING, 0, sizeof(ModelJointBuffer), alignof(ModelJointBuffer));
        if (skeleton->GetMorphWeightTotal() > 0)
        {
            place(MP_MORPH_WEIGHTS, 0, sizeof(float) * size_t(skeleton->GetMorphWeightTotal()), alignof(float));
            place(MP_MORPH_RING, 0, sizeof(ModelMorphWeightBuffer), alignof(ModelMorphWeightBuffer));
        }
    }
    place(MP_XFORM_RING, 0, sizeof(ModelXformBuffer), alignof(ModelXformBuffer));
    place(MP_GEOM_POINTERS, 0, sizeof(Geometry*) * geomCount, alignof(Geometry*));
    place(MP_REND_POINTERS, 0, sizeof(Renderable3D*) * renderableCount, alignof(Renderable3D*));
    for (int i = 0; i < geomCount; ++i)
    {
        int align = 1;
        const int bytes = builders[i]->GetCreateGeometrySize(align);
        place(MP_GEOMETRY, i, size_t(bytes), size_t(align));
    }
    for (int j = 0; j < renderableCount; ++j)
    {
        int align = 1;
        // A renderable is sized by the builder of its geometry, looked up through
        // renderableGeomMap; several renderables can share one geometry and so one builder.
        const int bytes = builders[renderableGeomMap[j]]->GetCreateRenderableSize(align);
        place(MP_RENDERABLE, j, size_t(bytes), size_t(align));
    }
    place(MP_DIRTY_BITS, 0, sizeof(uint32_t) * size_t(DirtyWordCount(transforms)), alignof(uint32_t));
}

void ModelPrototype::InitCreateModelSize()
{
    // Offsets are counted from 0, each rounded up to its piece's alignment: 20 bytes used, then a
    // piece of 8 bytes at 16, gives 32 + 8 = 40. This matches real addresses only when the block
    // starts at a multiple of createAlign, the largest alignment met and at least 16.
    size_t size = 0, align = 16;
    ForEachModelPiece([&](ModelPiece, int, size_t bytes, size_t pieceAlign) {
        size = Memory::RoundUp(size, pieceAlign) + bytes;
        align = std::max(align, pieceAlign);
    });
    // Counts from stored data (a skeleton's joints and morph weights) can ask
    // for more than a block size holds: such a prototype makes no model.
    createSize = size <= size_t(INT32_MAX) ? static_cast<int>(size) : -1;
    createAlign = static_cast<int>(align);
}

bool ModelPrototype::CreateModel(Model& model, void* memory, int size, const Math::Matrix43& rootTransform,
                                 bool temporary, Math::Matrix43* childTransforms_)
{
    // The negative size is tested on its own because a createSize of -1 would pass the comparison
    // with any ordinary `size`.
    if (createSize < 0 || size < createSize || reinterpret_cast<uintptr_t>(memory) % unsigned(createAlign) != 0)
    {
        OSReport("ModelPrototype: a model needs %d bytes at a multiple of %d; %d bytes at %p were given\n", createSize,
                 createAlign, size, memory);
        return false;
    }
    Memory::StackAllocator allocator;
    allocator.Create(memory, size);
    // Pieces the walk leaves out, such as joints without a skeleton, keep a null entry. The code
    // below reads those entries under the same conditions that ForEachModelPiece places them.
    void* at[MP_COUNT] = {};
    Geometry** geoms = nullptr;
    Renderable3D** renderables = nullptr;
    // Repeats the measured walk, this time taking the memory. Builders allocate from the same
    // allocator, so each must use no more than the size it reported, or the later pieces run past
    // what createSize allowed for.
    ForEachModelPiece([&](ModelPiece piece, int index, size_t bytes, size_t align) {
        allocator.PushAlign(align);
        if (piece == MP_GEOMETRY)
        {
            Geometry* geometry = builders[index]->CreateGeometry(allocator);
            if (temporary)
                builders[index]->AttachTemporaryGeometry(geometry, nullptr);
            else
                builders[index]->AttachGeometry(geometry);
            geoms[index] = geometry;
        }
        else if (piece == MP_RENDERABLE)
        {
            // geoms[g] is already filled, since the walk finishes all geometries before the first
            // renderable.
            const int g = renderableGeomMap[index];
            renderables[index] = builders[g]->CreateRenderable(allocator, geoms[g], nullptr);
        }
        else
        {
            at[piece] = allocator.Alloc(bytes);
            if (piece == MP_GEOM_POINTERS)
                geoms = static_cast<Geometry**>(at[piece]);
            else if (piece == MP_REND_POINTERS)
                renderables = static_cast<Renderable3D**>(at[piece]);
        }
    });

    auto* world = static_cast<Renderable3DTransform*>(at[MP_WORLD]);
    // The block is raw memory, so the elements are constructed in place. Their matrices are
    // computed by the first commit, because Model::Create marks all transforms dirty.
    std::uninitialized_default_construct_n(world, nonRefTransformCount + 1);
    auto* refWorld = static_cast<Renderable3DTransform*>(at[MP_REF_WORLD]);
    std::uninitialized_default_construct_n(refWorld, refTransformCount);
    Math::Matrix43* locals = childTransforms_ ? childTransforms_ : childTransforms;
    if (segmentedModel)
    {
        // A segmented model gets its own copy, so SetChildTransform on it leaves the prototype's
        // array, shared with other models, unchanged. The `childTransforms_` argument is not used
        // in this case.
        locals = static_cast<Math::Matrix43*>(at[MP_LOCAL_COPY]);
        std::copy_n(childTransforms, GetChildTransformCount(), locals);
    }
    ModelJointBuffer* jointRing = nullptr;
    ModelMorphWeightBuffer* morphRing = nullptr;
    if (skeleton)
    {
        auto* joints = static_cast<Math::Matrix43*>(at[MP_JOINTS]);
        // Joints start at the identity, so the buffer holds valid matrices before anything writes
        // a pose.
        std::fill_n(joints, skeleton->GetSkinJointTotal(), Math::_matIdentity);
        jointRing = MakeRing(at[MP_JOINT_RING], joints);
        if (const int total = skeleton->GetMorphWeightTotal(); total > 0)
        {
            auto* weights = static_cast<float*>(at[MP_MORPH_WEIGHTS]);
            // The starting weights form a ramp: with 4 in total they are 0, 0.25, 0.5 and 0.75.
            for (int i = 0; i < total; ++i)
                weights[i] = float(i) / float(total);
            morphRing = MakeRing(at[MP_MORPH_RING], weights);
        }
    }
    ModelXformBuffer* xformRing = MakeRing(at[MP_XFORM_RING], world);
    auto* dirtyBits = static_cast<uint32_t*>(at[MP_DIRTY_BITS]);
    // The dirty bits are passed on uninitialised; Model::Create fills them.
    model.Create(this, geoms, renderables, rootTransform, xformRing, refWorld, jointRing, morphRing, dirtyBits, locals);
    return true;
}

// Binary search for the first equal key, then a step over its duplicates; this relies on the keys
// being ascending. Records run parallel to keys: with keys 3, 5, 5, 9, looking up 5 sets `first`
// to record 1 and returns 2, while looking up 4 sets it to null and returns 0.
int ModelPrototype::InstanceParamLookup(uint64_t key, const World::ModelInstanceParamData*& first) const
{
    const be<uint64_t>* keys = instanceParamKey;
    const be<uint64_t>* end = keys + instanceParamCount;
    const be<uint64_t>* lower =
        std::lower_bound(keys, end, key, [](const be<uint64_t>& k, uint64_t v) { return k.get() < v; });
    const be<uint64_t>* upper = lower;
    while (upper != end && upper->get() == key)
        ++upper;
    first = lower != upper ? instanceParamData + (lower - keys) : nullptr;
    return static_cast<int>(upper - lower);
}

const ModelPrototype::ReferenceModelEntry* ModelPrototype::GetReferenceModelEntry(int i) const
{
    return refModelEntries && i >= 0 && i < refModelCount ? &refModelEntries[i] : nullptr;
}

void ModelPrototype::GetReferenceModelInfoFromInstanceNumber(int n, const ReferenceModelEntry*& entry,
                                                             int& localIndex) const
{
    entry = nullptr;
    // `localIndex` is left unwritten here, so callers must check `entry` before using it.
    if (n < 0 || n >= refInstanceCount)
        return;
    // Each entry passed takes its instances off n. With entries of 2 and 3 instances, n = 4
    // becomes 2 after the first entry, which is below 3: the result is the second entry, instance
    // 2.
    for (int i = 0; i < refModelCount; ++i)
    {
        if (n < refModelEntries[i].numInstances)
        {
            entry = &refModelEntries[i];
            localIndex = n;
            return;
        }
        n -= refModelEntries[i].numInstances;
    }
}

void ModelPrototype::ReferenceModelEntry::GetInstanceMatrix(const ModelPrototype& proto, int i,
                                                            Math::Matrix43& out) const
{
    int at = instances[i].rootTransformIndex;
    if (at < 0)
    {
        out = Math::_matIdentity;
        return;
    }
    // Climbs from the placing transform towards the root. Parents are stored as transform numbers,
    // so subtracting 1 gives an array index, and the root's 0 becomes -1 and ends the loop. With
    // at = 2 under transform 2, itself under the root, the result is child 2 times child 1. The
    // model's root transform is left out, which keeps the result in model space.
    out = proto.childTransforms[at];
    for (int parent = proto.childTransformParents[at] - 1; parent >= 0;
         parent = proto.childTransformParents[parent] - 1)
        Math::Mul(out, out, proto.childTransforms[parent]);
}

// --- Model -------------------------------------------------------------------------

void Model::Create(ModelPrototype* proto, Geometry** geoms_, Renderable3D** renderables_,
                   const Math::Matrix43& rootTransform_, ModelXformBuffer* xforms_,
                   Renderable3DTransform* refChildXforms, ModelJointBuffer* joints_,
                   ModelMorphWeightBuffer* morphWeights_, uint32_t* dirtyBits, Math::Matrix43* childTransforms_)
{
    modelProto = proto;
    geoms = geoms_;
    renderables = renderables_;
    rootTransform = rootTransform_;
    xforms = xforms_;
    refModelInstanceChildXforms = refChildXforms;
    joints = joints_;
    morphWeights = morphWeights_;
    xformDirtyBits = dirtyBits;
    childTransforms = childTransforms_ ? childTransforms_ : proto->childTransforms;
    childTransformParents = proto->childTransformParents;
    renderableTransformMap = proto->renderableTransformMap;
    childTransformCount = static_cast<uint16_t>(proto->GetChildTransformCount());
    renderableCount = proto->renderableCount;
    visibleCount = 0;
    renderCustomizerCount = 0;
    // ShowRun and HideRun decide by showScene, so it has to agree with the visibleCount of 0 set
    // above.
    for (int j = 0; j < renderableCount; ++j)
        renderables[j]->showScene = nullptr;
    // Reads modelProto, xformDirtyBits and childTransformCount, so it must follow their
    // assignment.
    DirtyTransformBitsSet();
}

// Renderables go first because each finds its builder through its geometry, which must still exist
// at that point.
void Model::Destroy()
{
    for (int j = 0; j < renderableCount; ++j)
        renderables[j]->geom->builder->DestroyRenderable(renderables[j]);
    for (int i = 0; i < modelProto->geomCount; ++i)
        modelProto->builders[i]->DestroyGeometry(geoms[i]);
}

// Compares with the stored root, which a skipped call leaves alone, so slow drift is not lost: an
// element creeping from 0 by 0.4e-5 per call is skipped at 0.4e-5 and 0.8e-5 and taken at 1.2e-5.
// A NaN element fails the comparison and counts as a change.
void Model::SetRootTransform(const Math::Matrix43& m)
{
    bool same = true;
    for (int r = 0; r < 3 && same; ++r)
    {
        for (int c = 0; c < 4 && same; ++c)
            same = std::fabs(m.v[r].data[c] - rootTransform.v[r].data[c]) <= kRootEpsilon;
    }
    if (same)
        return;
    rootTransform = m;
    // Marking the root alone is enough; the commit spreads it to the whole model.
    XformSetDirty(0);
}

// `i` is a child index, one less than the transform number used for the bit. Unlike the root, the
// new matrix is not compared with the old one.
void Model::SetChildTransform(int i, const Math::Matrix43& m)
{
    childTransforms[i] = m;
    XformSetDirty(i + 1);
}

void Model::XformSetDirty(int bit)
{
    // The counts tell the commit which walks to run, so a bit already set must not be counted
    // twice. The root has no count, since the commit tests its bit directly.
    if (XformIsDirty(bit))
        return;
    SetBit(bit);
    if (bit == 0)
        return;
    if (bit <= modelProto->nonRefTransformCount)
        ++dirtyNonRefChildTransformCount;
    else
        ++dirtyRefChildTransformCount;
}

void Model::DirtyTransformBitsSet()
{
    // Whole words are filled, so spare bits above the last transform are set too; the walks stop
    // at childTransformCount and do not look at them.
    std::fill_n(xformDirtyBits, DirtyWordCount(childTransformCount), 0xFFFFFFFFu);
    dirtyNonRefChildTransformCount = modelProto->nonRefTransformCount;
    dirtyRefChildTransformCount = modelProto->refTransformCount;
}

void Model::DirtyTransformBitsClean()
{
    std::fill_n(xformDirtyBits, DirtyWordCount(childTransformCount), 0u);
    dirtyNonRefChildTransformCount = 0;
    dirtyRefChildTransformCount = 0;
}

// With 3 own transforms, numbers 0 to 3 are world buffer entries 0 to 3, and number 4 is reference
// entry 0.
const Renderable3DTransform& Model::WorldOf(int n) const
{
    const int nonRef = modelProto->nonRefTransformCount;
    return n <= nonRef ? xforms->data[n] : refModelInstanceChildXforms[n - nonRef - 1];
}

void Model::CommitWorldTransformAttached()
{
    const int nonRef = modelProto->nonRefTransformCount;
    const bool rootDirty = XformIsDirty(0);
    // All world matrices depend on the root, so a moved root makes the whole model dirty and sets
    // both counts to their full totals.
    if (rootDirty)
        DirtyTransformBitsSet();
    if (!rootDirty && dirtyNonRefChildTransformCount == 0 && dirtyRefChildTransformCount == 0)
        return;
    Renderable3DTransform* world = xforms->data;
    // The root is tested as well as the count, because a model with no own child transforms has a
    // count of 0 even when its root moved.
    const bool nonRefDirty = rootDirty || dirtyNonRefChildTransformCount > 0;
    if (nonRefDirty)
    {
        world[0].worldMat = rootTransform;
        world[0].RefreshScale();
    }
    if (dirtyNonRefChildTransformCount > 0)
    {
        // Parents have lower numbers than their children, so one ascending pass carries a change
        // down a whole chain: with 3 under 2 under 1 and just 1 dirty, 2 is marked in time for 3
        // to see it. SetBit is used without counting, as the counts are cleared at the end.
        for (int i = 1; i <= nonRef; ++i)
        {
            const int parent = childTransformParents[i - 1];
            if (XformIsDirty(parent))
                SetBit(i);
            if (!XformIsDirty(i))
                continue;
            Math::Mul(world[i].worldMat, childTransforms[i - 1], world[parent].worldMat);
            world[i].RefreshScale();
        }
    }
    // Reference transforms follow any moved parent, whether a reference
    // transform set on its own or one they inherit from (an own transform that
    // places an instance included), so the walk covers them all.
    bool refDirty = false;
    if (nonRefDirty || dirtyRefChildTransformCount > 0)
    {
        for (int n = nonRef + 1; n <= childTransformCount; ++n)
        {
            const int parent = childTransformParents[n - 1];
            if (XformIsDirty(parent))
                SetBit(n);
            if (!XformIsDirty(n))
                continue;
            Renderable3DTransform& out = refModelInstanceChildXforms[n - nonRef - 1];
            // The parent may be an own transform or another reference transform, and WorldOf picks
            // the right array. Either way its matrix is already up to date, because it has a lower
            // number.
            Math::Mul(out.worldMat, childTransforms[n - 1], WorldOf(parent).worldMat);
            out.RefreshScale();
            refDirty = true;
        }
    }
    const bool rootIdentity = rootTransform.IsIdentity();
    for (int j = 0; j < renderableCount; ++j)
    {
        const int u = renderableTransformMap[j];
        if (u <= nonRef)
        {
            // One change among the own transforms refreshes all renderables on own transforms,
            // whereas those on reference transforms are refreshed by their own bit. Renderables on
            // an identity root point at the shared g_identity instead of world[0].
            if (nonRefDirty)
                renderables[j]->AmendTransform(u == 0 && rootIdentity ? &Renderable3DTransform::g_identity : &world[u],
                                               false);
        }
        else if (refDirty && XformIsDirty(u))
        {
            renderables[j]->AmendTransform(&refModelInstanceChildXforms[u - nonRef - 1], false);
        }
    }
    // Must stay after the renderable loop, which still reads the bits.
    DirtyTransformBitsClean();
}

// Works like the commit's walk but writes to the caller's array and leaves the stored world
// matrices and renderables alone. Bits it sets on descendants stay set without being counted; the
// next commit still handles them, because the ancestor that caused them is either counted or the
// root.
void Model::CalcWorldChildTransforms(Math::Matrix43* out)
{
    out[0] = rootTransform;
    for (int n = 1; n <= childTransformCount; ++n)
    {
        const int parent = childTransformParents[n - 1];
        if (XformIsDirty(parent))
            SetBit(n);
        // Reads the parent from `out`, not from the stored matrices, which may be stale for a
        // dirty parent. Clean transforms are copied from the last commit.
        if (XformIsDirty(n))
            Math::Mul(out[n], childTransforms[n - 1], out[parent]);
        else
            out[n] = WorldOf(n).worldMat;
    }
}

Math::Matrix43* Model::NextJointMatrices(bool& advanced)
{
    return TakeRingBuffer(joints, advanced);
}

float* Model::NextMorphWeights(bool& advanced)
{
    return TakeRingBuffer(morphWeights, advanced);
}

// The first entry with this uid wins; `index` is written on a match and otherwise left as it was.
const ModelPrototype::ReferenceModelEntry* Model::GetReferenceModel(uint64_t id, int& index) const
{
    for (int i = 0; i < modelProto->refModelCount; ++i)
    {
        if (modelProto->refModelEntries[i].id == id)
        {
            index = i;
            return &modelProto->refModelEntries[i];
        }
    }
    return nullptr;
}

void Model::ShowRun(Scene* scene, int first, int count)
{
    for (int j = first; j < first + count; ++j)
    {
        Renderable3D* renderable = renderables[j];
        // Showing again in the same scene neither adds the renderable twice nor raises
        // visibleCount, so part and whole-model calls can overlap.
        if (renderable->showScene == scene)
            continue;
        renderable->showScene = scene;
        scene->AddRenderable(renderable);
        ++visibleCount;
    }
}

void Model::HideRun(Scene* scene, int first, int count)
{
    for (int j = first; j < first + count; ++j)
    {
        Renderable3D* renderable = renderables[j];
        // Tests just that the renderable is shown somewhere, so `scene` must be the one it was
        // shown in.
        if (!renderable->showScene)
            continue;
        renderable->showScene = nullptr;
        scene->RemoveRenderable(renderable);
        --visibleCount;
    }
}

void Model::Show(Scene* scene)
{
    ShowRun(scene, 0, renderableCount);
}

void Model::Hide(Scene* scene)
{
    HideRun(scene, 0, renderableCount);
}

const World::ModelPartDefinition* Model::FindPart(uint32_t part) const
{
    // The id is limited by the part count but then matched against each definition's PartIndex, as
    // definitions need not be stored in id order. An id below the count that no definition carries
    // also gives null.
    if (part >= modelProto->modelPartCount)
        return nullptr;
    for (int i = 0; i < modelProto->modelPartCount; ++i)
    {
        if (modelProto->modelPartDefinitions[i].PartIndex() == part)
            return &modelProto->modelPartDefinitions[i];
    }
    return nullptr;
}

void Model::ShowPart(Scene* scene, uint32_t part)
{
    // A part is a contiguous run: start 4 and count 3 cover renderables 4, 5 and 6.
    if (const World::ModelPartDefinition* def = FindPart(part))
        ShowRun(scene, def->rendStartIndex.get(), def->rendCount.get());
}

void Model::HidePart(Scene* scene, uint32_t part)
{
    if (const World::ModelPartDefinition* def = FindPart(part))
        HideRun(scene, def->rendStartIndex.get(), def->rendCount.get());
}

// Scales the geometry's own distances, not the renderable's current ones, so repeated calls do not
// compound: with offDist 100, a scale of 2 gives 200 however often it is applied. A scale of 1
// restores the geometry's distances, also after DisableLOD.
void Model::AmendLODScale(float s)
{
    for (int j = 0; j < renderableCount; ++j)
    {
        const Geometry* geometry = renderables[j]->geom;
        renderables[j]->AmendLOD(s * geometry->offDist, s * geometry->vertLodDist);
    }
}

void Model::DisableLOD()
{
    for (int j = 0; j < renderableCount; ++j)
        renderables[j]->AmendLOD(0.0f, kNoLodDistance);
}

} // namespace Graphics
