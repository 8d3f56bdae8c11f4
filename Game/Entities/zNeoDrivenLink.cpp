// The driven-link tree, and the entity layer's calls into it (xDrivenLink.h),
// which go through the installed driven links (g_game.drivenLinks): this tree
// once installed, recording fakes in tests.
#include "Game/Entities/zNeoDrivenLink.h"

#include "Core/x/TemplateEntity.h"
#include "Core/x/xBase.h"
#include "Core/x/xDrivenLink.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zGameServices.h"

// Keeps a pool of links, each pairing a driver with a passenger, and joins them into a tree
// through parent, child and sibling pointers. AddChild fills a slot and ties it in, Moved only
// marks links, and ProcessMoves later walks the marked chains so that passengers follow their
// carriers, parents before children. A switched-off link stays in the tree until its slot is
// released or handed over. The entity layer reaches all this through g_game.drivenLinks, which
// zNeoDrivenLinkInstallSceneServices points at s_tree. Init must give the pool its block size
// before the first link is added.
Util::BlockAllocatorArray<zNeoDrivenLink> zNeoDrivenLink::neoDriveList(Memory::GlobalHeap, eMemMgrTag_NeoDrive);

namespace {

// Equals -1 cast to unsigned, so casting a link's bone back to int gives the -1 with which
// DriveGetCurMat is asked for a matrix without a bone.
constexpr unsigned int kNoBone = 0xFFFFFFFFu;

// The pool's links in use, in pool order.
template <class F>
void ForEachLink(F&& f)
{
    // There is no early exit, so callers that want the first match guard it with a flag or a null
    // test of their own.
    for (int i = 0; i < zNeoDrivenLink::neoDriveList.Size(); ++i)
        f(zNeoDrivenLink::neoDriveList[i]);
}

xMat4x3 Identity()
{
    // The braces zero the position; only the three axes need setting.
    xMat4x3 m{};
    m.left = {1, 0, 0};
    m.up = {0, 1, 0};
    m.at = {0, 0, 1};
    return m;
}

// The link in which `passenger` rides actively; null when it rides nowhere.
zNeoDrivenLink* ActiveLinkOf(World::xOGEntity* passenger)
{
    zNeoDrivenLink* found = nullptr;
    ForEachLink([&](zNeoDrivenLink& link) {
        // Switched-off links are passed over, so a passenger whose link is off counts as riding
        // nowhere.
        if (!found && link.Active() && link.passenger == passenger)
            found = &link;
    });
    return found;
}

// Attaching would close a loop of riders: the driver is the passenger itself
// or rides on it, directly or through other carriers. The moves of such a loop
// would never end.
bool WouldLoop(World::xOGEntity* driver, World::xOGEntity* passenger)
{
    World::xOGEntity* carrier = driver;
    // The bound ends the walk even if the links already form a loop. With 3 links a loop-free
    // climb meets at most 4 entities, the driver and 3 carriers, which steps 0 to 3 cover before
    // carrier becomes null.
    for (int steps = 0; carrier && steps <= zNeoDrivenLink::neoDriveList.Size(); ++steps)
    {
        if (carrier == passenger)
            return true;
        const zNeoDrivenLink* link = ActiveLinkOf(carrier);
        carrier = link ? link->driver : nullptr;
    }
    // A carrier left over means the climb ran out of steps, which only a loop can cause, so the
    // attachment is refused as well.
    return carrier != nullptr;
}

// The link leaves the tree: inactive, its passenger without a link, the
// driver's link handed to the next sibling, its chain closed over it, its
// children without a parent, and its pair forgotten.
void Release(zNeoDrivenLink* l)
{
    l->flags &= ~uint32_t(DRIVENLINK_ACTIVE);
    if (l->passenger)
        l->passenger->DriveSetDriver(nullptr);
    // Only the oldest link of a chain can be the one its driver holds on behalf of the chain. When
    // the driver holds another link, such as the one it rides in itself, that stays untouched.
    if (!l->olderSiblingLink && l->driver && l->driver->DriveGetDriver() == l)
        l->driver->DriveSetDriver(l->siblingLink);
    if (l->siblingLink)
        l->siblingLink->olderSiblingLink = l->olderSiblingLink;
    // The oldest link is also the one its parent points to, so the parent must move on to the
    // next. If parent P has the chain L, S and L goes, S loses its older sibling and P's childLink
    // becomes S.
    if (l->olderSiblingLink)
        l->olderSiblingLink->siblingLink = l->siblingLink;
    else if (l->parentLink)
        l->parentLink->childLink = l->siblingLink;
    // The children keep their sibling pointers and remain one chain, now a root, since their
    // driver still carries them.
    for (zNeoDrivenLink* child = l->childLink; child; child = child->siblingLink)
        child->parentLink = nullptr;
    // Cleared last, because the steps above read these pointers. A null driver and passenger mark
    // the slot as released for LinkIntoTree, findPassenger and DumpState.
    l->parentLink = l->olderSiblingLink = l->siblingLink = l->childLink = nullptr;
    l->driver = l->passenger = nullptr;
}

// The new link n joins the tree: beside the links of its driver, under the
// link that carries its driver, over the links its passenger drives.
void LinkIntoTree(zNeoDrivenLink* n)
{
    // One pass over the pool can find all three neighbours, each taken once. With A carrying B in
    // the tree, a new link B to C goes under it by the second case; a new link Z to A goes over it
    // by the third.
    for (int i = 0; i < zNeoDrivenLink::neoDriveList.Size(); ++i)
    {
        if (n->parentLink && n->olderSiblingLink && n->childLink)
            return;
        zNeoDrivenLink* l = &zNeoDrivenLink::neoDriveList[i];
        if (l == n || !l->driver)
            continue;
        if (l->driver == n->driver && !n->olderSiblingLink)
        {
            // Siblings share a driver and therefore a parent, so the new link copies the parent
            // and goes to the young end of the chain. The parent's childLink goes on naming the
            // oldest.
            n->parentLink = l->parentLink;
            zNeoDrivenLink* youngest = l;
            while (youngest->siblingLink)
                youngest = youngest->siblingLink;
            youngest->siblingLink = n;
            n->olderSiblingLink = youngest;
        }
        else if (l->passenger == n->driver && !n->parentLink && !l->childLink)
        {
            // Taken only while l has no child. If it has one, that child shares n's driver, and n
            // joins through the sibling case instead.
            n->parentLink = l;
            l->childLink = n;
        }
        else if (l->driver == n->passenger && !n->childLink)
        {
            // All links driven by the new passenger form one chain, so the whole chain gets the
            // new parent, not just the link that was met.
            zNeoDrivenLink* oldest = zNeoDrivenLink::OldestSibling(l);
            for (zNeoDrivenLink* s = oldest; s; s = s->siblingLink)
                s->parentLink = n;
            n->childLink = oldest;
        }
    }
}

} // namespace

