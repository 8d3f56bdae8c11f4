// The animations of reference-model instances: the 50 distinct animations a
// scene shares (each a one-blob file inside its entry), the scene's pool of
// 1,000 instance animations, binding and unbinding ranges of instances, the
// enabled and disabled circles, and the frame-rate estimate that limits how
// many instance animations a model keeps enabled.
#include "Core/x/xAnimFile.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"
#include "Core/x/xRand.h"
#include "Platform/OS/OS.h"

#include <cmath>
#include <cstddef>

namespace {

using RefUnique = xModelInstance::RefUniqueAnimation;
using RefInstance = xModelInstance::RefInstanceAnimation;

// Lets many reference-model instances share a few animations and limits how many of them run at
// once. xModelPoolInit must come first; BindRefModelAnimation then gives a model a record per
// instance and points the bound ones at a shared, reference-counted animation, and
// UnbindRefModelAnimation undoes this. A record sits in the model's list in instance order and
// also in one of two circles, enabled or disabled. UpdateReferenceAnimationLODFPS sets a limit
// from the frame rate, and UpdateReferenceAnimationLOD moves records between the circles to
// respect it. The circles, the enabled bits and numAnimationsEnabled must agree.
constexpr int kUniqueAnimations = 50;
constexpr uint32_t kInstanceAnimations = 1000;
constexpr float kLODCheckInterval = 0.25f; // seconds between changes of the limit
constexpr int kLODVisitsPerFrame = 4;
constexpr uint32_t kLODDistanceMax = 0x3FFF; // the 14 bits' largest value

// Entries keep their addresses for the whole run. Instance records point at the file inside an
// entry, and GetRefAnimationEntry finds the entry again from that address.
RefUnique s_unique[kUniqueAnimations];
RefUnique* s_available = nullptr; // chained through next
RefUnique* s_used = nullptr;      // doubly linked through next and previous
xMemPool s_instancePool;
float s_lodCheckTime = 0.0f; // seconds since the limit last changed

void UniquePoolInit()
{
    s_used = nullptr;
    s_available = nullptr;
    // Chaining from the last entry down leaves entry 0 at the front. The entries are reset
    // whatever their counts, so no instance record may still be bound when this runs.
    for (int i = kUniqueAnimations - 1; i >= 0; --i)
    {
        s_unique[i] = RefUnique{};
        s_unique[i].next = s_available;
        s_available = &s_unique[i];
    }
}

// The one-blob file of `entry` over the animation blob of `id`; false
// (reported) when no checked combined animation of that id is loaded.
bool SetUpUniqueFile(RefUnique& entry, uint64_t id)
{
    void* blob = GetAnimationData(id);
    if (!blob)
    {
        OSReport("qx: reference animation 0x%016llx is not a loaded animation\n", static_cast<unsigned long long>(id));
        return false;
    }
    // The file's blob slot is part of the entry itself, so a set-up entry must not be copied
    // elsewhere. A filled slot also tells BindRefModelAnimation that the setup is done.
    entry.animFile.RawData = &entry.animFileRawDataPtr;
    xAnimFileNewBilinearPrealloc(&entry.animFile, &blob, "", 0, 0, nullptr, 1, 1, 1);
    return true;
}

// The circle headed by *head: ia leaves it.
void CircleRemove(RefInstance*& head, RefInstance* ia)
{
    // A record that follows itself is the last one left, so the circle becomes empty. The record
    // must belong to the circle of the given head.
    if (ia->nextAnim == ia)
        head = nullptr;
    else
    {
        ia->lastAnim->nextAnim = ia->nextAnim;
        ia->nextAnim->lastAnim = ia->lastAnim;
        if (head == ia)
            head = ia->nextAnim;
    }
    ia->nextAnim = ia->lastAnim = nullptr;
}

// ia joins the circle headed by *head as its last member.
void CirclePushBack(RefInstance*& head, RefInstance* ia)
{
    if (!head)
    {
        head = ia->nextAnim = ia->lastAnim = ia;
        return;
    }
    ia->nextAnim = head;
    // The head's lastAnim is the tail, which must be linked to ia before it is replaced. Adding C
    // to A, B gives A, B, C, with C leading back to A.
    ia->lastAnim = head->lastAnim;
    head->lastAnim->nextAnim = ia;
    head->lastAnim = ia;
}

RefInstance* Nth(RefInstance* first, int n)
{
    while (first && n-- > 0)
        first = first->next;
    return first;
}

// The instance animation after ia in visiting order: through the enabled
// circle, then the disabled one, and round again.
RefInstance* VisitNext(const xModelInstance& model, RefInstance* ia)
{
    RefInstance* const own = ia->Enabled() ? model.enabledReferenceAnimations : model.disabledReferenceAnimations;
    // When the next record is the circle's head, ia was the circle's last, and the visit moves to
    // the other circle.
    if (ia->nextAnim != own)
        return ia->nextAnim;
    RefInstance* const other = ia->Enabled() ? model.disabledReferenceAnimations : model.enabledReferenceAnimations;
    // With the other circle empty the visit wraps in its own, so a lone record is its own
    // successor; callers have to allow for that.
    return other ? other : own;
}

// b, the next in visiting order after a, and a exchange their places: in one
// circle a moves behind b; from the disabled circle's end to the enabled one's
// head they also exchange their enabled states.
void Exchange(xModelInstance& model, RefInstance* a, RefInstance* b)
{
    if (a->Enabled() == b->Enabled())
    {
        RefInstance*& head = a->Enabled() ? model.enabledReferenceAnimations : model.disabledReferenceAnimations;
        // Turns P, a, b, Q into P, b, a, Q. The order of these writes also makes a circle of just
        // a and b come out right, where P and Q are b and a themselves.
        a->lastAnim->nextAnim = b;
        b->lastAnim = a->lastAnim;
        a->nextAnim = b->nextAnim;
        a->lastAnim = b;
        b->nextAnim->lastAnim = a;
        b->nextAnim = a;
        if (head == a)
            head = b;
        return;
    }
    // Here a must be the last disabled record and b the first enabled one, as the caller ensures.
    // One record goes each way, so numAnimationsEnabled does not change.
    CircleRemove(model.disabledReferenceAnimations, a);
    CircleRemove(model.enabledReferenceAnimations, b);
    CirclePushBack(model.enabledReferenceAnimations, a);
    // In a circle the place before the head is the last one, so naming a the head turns the record
    // just appended into the first.
    model.enabledReferenceAnimations = a;
    CirclePushBack(model.disabledReferenceAnimations, b);
    a->SetEnabled(true);
    b->SetEnabled(false);
}

// The squared distance of an instance from viewport 0's camera (its placement
// under the renderer model's root) and the squared distance its reference
// model's renderable is drawn to (no limit when it has none); false without a
// camera or renderer model.
bool InstanceDistance(World::xOGModel& model, const RefInstance& ia, float& distance, float& reach)
{
    xVec3 camera;
    Graphics::Model* render = model.GetRenderModel();
    if (!render || !zViewportCameraPosition(0, camera))
        return false;
    const Graphics::ModelPrototype& proto = *render->modelProto;
    const Graphics::ModelPrototype::ReferenceModelEntry* entry = nullptr;
    int local = 0;
    // Turns the number that runs over the whole model into a reference model and an instance index
    // within it.
    proto.GetReferenceModelInfoFromInstanceNumber(ia.InstanceNum(), entry, local);
    if (!entry)
        return false;
    Math::Matrix43 placement;
    entry->GetInstanceMatrix(proto, local, placement);
    Math::Vector at;
    Math::Mul(at, placement.GetPos(), render->rootTransform);
    const xVec3 delta = xVec3{at.x(), at.y(), at.z()} - camera;
    distance = delta.length2();
    reach = 1e38f;
    // An instance owns a run of numRenderables renderables: with offset 100, 3 per instance and
    // local 2 the run starts at 106. The first of them speaks for the whole instance.
    const int first = entry->firstRenderableOffset + local * entry->numRenderables;
    if (entry->numRenderables > 0 && first < render->renderableCount)
        reach = render->GetRenderable(first)->lodData.w();
    return true;
}

// Far instances keep the largest value: kept modulo 16,384 they would sort as
// near ones.
void StoreLODDistance(RefInstance& ia, float distance)
{
    // The stored value is a squared distance, so 16,383 is reached at about 128 units. An instance
    // 200 units away has 40,000 and is stored as 16,383; wrapped, it would read 7,232.
    ia.SetLODDistance(distance < float(kLODDistanceMax) ? static_cast<uint32_t>(distance) : kLODDistanceMax);
}

} // namespace

