// The base object, the stub object of data-only assets, and the state dump's
// list of live older-engine objects.
#include "Core/x/xBase.h"

#include "Core/x/xDrivenLink.h"
#include "Core/x/xSerial.h"
#include "Engine/Memory/Allocators.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Schema/Sext/Control.h"

#include <iterator>

namespace World {

// Supplies what older-engine objects do by default and the helpers that fill, test and save their
// base fields. An object is built by a create function, filled by one of the xBaseInit forms, and
// destroyed through Deactivate, which frees its own heap block. Most driver/passenger calls pass
// straight on to the driven-link tree, while the queries answer that the object takes no part
// until a class overrides them. Data-only record types share one stub object, which is no xBase,
// so code that starts from a World::Entity must go through xBaseFromEntity before it touches base
// fields.
xOGEntity::xOGEntity(EntityHandleBase* owner) : xBase(owner)
{
    if (owner)
        typeID = owner->typeID;
}

void xOGEntity::Deactivate()
{
    // The block's start is found while the object still exists. The destructor is virtual, so the
    // derived class is torn down before its memory goes back; nothing may touch the object after
    // this call.
    void* block = Memory::Detail::ObjectStart(this);
    this->~xOGEntity();
    Memory::FreeGlobalHeap(block, Memory::GlobalHeap);
}

xMat4x3* xOGEntity::DriveGetCurMat(int)
{
    return nullptr;
}

bool xOGEntity::DrivePrep(xOGEntity*)
{
    return false;
}

void xOGEntity::DriveAttach(xOGEntity*, unsigned int, int) {}

void xOGEntity::DriveDetach()
{
    zNeoDrivenLinkRemoveChild(this);
}

void xOGEntity::DriveOn()
{
    zNeoDrivenLinkDriveStatus(this, true);
}

void xOGEntity::DriveOff()
{
    zNeoDrivenLinkDriveStatus(this, false);
}

void xOGEntity::DriveReset()
{
    zNeoDrivenLinkDriveReset(this);
}

void xOGEntity::DriveMoved()
{
    zNeoDrivenLinkMoved(this, true);
}

void xOGEntity::DriveMovedNoPass()
{
    zNeoDrivenLinkMoved(this, false);
}

void xOGEntity::DriveCauseMove(xMat4x3*, xMat4x3*, xMat4x3*, xMat4x3*, bool, bool, float, float) {}

bool xOGEntity::DriveKeepsLink() const
{
    return false;
}

zNeoDrivenLink* xOGEntity::DriveGetDriver()
{
    return nullptr;
}

void xOGEntity::DriveSetDriver(zNeoDrivenLink*) {}

void xOGStubEntity::Deactivate()
{
    // The stub repeats these steps because it derives from Entity directly and inherits nothing
    // from xOGEntity.
    void* block = Memory::Detail::ObjectStart(this);
    this->~xOGStubEntity();
    Memory::FreeGlobalHeap(block, Memory::GlobalHeap);
}

} // namespace World

World::Entity* Sext::UIDReference::Create(World::EntityHandleBase* handle, void*)
{
    // The record argument is ignored.
    return xBaseNew<World::xOGStubEntity>(handle);
}

void xBaseInit(xBase* base, const Sext::xBaseAsset* asset)
{
    base->id = asset->id.Get();
    base->baseType = asset->baseType.get();
    base->baseFlags = asset->baseFlags.get();
    // Callers must point linkArray at their own asset after this call, as xCounterInit does.
    base->linkArray = nullptr;
}

void xBaseInit(xBase* base)
{
    base->id = 0;
    base->baseType = 0;
    base->baseFlags = 0;
    base->linkArray = nullptr;
}

void xBaseInit(xBase* base, World::EntityHandleBase* handle)
{
    base->id = handle->blobUID;
    base->baseType = handle->typeID;
}

void xBaseReset(xBase* base, const Sext::xBaseAsset* asset)
{
    // Only the flags are restored; id, type and links stay, so a reset needs no new link setup.
    base->baseFlags = asset->baseFlags.get();
}

void xBaseEnableUpdateCullBSP(xBase* base)
{
    base->baseFlags &= ~XBASE_BSP_HIDDEN;
}

void xBaseDisableUpdateCullBSP(xBase* base)
{
    base->baseFlags |= XBASE_BSP_HIDDEN;
}

xBase* xBaseFromEntity(World::Entity* entity)
{
    // The type test must come before the cast, because a stub entity has no xBase part.
    return entity && Util::IsType(entity->typeID, Util::RTTID_XOGENTITY) ? static_cast<xBase*>(entity) : nullptr;
}

uint32_t xBaseAssetBytesFrom(const xBase* base, const void* p)
{
    if (!p || !base->handle)
        return 0;
    const char* data = static_cast<const char*>(base->handle->BlobData());
    const char* at = static_cast<const char*>(p);
    const int size = base->handle->blobSize;
    if (!data || size <= 0 || at < data || at > data + size)
        return 0;
    // For a blob of 100 bytes, a record at offset 40 gives 60. An address exactly at the end
    // passes the test above and gives 0.
    return static_cast<uint32_t>(data + size - at);
}