void zNeoDrivenLink::Init()
{
    // A block size already set means the pool exists; a second call must not push another block.
    if (neoDriveList.blockSize)
        return;
    neoDriveList.blockSize = kBlockSize;
    neoDriveList.PushBlock();
}

zNeoDrivenLink* zNeoDrivenLink::AddChild(World::xOGEntity* driver, World::xOGEntity* passenger,
                                         const xMat4x3* inverseCarrier, unsigned int flags, int bone, float yaw)
{
    if (!driver || !passenger || !inverseCarrier)
        return nullptr;
    // A template instance: each member with a matrix rides.
    if (World::TemplateEntity* instance = xBaseCast<World::TemplateEntity>(passenger))
    {
        World::xOGEntity** members = nullptr;
        uint32_t count = 0;
        instance->GetTemplateMembers(members, count);
        zNeoDrivenLink* last = nullptr;
        for (uint32_t m = 0; m < count; ++m)
        {
            // Members ride with bone -1 whatever bone was asked for, and the result is that of the
            // last member tried.
            if (members[m] && members[m]->DriveGetCurMat(-1))
                last = AddChild(driver, members[m], inverseCarrier, flags, -1, yaw);
        }
        return last;
    }
    xMat4x3* passengerMat = passenger->DriveGetCurMat(-1);
    if (!passengerMat || !driver->DriveGetCurMat(bone))
        return nullptr;
    zNeoDrivenLink* existing = nullptr;
    ForEachLink([&](zNeoDrivenLink& link) {
        // Only an active link of the same pair counts as a duplicate. A switched-off one passes
        // here and has its slot refilled below.
        if (!existing && link.Active() && link.driver == driver && link.passenger == passenger)
            existing = &link;
    });
    if (existing || WouldLoop(driver, passenger))
        return nullptr;

    zNeoDrivenLink n{};
    n.flags = flags | DRIVENLINK_ACTIVE;
    n.bone = (flags & DRIVENLINK_BONE) ? static_cast<unsigned int>(bone) : kNoBone;
    n.relativeMat = *inverseCarrier;
    n.passengerOriginalMat = *passengerMat;
    n.driver = driver;
    n.passenger = passenger;
    n.yaw = yaw;
    // The passenger's answer may change its matrix' bookkeeping, never the matrix.
    const bool prep = passenger->DrivePrep(driver);
    n.lastMat = prep ? *inverseCarrier : Identity();
    // This flag makes MOVE pass lastMat to the passenger and refresh it after each move; without
    // it the passenger gets null there.
    if (prep)
        n.flags |= DRIVENLINK_KEEP_LAST;

    zNeoDrivenLink* slot = openSpot(passenger);
    if (!slot)
    {
        if (!neoDriveList.PushBack(n))
            return nullptr;
        slot = &neoDriveList[neoDriveList.Size() - 1];
    }
    else
    {
        // openSpot returns an active slot only when it is the passenger's own, so this refuses to
        // take a passenger away from an exclusive link to another driver.
        if (slot->Active() && (slot->flags & DRIVENLINK_EXCLUSIVE))
            return nullptr;
        // A switched-off link of another pair still sits in the tree: it
        // leaves it before it is handed over.
        if (slot->passenger && slot->passenger != passenger)
            Release(slot);
        // Must come before the slot is overwritten: the copy replaces the tree pointers, and
        // neighbours would go on pointing at a link that no longer belongs to them. It does
        // nothing when the passenger had no link.
        RemoveChild(passenger);
        // The slot left the tree with the passenger's old pair, the same pair
        // included: it joins the tree again below like a new link.
        n.lastMat = *inverseCarrier;
        *slot = n;
    }
    LinkIntoTree(slot);
    if (passenger->DriveKeepsLink())
        passenger->DriveSetDriver(slot);
    if (driver->DriveKeepsLink())
        SetParentDriverLink(driver, slot);
    return slot;
}