uint32_t xModelInstance::referenceAnimationLimit = 0xFFFFFFFF;
float xModelInstance::referenceAnimationLODMinFPS = 30.0f;
float xModelInstance::referenceAnimationLODCurrentFPS = 30.0f;

void xModelPoolInit()
{
    UniquePoolInit();
    // The records come from the memory level that is current now, so this must run again once that
    // level has been closed.
    void* buffer = xMemAlloc(Memory::GlobalHeap, kInstanceAnimations * sizeof(RefInstance), 0, eMemMgrTag_Anim);
    // Flags of 0 keep no list of used records, and a growth of 0 makes xMemPoolAlloc return null
    // once the pool is empty.
    xMemPoolSetup(&s_instancePool, buffer, offsetof(RefInstance, forUseByMemPool), 0, nullptr, sizeof(RefInstance),
                  buffer ? kInstanceAnimations : 0, 0);
    s_lodCheckTime = 0.0f;
}

xModelInstance::RefUniqueAnimation* xModelInstance::AddRefAnimation(uint64_t id, uint32_t count, uint32_t* newCount)
{
    RefUnique* entry = s_used;
    while (entry && entry->animID != id)
        entry = entry->next;
    if (!entry)
    {
        // A count of 0 only looks up: it returns an entry already in use but does not take a new
        // one.
        if (count == 0 || !s_available)
            return nullptr;
        entry = s_available;
        s_available = entry->next;
        *entry = RefUnique{};
        // The blank entry has no file yet; the caller must set one up before binding records to
        // it.
        entry->animID = id;
        entry->next = s_used;
        if (s_used)
            s_used->previous = entry;
        s_used = entry;
    }
    entry->refCount += count;
    if (newCount)
        *newCount = entry->refCount;
    return entry;
}

