// Building a model prototype from its record: the record's own geometries,
// renderables and child transforms, with every merged reference instance's
// copied after them.
#include "Engine/Graphics/Model.h"

#include "Engine/Graphics/Skeleton.h"
#include "Engine/Graphics/SkinBuilder.h"
#include "Schema/Sext/VectorLoad.h"

#include <algorithm>

namespace Graphics {

namespace {

// Keeping the merged totals within this bound is also what makes the uint16_t casts in
// CreateModelPrototype lossless. A transform number can equal the transform count, because 0 is
// the root, and 65535 still fits.
constexpr int kMaxMergedCount = 0xFFFF; // counts of a prototype are 16-bit

// Returns false whatever happens, so a check can fail with one return statement. A null `error`
// drops the reason.
bool MergeFail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// Arrays carved one after another from a block; with no block only measured.
struct MergeCarve
{
    // Rounds `at` up to T's alignment, then advances it past `count` elements. With at = 5 and a
    // 4-byte alignment, (5 + 3) / 4 * 4 gives 8. Offsets are aligned relative to `base` only, so
    // the block itself must start at a multiple of the final `align`. A count of 0 takes no bytes
    // but still rounds `at` and can raise `align`.
    template <class T>
    T* Take(size_t count)
    {
        at = (at + alignof(T) - 1) / alignof(T) * alignof(T);
        align = std::max(align, alignof(T));
        T* p = base ? reinterpret_cast<T*>(base + at) : nullptr;
        at += sizeof(T) * count;
        return p;
    }

