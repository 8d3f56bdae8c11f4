// The registry side of loading: a parcel hands each blob to InsertBlobloid,
// which registers it under its uid or decides that a copy already registered
// stays; a domain's unload lets go of its blobs with RemoveBlobloid.
//
// Language rule: a present copy whose language differs from the new one's and
// is neutral or primary (below 1,024) gives way to the new copy; a copy of a
// full language, or of the same language, stays. Domains load their languages
// from neutral to full, so the most specific copy wins.
#pragma once

#include "Engine/AssetManager/Blobloid.h"

#include <cstdint>

namespace World {
class EntityHandleBase;
}

namespace Domains {

class DomainPriv;

class BlobGlob
{
public:
    // Registers the blob of `arg` for the domain, or keeps the copy present.
    // The blob's block and allocator are taken in every case: released when
    // the blob is not registered. A copy that stays still records the domain's
    // reference. True when the blob was registered.
    static bool InsertBlobloid(uint64_t uid, const BlobAddArg& arg, uint32_t refMask, DomainPriv* domain);
    // Drops the domain's reference; the last one removes the entity from the
    // world and the handle from the registry, which releases the blob.
    static void RemoveBlobloid(World::EntityHandleBase* handle, uint32_t refMask);
};

} // namespace Domains
