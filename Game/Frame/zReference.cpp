// References.
#include "Game/Frame/zReference.h"

#include "Core/x/xEvent.h"
#include "Core/x/xSerial.h"
#include "Core/x/xUtil.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScene.h"

namespace {

// Creates objects that stand in for another object and pass the events they receive on to it. The
// target starts as the record's initial object, set by Setup, and two events replace it or copy it
// from another reference. It is held as a plain pointer while the scene runs and as a uid in the
// save state, so Setup and loading both need the scene's objects to exist already.
Util::RTTID_CreateRegistration s_referenceCreate("Reference",
                                                 &xBaseCreateEntry<Sext::Reference, &Sext::Reference::Create>);

// The object a reference event names by the uid at byte 0 of its parameters.
xBase* ReferenceTarget(const zReference* reference, const Sext::EventAny* params)
{
    uint64_t uid = 0;
    if (!zEntEventParam(params, 0, uid) || uid == 0)
        return nullptr;
    // Live objects come first; the asset lookup below only decides whether to report, and the
    // result is null either way.
    if (xBase* object = zSceneFindObject(uid))
        return object;
    const World::EntityManager* manager = World::GetEntityManager();
    if (manager && manager->FindAsset(uid))
    {
        // Static, so one reporter is shared by all references and lasts between calls.
        static xReportOnce once;
        once("zReference 0x%016llX: 0x%016llX is only an asset's data, not an object; it refers to nothing\n",
             static_cast<unsigned long long>(reference->id), static_cast<unsigned long long>(uid));
    }
    return nullptr;
}

} // namespace

World::Entity* Sext::Reference::Create(World::EntityHandleBase* handle, Reference* record)
{
    return xBaseNew<zReference>(handle, record);
}

zReference::zReference(World::EntityHandleBase* handle, Sext::Reference* referenceAsset)
    : xOGEntity(handle), asset(referenceAsset)
{
    // A reference forwards what it receives; its record's links are not its own.
    xBaseInit(this, &referenceAsset->base);
    eventFunc = &zReferenceEventCB;
}

void zReference::Setup()
{
    // An initial uid of 0 leaves the reference pointing at nothing.
    if (const uint64_t initial = asset->initial.Get())
        current = zSceneFindObject(initial);
}

int zReferenceEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    // The set and copy events act on this reference and are not forwarded, even when its target is
    // itself a reference. A target that cannot be found clears the current one.
    auto* reference = static_cast<zReference*>(to);
    if (event == eEventSetReference)
        reference->current = ReferenceTarget(reference, params);
    else if (event == eEventCopyReference)
    {
        // Takes what the source points at now, not the source itself: if A points at a door, B
        // copying A points at the door and stays there when A changes later. A source that is not
        // a reference clears B.
        const zReference* source = xBaseCast<zReference>(ReferenceTarget(reference, params));
        reference->current = source ? source->current : nullptr;
    }
    else if (reference->current && reference->current->eventFunc)
        zEntEvent(from, 0, reference->current, event, params, zEntEventParamBytes(), FE_NO);
    return 1;
}

void zReference::DumpState(System::JsonWriter& json) const
{
    json.Key("current");
    json.Hex(current ? current->id : 0);
}

void zReferenceSave(xBase* base, xSerial* serial)
{
    auto* reference = static_cast<zReference*>(base);
    xBaseSave(reference, serial);
    // The uid follows the base state, and loading must read in the same order. The cast to signed
    // keeps all 64 bits, so a uid with its top bit set survives the round trip.
    serial->Write(static_cast<long long>(reference->current ? reference->current->id : 0));
}

void zReferenceLoad(xBase* base, xSerial* serial)
{
    auto* reference = static_cast<zReference*>(base);
    xBaseLoad(reference, serial);
    long long uid = 0;
    serial->Read(&uid);
    // Replaces whatever Setup chose; a saved 0 means no target and skips the lookup.
    reference->current = uid ? zSceneFindObject(static_cast<uint64_t>(uid)) : nullptr;
}