void xModelInstance::RemoveRefAnimation(RefUniqueAnimation* entry, uint32_t count)
{
    // Never takes off more than is there: removing 3 from a count of 2 gives 0 and does not wrap.
    entry->refCount -= std::min(count, entry->refCount);
    if (entry->refCount > 0)
        return;
    // No previous entry means this one heads the used list.
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        s_used = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    *entry = RefUnique{};
    // The reset above also emptied the blob slot, so the next user of this entry sets up its file
    // afresh.
    entry->next = s_available;
    s_available = entry;
}

xModelInstance::RefUniqueAnimation* xModelInstance::GetRefAnimationEntry(const xAnimFile* file)
{
    const auto at = reinterpret_cast<uintptr_t>(file);
    const auto first = reinterpret_cast<uintptr_t>(&s_unique[0]);
    // Null and files outside the table give null, which the binding code reads as an instance that
    // is not bound. The test compares integers because ordering pointers into unrelated objects is
    // not defined.
    if (!file || at < first || at >= reinterpret_cast<uintptr_t>(&s_unique[kUniqueAnimations]))
        return nullptr;
    return &s_unique[(at - first) / sizeof(RefUnique)];
}

void xModelInstance::UpdateReferenceAnimationLODFPS(float dt)
{
    float& fps = referenceAnimationLODCurrentFPS;
    // From an estimate of 30, a frame of 1/60 s gives 30 * 59/60 + 1 = 30.5, and repeated frames
    // approach 60.
    fps = fps * (1.0f - dt) + 1.0f; // settles at 1 / dt
    s_lodCheckTime += dt;
    if (s_lodCheckTime < kLODCheckInterval)
        return;
    s_lodCheckTime = 0.0f;
    uint32_t& limit = referenceAnimationLimit;
    const float minFPS = referenceAnimationLODMinFPS;
    // The limit recovers by one per interval, so at most about four a second. The unlimited value
    // is left alone, as adding one would wrap it to 0.
    if (fps >= minFPS)
    {
        if (limit != 0xFFFFFFFF)
            ++limit;
        return;
    }
    if (limit == 0 || minFPS <= 0.0f)
        return;
    // The cut is in proportion to the shortfall: a limit of 100 at 24 fps with a minimum of 30
    // loses 100 * 6 / 30 = 20. Rounding up makes it at least 1, so a small limit can still reach
    // 0.
    const double cut = std::ceil(double(limit) * (minFPS - fps) / minFPS);
    // The comparison comes first so that the subtraction cannot go below 0.
    limit = cut >= double(limit) ? 0 : limit - static_cast<uint32_t>(cut);
}

