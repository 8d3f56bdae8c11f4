// The material depot's special references. The rebuild of keys, lookups and
// buckets comes with the material and effect readers; until then the depot
// keeps the tables its effects and materials carry.
#include "Engine/Graphics/MaterialDepot.h"

namespace Graphics {

MaterialDepot* MaterialDepot::g_instance = nullptr;

void MaterialDepot::Refresh(Util::PoolArray<Scene*>&)
{
    dirty = false;
}

void MaterialDepot::AddSpecialRefs(Util::PoolArray<Space::RenderEntry>& entries) const
{
    static const struct
    {
        uint32_t key;
        int checkpoint;
    } kSpecialRefs[] = {
        {kSpecialTransparent, 4},
        {kSpecialReceivers, 5},
        {kSpecialDefaultBlend, 6},
    };
    for (const auto& ref : kSpecialRefs)
    {
        const uint16_t bucket = bucketCheckpoints[ref.checkpoint];
        if (bucket != 0)
            entries.PushBack({uint64_t(bucket) << 48, nullptr, ref.key, 1.0f, 0});
    }
}

} // namespace Graphics
