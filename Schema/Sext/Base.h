// The records every other stored record builds on: the object header and links.
#pragma once

#include "Shared/Assets/Fields.h"

// The live objects that create functions make (a record's static Create).
namespace World {
class Entity;
class EntityHandleBase;
} // namespace World

namespace Sext {

// The 16-byte header of every older-engine object record.
struct xBaseAsset
{
    uid id;                  // the asset's uid, as registered
    be<uint32_t> baseType;   // type key as stored; type index after fix-up
    be<uint16_t> linkCount;  // as written by the pipeline; objects count EventLinksNew instead
    be<uint16_t> baseFlags;  // initial object flags

    template <class V>
    void VisitFields(V& v)
    {
        v("id", id);
        v.TypeKey("baseType", baseType);
        v("linkCount", linkCount);
        v("baseFlags", baseFlags);
    }
};

// Schema names for the header in scene objects and in simple entities.
struct xBaseScene : xBaseAsset
{
};
struct xBaseEnt : xBaseAsset
{
};

// One link: when the owner receives srcEvent (with matching parameters when
// chkSourceParams is set), send dstEvent with its parameters to dstAssetID.
struct LinkAssetBaseNew
{
    EventWithParams srcEvent;
    EventWithParams dstEvent;
    uid dstAssetID;
    uid chkAssetID;
    be<bool> chkSourceParams;
    be<bool> disabled;
    be<uint8_t> filler[2];
    be<uint32_t> chkSourceMask; // bit i: compare byte i of the parameter record

    QX_FIELDS(srcEvent, dstEvent, dstAssetID, chkAssetID, chkSourceParams, disabled, filler, chkSourceMask)
};

// The link array of an object record (its field EventLinksNew).
struct LinkAsset
{
    Array32<LinkAssetBaseNew> EventLinksArray;

    QX_FIELDS(EventLinksArray)
};

} // namespace Sext