namespace World {

bool xOGModel::AllocAnimationInstances()
{
    const Graphics::Model* render = GetRenderModel();
    const int count = render ? render->modelProto->refInstanceCount : 0;
    // Records that already exist count as success; a model without reference instances gives
    // false.
    if (count == 0 || referenceAnimations)
        return referenceAnimations != nullptr;
    RefInstance* first = nullptr;
    RefInstance* last = nullptr;
    // Records are appended in instance order, so the position in the list equals the instance
    // number. Nth and the ranges from RefRange depend on this.
    for (int i = 0; i < count; ++i)
    {
        auto* ia = static_cast<RefInstance*>(xMemPoolAlloc(&s_instancePool, eMemMgrTag_Anim));
        if (!ia)
        {
            // The pool never grows: give back what was taken.
            for (RefInstance* taken = first; taken;)
            {
                RefInstance* next = taken->next;
                xMemPoolFree(&s_instancePool, taken);
                taken = next;
            }
            OSReport("qx: the scene's %u reference animations are all taken; a model of %d instances gets none\n",
                     kInstanceAnimations, count);
            return false;
        }
        // The pool hands records back with their old contents, so they are cleared here; this also
        // ends the list, as the last record's next is null.
        ia->Clear(static_cast<uint16_t>(i));
        (last ? last->next : first) = ia;
        last = ia;
    }
    referenceAnimations = first;
    // The records start out enabled, matching the bit that Clear sets, even when that exceeds the
    // limit. UpdateReferenceAnimationLOD brings the number down afterwards.
    enabledReferenceAnimations = disabledReferenceAnimations = nullptr;
    for (RefInstance* ia = first; ia; ia = ia->next)
        CirclePushBack(enabledReferenceAnimations, ia);
    nextReferenceAnimationLODUpdate = first;
    numAnimationsEnabled = static_cast<uint32_t>(count);
    boundRefModelInstanceAnimationCount = 0;
    return true;
}

void xOGModel::DeallocAnimationInstances()
{
    for (RefInstance* ia = referenceAnimations; ia;)
    {
        RefInstance* next = ia->next;
        // A bound record holds one reference, which must be returned before the record goes back
        // to the pool.
        if (RefUnique* entry = GetRefAnimationEntry(ia->animFile))
            RemoveRefAnimation(entry, 1);
        xMemPoolFree(&s_instancePool, ia);
        ia = next;
    }
    referenceAnimations = enabledReferenceAnimations = disabledReferenceAnimations = nullptr;
    nextReferenceAnimationLODUpdate = nullptr;
    numAnimationsEnabled = 0;
    boundRefModelInstanceAnimationCount = 0;
}

bool xOGModel::RefRange(uint64_t referenceID, uint32_t first, int32_t count, int& begin, int& end,
                        const Graphics::ModelPrototype::ReferenceModelEntry** out)
{
    const Graphics::Model* render = GetRenderModel();
    int index = 0;
    const auto* entry = render ? render->GetReferenceModel(referenceID, index) : nullptr;
    if (!entry || first >= entry->numInstances)
        return false;
    // Instance numbers run on from one reference model to the next. After entries of 4 and 6
    // instances the base is 10, so first 1 and count 2 give the range from 11 up to, but not
    // including, 13.
    int base = 0;
    for (int i = 0; i < index; ++i)
        base += render->modelProto->refModelEntries[i].numInstances;
    // A negative count means through the last instance, and a count that is too large is cut
    // there. A count of 0 succeeds with an empty range.
    const uint32_t last = count < 0 ? entry->numInstances : std::min<uint32_t>(first + uint32_t(count), entry->numInstances);
    begin = base + int(first);
    end = base + int(last);
    *out = entry;
    return true;
}

xModelInstance::RefInstanceAnimation* xOGModel::GetRefAnimation(uint64_t referenceID, uint32_t first)
{
    int begin = 0, end = 0;
    const Graphics::ModelPrototype::ReferenceModelEntry* entry = nullptr;
    if (!RefRange(referenceID, first, 1, begin, end, &entry))
        return nullptr;
    // Gives null when the model has no records yet. The pointer holds until
    // DeallocAnimationInstances returns the records.
    return Nth(referenceAnimations, begin);
}

int xOGModel::BindRefModelAnimation(const xRefModelAnimationData& data)
{
    int begin = 0, end = 0;
    const Graphics::ModelPrototype::ReferenceModelEntry* ref = nullptr;
    if (!RefRange(data.referenceID, data.firstBoundInstance, data.numBoundInstances, begin, end, &ref))
        return 0;
    // The first binding takes records for all of the model's reference instances, not just for the
    // requested range.
    if (!referenceAnimations && !AllocAnimationInstances())
        return 0;
    RefInstance* const first = Nth(referenceAnimations, begin);
    uint32_t fresh = 0; // instances not bound to this animation yet
    RefInstance* ia = first;
    for (int n = begin; n < end; ++n, ia = ia->next)
    {
        const RefUnique* held = GetRefAnimationEntry(ia->animFile);
        // Counting first lets the references be added in one step and keeps refCount equal to the
        // number of bound records: with 2 of 5 instances already on this animation, 3 are added.
        fresh += !held || held->animID != data.animationID;
    }
    uint32_t newCount = 0;
    RefUnique* entry = AddRefAnimation(data.animationID, fresh, &newCount);
    if (!entry)
    {
        // With nothing fresh, null means an empty range and an animation not in use, so a full
        // table is not reported.
        if (fresh > 0)
            OSReport("qx: the scene's %d reference animations are all in use\n", kUniqueAnimations);
        return 0;
    }
    if (!entry->animFileRawDataPtr && !SetUpUniqueFile(*entry, data.animationID))
    {
        // Returns the references just added, which sends a newly taken entry back to the available
        // list.
        RemoveRefAnimation(entry, fresh);
        return 0;
    }
    ia = first;
    for (int n = begin; n < end; ++n, ia = ia->next)
    {
        RefUnique* held = GetRefAnimationEntry(ia->animFile);
        // The old animation loses a reference only when the instance changes to another one; a
        // repeated binding added none.
        if (held && held != entry)
            RemoveRefAnimation(held, 1);
        // Switching from one animation to another leaves the number of bound instances as it was.
        if (!held)
            ++boundRefModelInstanceAnimationCount;
        ia->animFile = &entry->animFile;
        ia->SetLooping(data.looping);
        // The factor turns the 32-bit random number into a fraction of the duration, so instances
        // bound together need not play in step. Otherwise the time restarts at 0, also for an
        // instance that already had this animation.
        ia->time = data.randomizeStartTime ? entry->animFile.Duration * float(xrand_GenRandInt32() * 0x1p-32) : 0.0f;
    }
    return end - begin;
}

int xOGModel::UnbindRefModelAnimation(uint64_t referenceID, uint32_t first, int32_t count)
{
    int begin = 0, end = 0;
    const Graphics::ModelPrototype::ReferenceModelEntry* ref = nullptr;
    if (!referenceAnimations || !RefRange(referenceID, first, count, begin, end, &ref))
        return 0;
    Graphics::Model& render = *GetRenderModel();
    const Graphics::ModelPrototype& proto = *render.modelProto;
    // Only a segmented model has child transforms of its own to put back.
    const bool ownTransforms = render.childTransforms != proto.childTransforms;
    // The child transforms are indexed from the reference model's own first instance, so the start
    // of the range is taken back to it.
    const int refBegin = begin - int(first); // the reference model's instance 0
    int unbound = 0;
    RefInstance* ia = Nth(referenceAnimations, begin);
    for (int n = begin; n < end; ++n, ia = ia->next)
    {
        RefUnique* held = GetRefAnimationEntry(ia->animFile);
        if (!held)
            continue;
        RemoveRefAnimation(held, 1);
        ia->animFile = nullptr;
        --boundRefModelInstanceAnimationCount;
        ++unbound;
        if (ownTransforms && ref->numChildTransforms > 0)
        {
            // An instance owns a consecutive run: with offset 20, 4 transforms each and instance 2
            // it covers 28 to 31. These go back to the prototype's values so that the last
            // animated pose does not remain.
            const int at = ref->childTransformOffset + (n - refBegin) * ref->numChildTransforms;
            for (int i = at; i < at + ref->numChildTransforms; ++i)
                render.SetChildTransform(i, proto.childTransforms[i]);
        }
    }
    render.CommitWorldTransformAttached();
    // With the last binding gone, the records of the whole model return to the shared pool for
    // other models to use.
    if (boundRefModelInstanceAnimationCount <= 0)
        DeallocAnimationInstances();
    return unbound;
}

void xOGModel::UpdateReferenceAnimationLOD()
{
    if (!referenceAnimations)
        return;
    // VisitNext needs a record to start from. There is one, because an existing record is in one
    // of the two circles.
    if (!nextReferenceAnimationLODUpdate)
        nextReferenceAnimationLODUpdate = enabledReferenceAnimations ? enabledReferenceAnimations
                                                                     : disabledReferenceAnimations;
    float distance = 0.0f, reach = 0.0f;
    if (numAnimationsEnabled > referenceAnimationLimit)
    {
        // Over the limit: the first enabled one goes, and one ordering step
        // moves nearer instances towards the enabled circle's end.
        RefAnimationDisable(enabledReferenceAnimations);
        // Read after the disabling above, which can change both circles and their heads.
        RefInstance* visit = nextReferenceAnimationLODUpdate;
        RefInstance* const end = enabledReferenceAnimations ? enabledReferenceAnimations : disabledReferenceAnimations;
        RefInstance* const next = VisitNext(*this, visit);
        // Stops at the last enabled record, whose successor is not part of the ordering, and at a
        // lone record that follows itself.
        if (visit->nextAnim != end && next != visit)
        {
            if (visit->animFile && InstanceDistance(*this, *visit, distance, reach))
                StoreLODDistance(*visit, distance);
            // The nearer record moves one place back, so far ones gather at the enabled circle's
            // head, where the next disabling takes them. A record never measured holds the largest
            // distance and counts as far.
            if (visit->LODDistance() < next->LODDistance())
                Exchange(*this, visit, next);
        }
        nextReferenceAnimationLODUpdate = VisitNext(*this, visit);
        return;
    }
    // Spreads the distance tests over several calls: 100 records need 25 calls for a full round.
    for (int n = 0; n < kLODVisitsPerFrame; ++n)
    {
        RefInstance* ia = nextReferenceAnimationLODUpdate;
        // Taken before the record may change circles, since that rewrites its links and would
        // break the visiting order.
        RefInstance* const following = VisitNext(*this, ia);
        if (ia->animFile && InstanceDistance(*this, *ia, distance, reach))
        {
            StoreLODDistance(*ia, distance);
            // Both values are squared distances, so they compare directly. Enabling below also
            // requires room under the limit, so it cannot push the model over it.
            if (ia->Enabled() && distance > reach)
                RefAnimationDisable(ia);
            else if (!ia->Enabled() && distance <= reach && numAnimationsEnabled < referenceAnimationLimit)
                RefAnimationEnable(ia);
        }
        nextReferenceAnimationLODUpdate = following;
    }
}

void xOGModel::RefAnimationEnable(RefInstanceAnimation* ia)
{
    if (ia->Enabled())
        return;
    // The circle, the enabled bit and the count have to change together: VisitNext picks the
    // circle by the bit, and removal with the wrong head would damage the other circle.
    CircleRemove(disabledReferenceAnimations, ia);
    CirclePushBack(enabledReferenceAnimations, ia);
    ia->SetEnabled(true);
    ++numAnimationsEnabled;
}

void xOGModel::RefAnimationDisable(RefInstanceAnimation* ia)
{
    if (!ia->Enabled())
        return;
    CircleRemove(enabledReferenceAnimations, ia);
    // Joins at the end of the disabled circle, next to the enabled head in visiting order, where a
    // later ordering step can exchange it back.
    CirclePushBack(disabledReferenceAnimations, ia);
    ia->SetEnabled(false);
    --numAnimationsEnabled;
}

} // namespace World
