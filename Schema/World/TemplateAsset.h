// The template instance record (type TemplateInst): one placed copy of a group of
// objects authored once, whose members are the assets with consecutive member
// uids, and the links the copy exposes to the level.
#pragma once

#include "Schema/Sext/Base.h"

#include <cstddef>

namespace World {

struct TemplateAsset
{
    // Member k's uid is childStartUID + k * 2^44: the high 20 bits count the
    // members, the low 44 bits are shared.
    static constexpr unsigned kMemberShift = 44;

    Sext::xBaseAsset base; // its linkCount is the pipeline's; the links are below
    be<uint32_t> widgetCount; // number of member uids
    be<uint32_t> pad;
    Sext::uid childStartUID; // uid of member 0
    Sext::LinkAsset linkArray;

    QX_FIELDS(base, widgetCount, pad, childStartUID, linkArray)

    static Entity* Create(EntityHandleBase* handle, TemplateAsset* asset);
};
static_assert(offsetof(TemplateAsset, childStartUID) == 24 && offsetof(TemplateAsset, linkArray) == 32);

} // namespace World
