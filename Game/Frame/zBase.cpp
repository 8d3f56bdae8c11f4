// The children of an object.
#include "Game/Frame/zBase.h"

#include "Core/x/xGroup.h"

// Lets a caller walk a group's slots by count and index, treating any object that is not a group
// as childless.
int zBase_GetChildrenBaseCount(xBase* base)
{
    const xGroup* group = xBaseCast<xGroup>(base);
    return group ? static_cast<int>(group->GetMaxCapacity()) : 0;
}

xBase* zBase_GetChildBase(xBase* base, int i)
{
    xGroup* group = xBaseCast<xGroup>(base);
    // A negative index is refused before the cast, which would turn it into a huge slot number.
    return group && i >= 0 ? group->GetItemObject(static_cast<uint32_t>(i)) : nullptr;
}