    // Null while measuring: Take then returns null pointers but advances `at` and `align` just the
    // same.
    uint8_t* base = nullptr;
    size_t at = 0;
    // The largest alignment taken so far; it starts at 1, so it is a valid divisor even before the
    // first Take.
    size_t align = 1;
};

// Pointers into the caller's block, which they do not own; they are all null after a measuring
// pass.
struct MergeArrays
{
    // One per merged geometry. The instances of a merged run share the reference's builders, so
    // these do not multiply with the instance count.
    Builder** builders;
    // One per run of equal uids, merged or not.
    ModelPrototype::ReferenceModelEntry* entries;
    ModelPrototype::PerInstanceData* instances;
    Math::Matrix43* transforms;
    // Parent numbers are one-based: 0 is the model's root and n is transform n - 1. rendTransforms
    // uses the same numbering, while rendGeoms holds plain zero-based indices.
    uint16_t* parents;
    uint16_t* rendGeoms;
    uint16_t* rendTransforms;
};

// Both the measuring and the filling pass go through this one function, so the offsets and the
// total size agree. An array added or moved here changes both at once; carving one elsewhere would
// break the match.
MergeArrays CarveMergeArrays(MergeCarve& carve, const ModelPrototypeLayout& layout)
{
    MergeArrays a;
    a.builders = carve.Take<Builder*>(size_t(layout.geomCount));
    a.entries = carve.Take<ModelPrototype::ReferenceModelEntry>(size_t(layout.refModelCount));
    a.instances = carve.Take<ModelPrototype::PerInstanceData>(size_t(layout.refInstanceCount));
    a.transforms = carve.Take<Math::Matrix43>(size_t(layout.childTransformCount));
    a.parents = carve.Take<uint16_t>(size_t(layout.childTransformCount));
    a.rendGeoms = carve.Take<uint16_t>(size_t(layout.renderableCount));
    a.rendTransforms = carve.Take<uint16_t>(size_t(layout.renderableCount));
    return a;
}

// Calls run(first, count, prototype, merged) for each run of equal reference
// uids, with the resolved prototype and whether its instances are merged.
// False, with the reason in `error`, for a uid naming no loaded model or a run
// whose instances are not all merged or all not.
template <class F>
bool ForEachReferenceRun(World::ModelPrototypeAsset& record, ModelResolver& resolver, F&& run, std::string* error)
{
    const auto uids = record.RefModels();
    const auto flags = record.RefFlags();
    for (size_t first = 0; first < uids.size();)
    {
        // Only neighbouring equal uids form a run. The uids A A B A give three runs, and the
        // second A run gets its own entry and its own copy of the builders if merged.
        size_t end = first + 1;
        while (end < uids.size() && uids[end].Get() == uids[first].Get())
            ++end;
        ModelPrototype* reference = resolver.GetModelPrototype(uids[first].Get());
        if (!reference)
            return MergeFail(error,
                             "reference instance " + std::to_string(first) + " names a model that is not loaded");
        // A flag of 0 means merged. The first instance decides for the run and the others must
        // agree, since one entry describes them all.
        const bool merged = flags[first].get() == 0;
        for (size_t k = first; k < end; ++k)
        {
            if ((flags[k].get() == 0) != merged)
                return MergeFail(error, "reference instances " + std::to_string(first) + " to " +
                                            std::to_string(end - 1) + " of one model are merged and not merged both");
        }
        // A callback that returns false ends the walk without a reason being written, so it would
        // have to set `error` itself.
        if (!run(int(first), int(end - first), *reference, merged))
            return false;
        first = end;
    }
    return true;
}

// The builder of merged geometry `index`.
Builder* MergedBuilderAt(World::ModelPrototypeAsset& record, ModelResolver& resolver, int index)
{
    const auto own = record.Geometries();
    if (index < int(own.size()))
        return resolver.GetGeometryBuilder(own[size_t(index)].Get());
    // `at` is the merged index of the current run's first geometry. This walk must follow the
    // order in which CreateModelPrototype appends builders: own ones first, then each merged run
    // once. With 2 own geometries and merged runs of 4 and 3, index 7 moves `at` from 2 to 6 and
    // finds builder 1 of the second run.
    int at = int(own.size());
    Builder* found = nullptr;
    ForEachReferenceRun(
        record, resolver,
        [&](int, int, ModelPrototype& reference, bool merged) {
            // Once a builder is found, `at` goes on growing past `index`, so without the test of
            // `found` a later run would be read at a negative position.
            if (merged && !found && index < at + reference.geomCount)
                found = reference.builders[index - at];
            at += merged ? reference.geomCount : 0;
            return true;
        },
        nullptr);
    // Still null when `index` lies past the last merged geometry.
    return found;
}

// Needs the merged counts in `layout`, and runs that have already passed ForEachReferenceRun,
// because MergedBuilderAt walks them again and discards any error.
bool CheckSkeletonFit(World::ModelPrototypeAsset& record, ModelResolver& resolver, const Skeleton& skeleton,
                      const ModelPrototypeLayout& layout, std::string* error)
{
    // Must come before the loop below, which reads one map element for each merged child
    // transform. A skeleton that maps more transforms than the model has is accepted.
    if (skeleton.GetMapCount() < layout.childTransformCount)
        return MergeFail(error, "the skeleton maps " + std::to_string(skeleton.GetMapCount()) + " of the model's " +
                                    std::to_string(layout.childTransformCount) + " child transforms");
    for (int i = 0; i < layout.childTransformCount; ++i)
    {
        const int g = skeleton.transformToGroupMap[i];
        // A group of -1 is accepted as a transform that no group drives; any other value must be a
        // valid group index.
        if (g != -1 && (g < 0 || g >= skeleton.GetGroupCount()))
            return MergeFail(error, "the skeleton drives child transform " + std::to_string(i) + " by group " +
                                        std::to_string(g) + " of " + std::to_string(skeleton.GetGroupCount()));
    }
    for (int c = 0; c < skeleton.skinCount; ++c)
    {
        const World::SkinCluster& cluster = skeleton.skins[c];
        const std::string where = "skin cluster " + std::to_string(c);
        for (int i = 0; i < cluster.geomCount.get(); ++i)
        {
            const int g = cluster.geomIndices.Get()[i].get();
            Builder* builder = g < layout.geomCount ? MergedBuilderAt(record, resolver, g) : nullptr;
            // The node type is tested before the cast to SkinBuilder below, which is valid only
            // for that type.
            if (!builder || builder->GetNodeType() != Node::T_SkinBuilder)
                return MergeFail(error, where + " skins geometry " + std::to_string(g) +
                                            ", not a skinned geometry of the model");
            const auto& skin = *static_cast<const SkinBuilder*>(builder);
            // The range may end exactly at the total: 6 joints from joint 10 need a total of at
            // least 16.
            if (cluster.jointStart.get() + skin.jointCount > skeleton.GetSkinJointTotal())
                return MergeFail(error, where + ": geometry " + std::to_string(g) + "'s " +
                                            std::to_string(skin.jointCount) + " joints from joint " +
                                            std::to_string(cluster.jointStart.get()) + " pass the skeleton's " +
                                            std::to_string(skeleton.GetSkinJointTotal()));
            for (int v = 0; v < cluster.wiiVBoneCount.get(); ++v)
            {
                for (const auto& src : cluster.wiiVBoneList.Get()[v].srcBone)
                {
                    // Source joints are counted within the geometry, not from the cluster's
                    // jointStart, so the limit is the geometry's own joint count. The list belongs
                    // to the cluster and is tested against each of its geometries, so the one with
                    // the fewest joints sets the limit.
                    if (src.get() >= skin.jointCount)
                        return MergeFail(error, where + ": virtual bone " + std::to_string(v) + " blends joint " +
                                                    std::to_string(src.get()) + ", past geometry " + std::to_string(g) +
                                                    "'s " + std::to_string(skin.jointCount));
                }
            }
        }
    }
    // With no morph weights in the skeleton, morph counts are not looked at and unskinned
    // geometries are allowed.
    if (skeleton.GetMorphWeightTotal() > 0)
    {
        int morphs = 0;
        for (int g = 0; g < layout.geomCount; ++g)
        {
            const Builder* builder = MergedBuilderAt(record, resolver, g);
            if (builder->GetNodeType() != Node::T_SkinBuilder)
                return MergeFail(error,
                                 "geometry " + std::to_string(g) + " of a model with morph weights is not skinned");
            // Morphs are summed once per merged geometry, however many instances draw it. Spare
            // weights in the skeleton are accepted.
            morphs += static_cast<int>(static_cast<const SkinBuilder*>(builder)->morphCount);
        }
        if (morphs > skeleton.GetMorphWeightTotal())
            return MergeFail(error, "the geometries have " + std::to_string(morphs) + " morphs, the skeleton " +
                                        std::to_string(skeleton.GetMorphWeightTotal()) + " weights");
    }
    return true;
}

} // namespace

// Validates everything CreateModelPrototype later indexes by, first the record's own arrays and
// then the merged totals. It stops at the first failure and writes `out` only on success, so a
// failed call leaves the caller's layout as it was.
bool MeasureModelPrototype(World::ModelPrototypeAsset& record, ModelResolver& resolver, const Skeleton* skeleton,
                           ModelPrototypeLayout& out, std::string* error)
{
    const int ownGeoms = record.geomCount.get(), ownRends = record.rendCount.get();
    const int ownTransforms = record.childTransformCount.get();
    for (int i = 0; i < ownGeoms; ++i)
    {
        if (!resolver.GetGeometryBuilder(record.Geometries()[size_t(i)].Get()))
            return MergeFail(error, "geometry " + std::to_string(i) + " names no loaded geometry");
    }
    for (int j = 0; j < ownRends; ++j)
    {
        // Geometry indices are zero-based, so the count itself is already out of range. The
        // transform test below uses > instead, because there 0 is the root and the count names the
        // last transform.
        if (record.RendGeometries()[size_t(j)].get() >= ownGeoms)
            return MergeFail(error, "renderable " + std::to_string(j) + " names geometry " +
                                        std::to_string(record.RendGeometries()[size_t(j)].get()) + " of " +
                                        std::to_string(ownGeoms));
        if (record.RendTransforms()[size_t(j)].get() > ownTransforms)
            return MergeFail(error, "renderable " + std::to_string(j) + " names transform " +
                                        std::to_string(record.RendTransforms()[size_t(j)].get()) + " of " +
                                        std::to_string(ownTransforms) + " child transforms");
    }
    for (int i = 0; i < ownTransforms; ++i)
    {
        // With one-based numbers, parent i is transform i - 1. Transform 2 may therefore have
        // parent 0, 1 or 2, where 2 is transform 1. Each parent thus precedes its child, and the
        // merge keeps that order in the copies.
        if (record.ChildParents()[size_t(i)].get() > i)
            return MergeFail(error, "child transform " + std::to_string(i) + " has parent " +
                                        std::to_string(record.ChildParents()[size_t(i)].get()) + ", not one before it");
    }
    for (size_t k = 0; k < record.RefParents().size(); ++k)
    {
        if (record.RefParents()[k].get() > ownTransforms)
            return MergeFail(error, "reference instance " + std::to_string(k) + " is placed by transform " +
                                        std::to_string(record.RefParents()[k].get()) + " of " +
                                        std::to_string(ownTransforms));
    }
    // 0 gives channels 0 to 3, n the single channel n - 1 of the 16-bit light mask.
    if (record.lightMask.get() > 16)
        return MergeFail(error, "light mask " + std::to_string(record.lightMask.get()) + " names no light channel");
    const auto keys = record.InstanceParamKeys();
    for (size_t i = 1; i < keys.size(); ++i)
    {
        // Equal neighbouring keys pass; only a decrease is refused.
        if (keys[i].get() < keys[i - 1].get())
            return MergeFail(error, "instance-parameter key " + std::to_string(i) + " is below the one before it");
    }

    ModelPrototypeLayout layout;
    layout.geomCount = ownGeoms;
    layout.renderableCount = ownRends;
    layout.childTransformCount = ownTransforms;
    layout.refInstanceCount = record.refModelInstanceCount.get();
    const bool runs = ForEachReferenceRun(
        record, resolver,
        [&](int, int count, ModelPrototype& reference, bool merged) {
            ++layout.refModelCount;
            if (merged)
            {
                // Geometries are added once per run, renderables and transforms once per instance.
                // A merged run of 3 instances of a model with 4 geometries, 5 renderables and 6
                // transforms adds 4, 15 and 18.
                layout.geomCount += reference.geomCount;
                layout.renderableCount += count * reference.renderableCount;
                layout.childTransformCount += count * reference.GetChildTransformCount();
            }
            return true;
        },
        error);
    if (!runs)
        return false;
    // Tested before anything is carved or cast to 16 bits; a larger total would wrap the indices
    // written by CreateModelPrototype.
    if (layout.geomCount > kMaxMergedCount || layout.renderableCount > kMaxMergedCount ||
        layout.childTransformCount > kMaxMergedCount)
        return MergeFail(error, "the merged model has " + std::to_string(layout.geomCount) + " geometries, " +
                                    std::to_string(layout.renderableCount) + " renderables and " +
                                    std::to_string(layout.childTransformCount) +
                                    " child transforms, more than 16-bit counts hold");
    for (size_t p = 0; p < record.Parts().size(); ++p)
    {
        const World::ModelPartDefinition& part = record.Parts()[p];
        // Parts are held against the merged total, so they can cover renderables copied from
        // references. An empty part starting right at the end passes.
        if (part.rendStartIndex.get() + part.rendCount.get() > layout.renderableCount)
            return MergeFail(error, "part " + std::to_string(p) + "'s renderables pass the model's " +
                                        std::to_string(layout.renderableCount));
    }
    for (size_t i = 0; i < record.InstanceParamData().size(); ++i)
    {
        const World::ModelInstanceParamData& data = record.InstanceParamData()[i];
        if (data.rendIndex.get() >= layout.renderableCount || data.geomIndex.get() >= layout.geomCount)
            return MergeFail(error, "instance parameter " + std::to_string(i) + " names renderable " +
                                        std::to_string(data.rendIndex.get()) + " and geometry " +
                                        std::to_string(data.geomIndex.get()) + " of a model of " +
                                        std::to_string(layout.renderableCount) + " and " +
                                        std::to_string(layout.geomCount));
    }
    // Comes after the runs have been counted, since the skeleton has to fit the merged model and
    // not only the record's own part.
    if (skeleton && !CheckSkeletonFit(record, resolver, *skeleton, layout, error))
        return false;

    // `base` stays null here, so this pass only yields the size and alignment the caller's block
    // must have.
    MergeCarve carve;
    CarveMergeArrays(carve, layout);
    layout.size = static_cast<int>(carve.at);
    layout.align = static_cast<int>(carve.align);
    out = layout;
    return true;
}

// Measures again before writing, so a bad record or an unsuitable block fails with `proto` and
// `memory` untouched. Only the last check, after proto.Create, can fail later than that.
bool CreateModelPrototype(ModelPrototype& proto, World::ModelPrototypeAsset& record, ModelResolver& resolver,
                          Skeleton* skeleton, void* memory, int size, std::string* error)
{
    ModelPrototypeLayout layout;
    if (!MeasureModelPrototype(record, resolver, skeleton, layout, error))
        return false;
    if (size < layout.size || reinterpret_cast<uintptr_t>(memory) % unsigned(layout.align) != 0)
        return MergeFail(error, "the prototype's arrays need " + std::to_string(layout.size) +
                                    " bytes at a multiple of " + std::to_string(layout.align) + "; " +
                                    std::to_string(size) + " were given");
    MergeCarve carve;
    carve.base = static_cast<uint8_t*>(memory);
    const MergeArrays a = CarveMergeArrays(carve, layout);

    const int ownGeoms = record.geomCount.get(), ownRends = record.rendCount.get();
    const int ownTransforms = record.childTransformCount.get();
    for (int i = 0; i < ownGeoms; ++i)
        a.builders[i] = resolver.GetGeometryBuilder(record.Geometries()[size_t(i)].Get());
    for (int i = 0; i < ownTransforms; ++i)
    {
        a.transforms[i] = Sext::LoadMatrix43(record.ChildTransforms()[size_t(i)]);
        a.parents[i] = record.ChildParents()[size_t(i)].get();
    }
    for (int j = 0; j < ownRends; ++j)
    {
        a.rendGeoms[j] = record.RendGeometries()[size_t(j)].get();
        a.rendTransforms[j] = record.RendTransforms()[size_t(j)].get();
    }

    // Each counter is the next free slot of its array. The runs are walked in the order
    // MeasureModelPrototype counted them, so the counters end exactly at the layout's totals.
    int geoms = ownGeoms, rends = ownRends, transforms = ownTransforms, instances = 0, entries = 0;
    const auto uids = record.RefModels();
    const auto placing = record.RefParents();
    const auto filters = record.RefFilters();
    ForEachReferenceRun(
        record, resolver,
        [&](int first, int count, ModelPrototype& reference, bool merged) {
            ModelPrototype::ReferenceModelEntry& entry = a.entries[entries++];
            // The block may hold arbitrary bytes, so the entry is reset first. A run that is not
            // merged leaves numChildTransforms and numRenderables at these defaults.
            entry = ModelPrototype::ReferenceModelEntry();
            entry.id = uids[size_t(first)].Get();
            entry.collMesh = resolver.GetCollisionMesh(entry.id);
            // A run's instances lie next to each other, so a start pointer and a count describe
            // them.
            entry.instances = a.instances + instances;
            entry.numInstances = static_cast<uint16_t>(count);
            entry.childTransformOffset = static_cast<uint16_t>(transforms);
            // Both offsets belong to the run's first instance. Copies are equally long, so
            // instance i of a merged run starts i * numRenderables renderables further on, and
            // likewise for transforms.
            entry.firstRenderableOffset = static_cast<uint16_t>(rends);
            // Taken before the builders are appended, so that the renderables of every instance in
            // the run point at the same shared geometries.
            const int firstGeom = geoms;
            const int refTransforms = reference.GetChildTransformCount();
            if (merged)
            {
                entry.numChildTransforms = static_cast<uint16_t>(refTransforms);
                entry.numRenderables = reference.renderableCount;
                for (int i = 0; i < reference.geomCount; ++i)
                    a.builders[geoms++] = reference.builders[i];
            }
            for (int k = first; k < first + count; ++k)
            {
                const uint16_t place = placing[size_t(k)].get();
                // The placing number becomes a zero-based transform index here: 3 gives 2, and the
                // root's 0 gives -1.
                a.instances[instances++] = {place - 1, filters[size_t(k)].get()};
                // An instance that is not merged keeps just this record; none of its model's
                // arrays are copied.
                if (!merged)
                    continue;
                // Copied transform m is number c0 + 1 + m; a reference parent or
                // transform number q > 0 becomes c0 + q, the reference root the
                // placing transform.
                const int c0 = transforms;
                // With c0 = 3 and placing transform 2, copy 0 with reference parent 0 gets parent
                // 2. Copy 1 with reference parent 1 gets 3 + 1 = 4, the one-based number of copy 0
                // in slot 3.
                for (int m = 0; m < refTransforms; ++m)
                {
                    const int q = reference.childTransformParents[m];
                    a.transforms[transforms] = reference.childTransforms[m];
                    a.parents[transforms++] = static_cast<uint16_t>(q == 0 ? place : c0 + q);
                }
                for (int r = 0; r < reference.renderableCount; ++r)
                {
                    const int t = reference.renderableTransformMap[r];
                    a.rendGeoms[rends] = static_cast<uint16_t>(firstGeom + reference.renderableGeomMap[r]);
                    a.rendTransforms[rends++] = static_cast<uint16_t>(t == 0 ? place : c0 + t);
                }
            }
            return true;
        },
        error);

    // The geometry and renderable counts passed are merged totals, but the transform count is the
    // record's own; the copied transforms are counted by the entries' numChildTransforms and
    // numInstances.
    proto.Create(a.builders, a.rendGeoms, a.transforms, a.parents, a.rendTransforms, a.entries, layout.geomCount,
                 layout.renderableCount, ownTransforms, layout.refModelCount, record.instanceParamCount.get(),
                 record.InstanceParamKeys().data(), record.InstanceParamData().data(), record.Parts().data(),
                 record.modelPartCount.get(), skeleton, record.segmentedModel.get() != 0);
    // A negative createSize after Create marks a failure; by then both `proto` and the block have
    // been written.
    if (proto.createSize < 0)
        return MergeFail(error, "a model of it would take more bytes than a block size holds");
    return true;
}

} // namespace Graphics