namespace {

// Every live older-engine object in uid order: uid, type, flags and its own state.
void WriteOlderEngineObjects(System::JsonWriter& json)
{
    json.BeginArray();
    // Without a manager the array is still opened and closed, so the dump stays well formed.
    if (World::GetEntityManager())
    {
        for (World::HandleTreeByUid::Iterator it = World::EntityManager::g_handleSortedTree.Begin(); !it.AtEnd(); ++it)
        {
            const xBase* base = xBaseFromEntity(it->entity);
            if (!base)
                continue;
            json.BeginObject();
            json.Key("uid");
            json.Hex(base->id);
            json.Key("type");
            json.String(Util::g_rttidDataTable[base->typeID].tidName);
            json.Key("baseFlags");
            json.Hex(base->baseFlags);
            json.Key("enabled");
            json.Bool(xBaseIsEnabled(base));
            // Called inside the open JSON object, so an override writes only its own keys and
            // values.
            base->DumpState(json);
            json.EndObject();
        }
    }
    json.EndArray();
}

System::StateDumpSection s_olderEngineObjectsSection("objects", WriteOlderEngineObjects);

// The types whose records are only data: their live object is the stub.
constexpr Util::RTTID_CreateFn kStub = &Sext::UIDReference::Create;
Util::RTTID_CreateRegistration s_stubRegistrations[] = {
    {"RawAsset", kStub}, {"Destructible", kStub}, {"CharacterAssets", kStub}, {"TacticalCommander", kStub},
    {"NPC_Combat", kStub}, {"PlayerTemplate", kStub}, {"RuntimeEntityAsset", kStub}, {"UIDReference", kStub},
    {"UIDModelReference", kStub}, {"SurfaceGamePlay", kStub}, {"FloatingCollectibleSpawner", kStub},
    {"FloatingCollectibleGroup", kStub}, {"ParticleSink", kStub}, {"House", kStub},
    {"QvFloatingObjectGenerator", kStub}, {"QvFloatingBridge", kStub}, {"SwingVine", kStub}, {"WimblyRope", kStub},
    {"DragRope", kStub}, {"InteractRopeTie", kStub}, {"Lever", kStub}, {"DogPack", kStub},
    {"WimblyDanglePoint", kStub}, {"SkawkDanglePoint", kStub}, {"OdrowLedgeHoist", kStub}, {"PushPull", kStub},
    {"Trap", kStub}, {"Trip", kStub}, {"Plant", kStub}, {"CaveWorm", kStub}, {"Crawlspace", kStub},
    {"HouseFloat", kStub}, {"JumpZone", kStub}, {"StepUp", kStub}, {"Snifflist", kStub},
    {"HouseBalloonBounce", kStub}, {"SkawkSpringboard", kStub}, {"Pry", kStub}, {"TobbinLever", kStub},
    {"Crank", kStub}, {"RopeCut", kStub}, {"Water", kStub}, {"Current", kStub}, {"Whirlpool", kStub},
    {"LedgeShimmy", kStub}, {"BugSpawner", kStub}, {"PlayerAnimSeq", kStub}, {"InputMapping", kStub},
    {"BranchSwitch", kStub}, {"BehaviorTree", kStub}, {"BehaviorSet", kStub}, {"PlayerAICommand", kStub},
    {"BiplaneCurve", kStub}, {"LaserTurret", kStub}, {"BadgePoint", kStub}, {"ZoneMarker", kStub}, {"Geyser", kStub},
    {"CustomRobot", kStub}, {"LaserAsset", kStub}, {"VehicleConfiguration", kStub}, {"TargetList", kStub},
    {"Pointer", kStub}, {"Flythrough", kStub}, {"UI_Motion", kStub}, {"LoadingScreen", kStub},
    {"ShrapnelAssetDef", kStub}, {"NPC_Perception", kStub}, {"NPCGroupCentipede", kStub},
    {"NPCCounterPattern", kStub}, {"NPCTemplate", kStub}, {"QVBiplane", kStub}, {"WQJet", kStub}, {"Scene", kStub},
    {"ExplosiveProperties", kStub}, {"Cloud", kStub}, {"RainControl", kStub},
};
// Adding or removing a table row means changing this number too.
static_assert(std::size(s_stubRegistrations) == 76);

} // namespace

void xBaseSave(xBase* base, xSerial* serial)
{
    // The enabled flag is bit 0, so the masked value is already 0 or 1.
    serial->Write_b1(base->baseFlags & XBASE_ENABLED);
}

void xBaseLoad(xBase* base, xSerial* serial)
{
    int bit = 0;
    // The bit is read before the null test, since a skipped read would shift everything after it
    // in the stream.
    serial->Read_b1(&bit);
    if (base)
        base->baseFlags = static_cast<uint16_t>(bit ? base->baseFlags | XBASE_ENABLED
                                                    : base->baseFlags & ~XBASE_ENABLED);
}