void zNeoDrivenLink::RemoveChild(World::xOGEntity* passenger)
{
    if (zNeoDrivenLink* link = findPassenger(passenger))
        Release(link);
}

void zNeoDrivenLink::DriveStatus(World::xOGEntity* passenger, bool on)
{
    zNeoDrivenLink* link = findPassenger(passenger);
    if (!link)
        return;
    if (!on)
    {
        // The pair and tree position stay, so the link can be switched on again, unless AddChild
        // has meanwhile given the slot to another passenger; then findPassenger finds nothing and
        // the call has no effect.
        link->flags &= ~uint32_t(DRIVENLINK_ACTIVE);
        return;
    }
    link->flags |= DRIVENLINK_ACTIVE;
    link->driver->DriveAttach(passenger, link->flags, static_cast<int>(link->bone));
}

void zNeoDrivenLink::DriveReset(World::xOGEntity* passenger)
{
    zNeoDrivenLink* link = findPassenger(passenger);
    if (!link || !link->Active())
        return;
    link->driver->DriveAttach(passenger, link->flags, static_cast<int>(link->bone));
    passenger->DriveMovedNoPass();
}

void zNeoDrivenLink::Moved(World::xOGEntity* entity, bool pass)
{
    if (!entity)
        return;
    if (pass)
    {
        // The entity moved as a carrier, so the links it drives are marked; nothing moves until
        // ProcessMoves.
        ForEachLink([&](zNeoDrivenLink& link) {
            if (link.Active() && link.driver == entity)
                link.flags |= DRIVENLINK_MOVED;
        });
        return;
    }
    if (entity->DriveKeepsLink())
    {
        zNeoDrivenLink* own = entity->DriveGetDriver();
        // The pointer held by the entity may outlive its link, so DriverOf checks it against the
        // pool before the flags are written.
        if (own && DriverOf(own))
            own->flags |= DRIVENLINK_MOVED;
        return;
    }
    if (zNeoDrivenLink* link = ActiveLinkOf(entity))
        link->flags |= DRIVENLINK_MOVED;
}

void zNeoDrivenLink::ProcessMoves(float dt)
{
    for (int i = 0; i < neoDriveList.Size(); ++i)
    {
        zNeoDrivenLink& link = neoDriveList[i];
        // Starting at the oldest sibling moves the whole chain, even if one link in the middle was
        // marked. MOVE takes the marks off active links, so two marked siblings do not cause two
        // walks.
        if (link.flags & DRIVENLINK_MOVED)
            MOVE(OldestSibling(&link), dt);
    }
}

