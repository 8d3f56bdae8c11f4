// Move points and their networks.
#include "Core/x/xMovePoint.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xRand.h"
#include "Core/x/xSerial.h"
#include "Core/x/xSpline.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"

#include <cmath>
#include <cstdint>

namespace {

Util::RTTID_CreateRegistration s_movePointCreate(
    "MovePoint", &xBaseCreateEntry<Sext::xMovePointAsset, &Sext::xMovePointAsset::Create>);

// The end of a work list: distinct from null, which means "on no list". Never
// dereferenced.
xMovePoint* const kListEnd = reinterpret_cast<xMovePoint*>(uintptr_t{0xCCFFCCFF});

// A work list linked through listNext.
struct xMovePointList
{
    xMovePoint* PopHead()
    {
        if (Empty())
            return nullptr;
        xMovePoint* point = head;
        head = point->listNext;
        point->listNext = nullptr;
        return point;
    }
    bool Empty() const { return head == kListEnd; }

    xMovePoint* head = kListEnd;
};

// A stack.
struct xMovePointLifo : xMovePointList
{
    void Push(xMovePoint* point)
    {
        point->listNext = head;
        head = point;
    }
};

// A list sorted by ascending priority. A point inserted with a priority equal to
// listed ones goes before them.
struct xMovePointPriorityList : xMovePointList
{
    void Insert(xMovePoint* point)
    {
        xMovePoint** at = &head;
        while (*at != kListEnd && (*at)->priority < point->priority)
            at = &(*at)->listNext;
        point->listNext = *at;
        *at = point;
    }
    // Takes the point off the list when it is on it.
    void Remove(xMovePoint* point)
    {
        for (xMovePoint** at = &head; *at != kListEnd; at = &(*at)->listNext)
        {
            if (*at == point)
            {
                *at = point->listNext;
                point->listNext = nullptr;
                return;
            }
        }
    }
};

// Depth first from `start` (nothing when it is off) over points that are on, each
// step to the first child that is on and not visited yet, backing up along
// traversalParent; visit(point) for each point in visiting order, false to stop.
// Afterwards the visited points' visited and traversalParent are cleared.
template <class Visit>
void NetworkWalk(xMovePoint* start, Visit&& visit)
{
    if (!start->on)
        return;
    xMovePointLifo reached;
    start->visited = 1;
    start->traversalParent = nullptr;
    reached.Push(start);
    xMovePoint* current = visit(start) ? start : nullptr;
    while (current)
    {
        if (xMovePoint* next = current->GetNextNotVisitedChild())
        {
            next->visited = 1;
            next->traversalParent = current;
            reached.Push(next);
            if (!visit(next))
                break;
            current = next;
        }
        else
            current = current->traversalParent;
    }
    while (xMovePoint* point = reached.PopHead())
    {
        point->visited = 0;
        point->traversalParent = nullptr;
    }
}

// Follows first parents from `from` (excluded), calling step(point) on each until
// it answers false, a point has no parent or a point comes round again (a cycle
// of first parents). Returns the point the walk stopped at: the one step refused,
// the one that came round again (`from` itself when the cycle runs through it),
// or null at the end of the chain. Marks are cleared afterwards.
template <class Step>
xMovePoint* WalkFirstParents(xMovePoint* from, Step&& step)
{
    from->visited = 1;
    xMovePoint* point = from->FirstParent();
    while (point && !point->visited && step(point))
    {
        point->visited = 1;
        point = point->FirstParent();
    }
    for (xMovePoint* marked = from; marked && marked->visited; marked = marked->FirstParent())
        marked->visited = 0;
    return point;
}

// Straight-line distance between two points' positions.
float Distance(const xMovePoint* a, const xMovePoint* b)
{
    return xVec3::Distance(*a->pos, *b->pos);
}

// Unit (to - from) when at least 0.00001 long.
bool UnitDirection(const xVec3& from, const xVec3& to, xVec3& out)
{
    out = to - from;
    const float length = out.length();
    if (length < 0.00001f)
        return false;
    out *= 1.0f / length;
    return true;
}

} // namespace

World::Entity* Sext::xMovePointAsset::Create(World::EntityHandleBase* handle, xMovePointAsset* record)
{
    xMovePoint* point = xBaseNew<xMovePoint>(handle);
    if (point)
        point->Init(record);
    return point;
}

// --- Life cycle -----------------------------------------------------------------------