// Each link of the chain from `link` on: an active one takes the moved mark
// off, moves its passenger with the carrier, then the chain its passenger
// drives, and keeps the carrier's matrix for the next move.
void zNeoDrivenLink::MOVE(zNeoDrivenLink* link, float dt)
{
    for (zNeoDrivenLink* l = link; l; l = l->siblingLink)
    {
        if (!l->Active())
            continue;
        // Taken off before the passenger moves, so that a mark set during the move is kept for a
        // later pass.
        l->flags &= ~uint32_t(DRIVENLINK_MOVED);
        xMat4x3* carrier = l->driver->DriveGetCurMat(static_cast<int>(l->bone));
        const bool keepLast = (l->flags & DRIVENLINK_KEEP_LAST) != 0;
        l->passenger->DriveCauseMove(carrier, &l->relativeMat, keepLast ? &l->lastMat : nullptr,
                                     &l->passengerOriginalMat, (l->flags & DRIVENLINK_ROTATE) != 0,
                                     (l->flags & DRIVENLINK_YAW) != 0, l->yaw, dt);
        // Depth first: the passenger already stands at its new place when those riding on it read
        // its matrix.
        MOVE(OldestSibling(l->childLink), dt);
        // What is stored is the inverse of the carrier's matrix, in line with the inverseCarrier
        // that lastMat starts from. The matrix is fetched anew because the moves above may have
        // changed it; if there is none, the old value stays.
        if (keepLast && (carrier = l->driver->DriveGetCurMat(static_cast<int>(l->bone))))
            xMat4x3Invert(&l->lastMat, carrier);
    }
}

void zNeoDrivenLink::Reset()
{
    Clear();
    Init();
}

void zNeoDrivenLink::Clear()
{
    // Links are not released one by one, so entities are not told and may still hold pointers into
    // the pool.
    neoDriveList.KeepFirstBlock();
}

World::xOGEntity* zNeoDrivenLink::DriverOf(const zNeoDrivenLink* link)
{
    // The address is compared with the blocks as a plain number, so a stale pointer is not
    // dereferenced unless it falls on a slot in use.
    const uintptr_t address = reinterpret_cast<uintptr_t>(link);
    const uintptr_t bytes = sizeof(zNeoDrivenLink) * static_cast<uintptr_t>(neoDriveList.blockSize);
    for (int b = 0; link && b < neoDriveList.blockCount; ++b)
    {
        const uintptr_t first = reinterpret_cast<uintptr_t>(neoDriveList.blockTable[b]->pool);
        if (address < first || address >= first + bytes)
            continue;
        // With a block size of 8, for example, the third slot of block 1 has index 1 * 8 + 2 = 10
        // and counts only if the pool holds at least 11 links.
        const int index = b * neoDriveList.blockSize + static_cast<int>((address - first) / sizeof(zNeoDrivenLink));
        return index < neoDriveList.Size() ? link->driver : nullptr;
    }
    return nullptr;
}

void zNeoDrivenLink::DumpState(System::JsonWriter& json)
{
    json.BeginArray();
    ForEachLink([&](zNeoDrivenLink& link) {
        // Released slots have neither driver nor passenger. Switched-off links are still written,
        // and their flags show it.
        if (!link.driver)
            return;
        json.BeginObject();
        json.Key("driver");
        json.Hex(link.driver->id);
        json.Key("passenger");
        json.Hex(link.passenger->id);
        json.Key("flags");
        json.Int(link.flags);
        json.EndObject();
    });
    json.EndArray();
}

zNeoDrivenLink* zNeoDrivenLink::openSpot(World::xOGEntity* passenger)
{
    zNeoDrivenLink* inactive = nullptr;
    zNeoDrivenLink* own = findPassenger(passenger);
    ForEachLink([&](zNeoDrivenLink& link) {
        if (!inactive && !link.Active())
            inactive = &link;
    });
    // The passenger's own slot goes first, even when active, so that it does not end up in two
    // slots, of which findPassenger would see only the first. Null tells AddChild to grow the
    // pool.
    return own ? own : inactive;
}

zNeoDrivenLink* zNeoDrivenLink::findPassenger(World::xOGEntity* passenger)
{
    zNeoDrivenLink* found = nullptr;
    ForEachLink([&](zNeoDrivenLink& link) {
        // The null test matters: released slots have a null passenger and would otherwise match.
        if (!found && passenger && link.passenger == passenger)
            found = &link;
    });
    return found;
}

zNeoDrivenLink* zNeoDrivenLink::OldestSibling(zNeoDrivenLink* link)
{
    while (link && link->olderSiblingLink)
        link = link->olderSiblingLink;
    return link;
}

void zNeoDrivenLink::SetParentDriverLink(World::xOGEntity* driver, zNeoDrivenLink* link)
{
    // A driver holds a single link. If it rides itself, it keeps the link it rides in; otherwise
    // it holds the oldest link of the chain it drives, the one Release hands on.
    zNeoDrivenLink* own = driver->DriveGetDriver();
    if (!own)
        driver->DriveSetDriver(link);
    else if (own->passenger != driver)
        driver->DriveSetDriver(OldestSibling(own));
}

// --- The entity layer's calls -------------------------------------------------------

zNeoDrivenLink* zNeoDrivenLinkAddChild(World::xOGEntity* parent, World::xOGEntity* child, const xMat4x3* relMat,
                                       uint32_t flags, float givenYaw, int newBone)
{
    return g_game.drivenLinks->AddChild(parent, child, relMat, flags, givenYaw, newBone);
}

World::xOGEntity* zNeoDrivenLinkDriver(const zNeoDrivenLink* link)
{
    return link ? g_game.drivenLinks->Driver(link) : nullptr;
}

void zNeoDrivenLinkRemoveChild(World::xOGEntity* object)
{
    g_game.drivenLinks->RemoveChild(object);
}

void zNeoDrivenLinkDriveStatus(World::xOGEntity* object, bool on)
{
    g_game.drivenLinks->DriveStatus(object, on);
}

void zNeoDrivenLinkDriveReset(World::xOGEntity* object)
{
    g_game.drivenLinks->DriveReset(object);
}

void zNeoDrivenLinkMoved(World::xOGEntity* object, bool passOn)
{
    g_game.drivenLinks->Moved(object, passOn);
}

// --- Installation -------------------------------------------------------------------

namespace {

class DrivenLinkTree : public zGameDrivenLinks
{
public:
    zNeoDrivenLink* AddChild(World::xOGEntity* parent, World::xOGEntity* child, const xMat4x3* relMat,
                             uint32_t flags, float givenYaw, int newBone) override
    {
        // Bone and yaw change places here: the interface takes yaw first, the tree takes bone
        // first. As int and float convert silently, a mix-up would still compile.
        return zNeoDrivenLink::AddChild(parent, child, relMat, flags, newBone, givenYaw);
    }
    World::xOGEntity* Driver(const zNeoDrivenLink* link) override { return zNeoDrivenLink::DriverOf(link); }
    void RemoveChild(World::xOGEntity* object) override { zNeoDrivenLink::RemoveChild(object); }
    void DriveStatus(World::xOGEntity* object, bool on) override { zNeoDrivenLink::DriveStatus(object, on); }
    void DriveReset(World::xOGEntity* object) override { zNeoDrivenLink::DriveReset(object); }
    void Moved(World::xOGEntity* object, bool pass) override { zNeoDrivenLink::Moved(object, pass); }
};

DrivenLinkTree s_tree;

// A static object, so the section is set up with the program's other statics, whether or not the
// tree is installed.
System::StateDumpSection s_dumpSection("drivenLinks", zNeoDrivenLink::DumpState);

} // namespace

void zNeoDrivenLinkInstallSceneServices()
{
    g_game.drivenLinks = &s_tree;
    zSceneInstallDuty(SCENE_DUTY_INIT_DRIVEN_LINK_POOL, SCENE_OWNER_WORLD_OBJECTS,
                      [](zScene*, float) { zNeoDrivenLink::Init(); });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_DRIVEN_LINKS, SCENE_OWNER_WORLD_OBJECTS,
                      [](zScene*, float dt) { zNeoDrivenLink::ProcessMoves(dt); });
    zSceneInstallDuty(SCENE_DUTY_RESET_DRIVEN_LINKS, SCENE_OWNER_WORLD_OBJECTS,
                      [](zScene*, float) { zNeoDrivenLink::Reset(); });
    zSceneInstallDuty(SCENE_DUTY_EXIT_DRIVEN_LINKS, SCENE_OWNER_WORLD_OBJECTS,
                      [](zScene*, float) { zNeoDrivenLink::Clear(); });
}

void zNeoDrivenLinkRemoveSceneServices()
{
    // Only the tree itself is taken out, so links that something else has installed since stay in
    // place. The scene duties are not removed.
    if (g_game.drivenLinks == &s_tree)
        g_game.drivenLinks = g_gameStandIns.drivenLinks;
}