void xMovePoint::Init(Sext::xMovePointAsset* record)
{
    xBaseInit(this, &record->base);
    asset = record;
    hostPos.assign(record->Pos.x.get(), record->Pos.y.get(), record->Pos.z.get());
    pos = &hostPos;
    on = (record->flags.get() & kFlagStartsOn) ? 1 : 0;
    eventFunc = &EventCB;
    linkArray = &record->EventLinksNew;
    numChildren = 0;
    children = nullptr;
    parents = nullptr;
    numParents = 0;
    oldParents = 0;
    nodeWeightSum = 0;
    spl = nullptr;
    bezIndex = 0;
}

void xMovePoint::Reset()
{
    baseFlags = asset->base.baseFlags.get();
    on = (asset->flags.get() & kFlagStartsOn) ? 1 : 0;
    hostPos.assign(asset->Pos.x.get(), asset->Pos.y.get(), asset->Pos.z.get());
    pos = &hostPos;
}

void xMovePoint::DebugReset()
{
    Reset();
    SetupChildren();
    SetupParents();
    SplinePreSetup();
    SplineSetup();
}

void xMovePoint::Load(xSerial* serial)
{
    xBaseLoad(this, serial);
}

int xMovePoint::EventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    auto* point = static_cast<xMovePoint*>(to);
    if (event == eEventOn)
        point->on = 1;
    else if (event == eEventOff)
        point->on = 0;
    else if (event == eEventReset)
        point->Reset();
    else if (event == eEventDebugReset)
        point->DebugReset();
    return 1;
}

// --- Set-up passes --------------------------------------------------------------------

void xMovePoint::SetupChildren()
{
    const uint32_t connections = asset->Connections.size();
    numChildren = 0;
    nodeWeightSum = 0;
    if (connections == 0)
        return;
    // A debug reset runs this again: the array is reused, and a child that already
    // lists this point as a parent is not counted twice.
    if (!children)
        children = Memory::NewArray<xMovePoint*>(xMemStatic, eMemMgrTag_MovePoint, connections);
    if (!children)
        return;
    for (uint32_t i = 0; i < connections; ++i)
    {
        xMovePoint* child = xBaseCast<xMovePoint>(zSceneFindObject(asset->Connections[i].Get()));
        if (!child)
            continue;
        children[numChildren++] = child;
        if (!child->IsAlreadyParent(id))
            ++child->numParents;
        nodeWeightSum += child->asset->Weight.get();
    }
}

void xMovePoint::SetupParents()
{
    for (uint32_t i = 0; i < numChildren; ++i)
        children[i]->AddParent(this);
}

void xMovePoint::AddParent(xMovePoint* parent)
{
    if (numParents == 0)
        return;
    if (!parents || oldParents < numParents)
    {
        auto* grown = Memory::NewArray<xMovePoint*>(xMemStatic, eMemMgrTag_MovePoint, numParents);
        if (!grown)
            return;
        for (uint32_t i = 0; parents && i < oldParents; ++i)
            grown[i] = parents[i];
        parents = grown;
        oldParents = numParents;
    }
    if (IsAlreadyParent(parent->id))
        return;
    for (uint32_t i = 0; i < oldParents; ++i)
    {
        if (!parents[i])
        {
            parents[i] = parent;
            return;
        }
    }
}

bool xMovePoint::IsAlreadyParent(const unsigned long long& parentId) const
{
    for (uint32_t i = 0; parents && i < oldParents; ++i)
    {
        if (parents[i] && parents[i]->id == parentId)
            return true;
    }
    return false;
}

bool xMovePoint::IsControlPoint() const
{
    return asset->flags.get() & kFlagControlPoint;
}

void xMovePoint::SplinePreSetup()
{
    bezIndex = 0;
    if (!IsControlPoint())
        return;
    // The walk back ends on a cycle of first parents that does not pass through
    // this point as well (visited marks).
    const bool onCycle =
        WalkFirstParents(this, [this](xMovePoint* point) { return point != this; }) == this;
    if (numParents != 1 || numChildren != 1 || onCycle)
    {
        asset->flags = static_cast<uint16_t>(asset->flags.get() & ~kFlagControlPoint);
        return;
    }
    uint32_t run = 1;
    WalkFirstParents(this, [&run](xMovePoint* point) {
        if (!point->IsControlPoint())
            return false;
        ++run;
        return true;
    });
    bezIndex = static_cast<uint8_t>(run % 3);
}

bool xMovePoint::BezierPoints(xVec3 out[4]) const
{
    const xMovePoint* previous = FirstParent();
    const xMovePoint* next = FirstChild();
    if (bezIndex != 1 || !previous || !next)
        return false;
    const xVec3& p0 = *previous->pos;
    const xVec3& p = *pos;
    if (next->IsControlPoint())
    {
        const xMovePoint* end = next->FirstChild();
        if (!end)
            return false;
        out[0] = p0;
        out[1] = p;
        out[2] = *next->pos;
        out[3] = *end->pos;
        return true;
    }
    // The quadratic p0, P, C as a cubic: inner points (p0 + 2P) / 3 and (2P + C) / 3.
    const xVec3& c = *next->pos;
    out[0] = p0;
    out[1] = (p0 + p * 2.0f) * (1.0f / 3.0f);
    out[2] = (p * 2.0f + c) * (1.0f / 3.0f);
    out[3] = c;
    return true;
}

void xMovePoint::SplineSetup()
{
    xVec3 bezier[4];
    if (spl || !BezierPoints(bezier))
        return;
    const xVec3 ends[2] = {bezier[0], bezier[3]};
    spl = xSpline3_Bezier(ends, nullptr, 2, 2, &bezier[1], &bezier[2]);
    if (spl)
        xSpline3_ArcInit(spl, kCurveArcSamples);
}

// --- Queries ----------------------------------------------------------------------------

bool xMovePoint::Acceptable(const xMovePoint* child, const xMovePoint* exclude) const
{
    return child->on && child != this && child != exclude;
}

xMovePoint* xMovePoint::ChildForDraw(uint32_t draw, const xMovePoint* exclude) const
{
    xMovePoint* lastAcceptable = nullptr;
    if (nodeWeightSum == 0)
    {
        // Every weight is 0: the draw counts acceptable children only.
        for (uint32_t i = 0; i < numChildren; ++i)
        {
            if (Acceptable(children[i], exclude) && draw-- == 0)
                return children[i];
        }
        return nullptr;
    }
    int64_t r = draw;
    for (uint32_t i = 0; i < numChildren; ++i)
    {
        xMovePoint* child = children[i];
        r -= child->asset->Weight.get();
        if (!Acceptable(child, exclude))
            continue;
        if (r < 0)
            return child;
        lastAcceptable = child;
    }
    return lastAcceptable;
}

float xMovePoint::GetRandomChildren(xMovePoint** next, const xMovePoint* exclude, xVec3* hdng) const
{
    *next = nullptr;
    if (numChildren == 0)
        return 0.0f;
    uint32_t range = nodeWeightSum;
    if (range == 0)
    {
        for (uint32_t i = 0; i < numChildren; ++i)
            range += Acceptable(children[i], exclude) ? 1 : 0;
        if (range == 0)
            return 0.0f;
    }
    xMovePoint* child = ChildForDraw(xrand_GenRandInt32() % range, exclude);
    *next = child;
    if (!child || !hdng)
        return 0.0f;
    const xVec3 d = *child->pos - *pos;
    float length = 0.0f;
    v3normalize(length, hdng, &d);
    return length;
}

xMovePoint* xMovePoint::GetNextNotVisitedChild()
{
    for (uint32_t i = 0; i < numChildren; ++i)
    {
        if (children[i]->on && !children[i]->visited)
            return children[i];
    }
    return nullptr;
}

int xMovePoint::NetworkGetNumberOfMPs()
{
    int count = 0;
    NetworkWalk(this, [&count](xMovePoint*) {
        ++count;
        return true;
    });
    return count;
}

int xMovePoint::NetworkFillMovepoints(xMovePoint** out, int max)
{
    int filled = 0;
    if (max <= 0)
        return 0;
    NetworkWalk(this, [&](xMovePoint* point) {
        out[filled++] = point;
        return filled < max;
    });
    return filled;
}

xMovePoint* xMovePoint::NetworkGetClosestXZ(const xVec3& position)
{
    xMovePoint* closest = nullptr;
    float best = 3.4028235e38f;
    NetworkWalk(this, [&](xMovePoint* point) {
        const float d2 = xVec3::Distance2XZ(*point->pos, position);
        if (d2 < best)
        {
            best = d2;
            closest = point;
        }
        return true;
    });
    return closest;
}

xMovePoint* xMovePoint::NetworkGetFarthestXZ(const xVec3& position)
{
    xMovePoint* farthest = nullptr;
    float best = 0.0f;
    NetworkWalk(this, [&](xMovePoint* point) {
        const float d2 = xVec3::Distance2XZ(*point->pos, position);
        if (d2 > best)
        {
            best = d2;
            farthest = point;
        }
        return true;
    });
    return farthest;
}

xMovePoint* xMovePoint::NetworkGetRandom(bool excludeThis)
{
    const int size = NetworkGetNumberOfMPs();
    const int skip = excludeThis ? 1 : 0;
    const int k = skip + static_cast<int>(static_cast<float>(size - skip) * xrand_GenRandFloatLessThanOne());
    xMovePoint* chosen = nullptr;
    int index = 0;
    NetworkWalk(this, [&](xMovePoint* point) {
        if (index++ != k)
            return true;
        chosen = point;
        return false;
    });
    return chosen;
}

xMovePoint* xMovePoint::NetworkGetNextOnPath(const xMovePoint* destination)
{
    xMovePoint* next = nullptr;
    xMovePointPriorityList open;
    xMovePointLifo closed;
    traversalParent = this;
    shortestPathDistance = 0.0f;
    priority = 0.0f;
    if (on)
        open.Insert(this);
    while (xMovePoint* current = open.PopHead())
    {
        closed.Push(current);
        if (current == destination)
        {
            // Back along the parents to the point whose parent is the start (the
            // start itself when it is the destination).
            next = current;
            while (next->traversalParent != this)
                next = next->traversalParent;
            break;
        }
        current->visited = 1;
        for (uint32_t i = 0; i < current->numChildren; ++i)
        {
            xMovePoint* child = current->children[i];
            // A closed point already has its shortest distance.
            if (!child->on || child->visited)
                continue;
            const float d = current->shortestPathDistance + Distance(current, child);
            if (child->traversalParent && !(d < child->shortestPathDistance))
                continue;
            child->traversalParent = current;
            child->shortestPathDistance = d;
            child->priority = d;
            if (child->listNext)
                open.Remove(child);
            open.Insert(child);
        }
    }
    // The points still open and the start (when it is off it was never listed) are
    // cleared as well, or the next search would take them as reached.
    while (xMovePoint* point = open.PopHead())
        closed.Push(point);
    traversalParent = nullptr;
    visited = 0;
    while (xMovePoint* point = closed.PopHead())
    {
        point->traversalParent = nullptr;
        point->visited = 0;
    }
    return next;
}

void xMovePoint::NetworkGetNextOnPath_Null(const xMovePoint* destination, xMovePoint*& next)
{
    next = NetworkGetNextOnPath(destination);
    if (next == this)
        next = nullptr;
}

xVec3 xMovePoint::GetPosShifted(const xVec3* prevPos, const xMovePoint* prevMP, const xVec3* nextPos,
                                const xMovePoint* nextMP, float factor) const
{
    const float shift = 0.01f * factor * asset->PathVariance.get();
    if (shift == 0.0f)
        return *pos;
    const xVec3* previous = prevMP ? prevMP->pos : prevPos;
    const xVec3* following = nextMP ? nextMP->pos : nextPos;
    xVec3 a{};
    xVec3 b{};
    const bool hasA = previous && UnitDirection(*previous, *pos, a);
    const bool hasB = following && UnitDirection(*pos, *following, b);
    // cos(-3.054326): a turn back of more than 175 degrees.
    constexpr float kTurnBackCos = -0.9961947f;
    xVec3 along{};
    if (hasA && hasB && a.dot(b) >= kTurnBackCos)
    {
        along = a + b;
        along.NormalizeSafe();
    }
    else if (hasA)
        along = a;
    else if (hasB)
        along = b;
    else
        return *pos;
    return *pos + xVec3::cross_ypos(along) * shift;
}

// --- State dump ---------------------------------------------------------------------

void xMovePoint::DumpState(System::JsonWriter& json) const
{
    json.Key("on");
    json.Bool(on);
    json.Key("children");
    json.BeginArray();
    for (uint32_t i = 0; i < numChildren; ++i)
        json.Hex(children[i]->id);
    json.EndArray();
    json.Key("curve");
    json.Bool(spl != nullptr);
}
