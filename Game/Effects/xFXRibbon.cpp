// Trail ribbons: activity records, the shared joint blocks, joints and their
// tail, the strip's drawing, and the pool of handles.
#include "Game/Effects/xFXRibbon.h"

#include "Core/x/xMemMgr.h"
#include "Engine/World/EntityManager.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace FX::Ribbon {

namespace {

// The queue's ring holds 64 * 128 = 8192 positions, a power of two, so masking with 8191 wraps a
// position in either direction; changing either constant must keep the product a power of two.
constexpr uint32_t kWrapMask = xFXRibbon::kJointsPerBlock * xFXRibbon::kMaxBlocks - 1;
constexpr float kFadeSeconds = 1.0f;

// The scene's records and joint blocks.
struct Local
{
    xFXRibbon::activity_data* records = nullptr;
    // The first activities_used entries are the active records and the rest are free. Entries move
    // when a record is released, so code must not keep an index into this table.
    xFXRibbon::activity_data* activities[xFXRibbon::kMaxActive] = {};
    int activities_used = 0;
    xFXRibbon::joint_data* blockMemory = nullptr;
    // A stack of blocks no queue holds; only the first freeCount entries count.
    xFXRibbon::joint_data* freeBlocks[xFXRibbon::kMaxBlocks] = {};
    int freeCount = 0;
};

Local s;
xFXRibbon::target* s_target = nullptr;

} // namespace

// The game's target (xFXRibbonDraw).
xFXRibbon::target* GameRibbonTarget();

namespace {

// The strip being built (kept between draws).
std::vector<xFXRibbon::strip_vertex> s_verts;
std::vector<uint16_t> s_indices;

// White at full width for the whole life, so by itself it changes neither colour nor width.
const curve_node kDefaultCurve[2] = {{0.0f, {255, 255, 255, 255}, 1.0f}, {1.0f, {255, 255, 255, 255}, 1.0f}};

// The queue's block of queue position p.
uint32_t BlockOf(uint32_t p)
{
    return (p / xFXRibbon::kJointsPerBlock) % xFXRibbon::kMaxBlocks;
}

xFXRibbon::joint_data* TakeBlock()
{
    return s.freeCount ? s.freeBlocks[--s.freeCount] : nullptr;
}

// Takes the pointer by reference and nulls it, so a queue slot cannot return its block twice. A
// null block is ignored.
void GiveBlock(xFXRibbon::joint_data*& block)
{
    if (block)
        s.freeBlocks[s.freeCount++] = block;
    block = nullptr;
}

// The block of position p must already be held by the queue; nothing is checked here.
xFXRibbon::joint_data& JointAt(xFXRibbon::tier_queue& q, uint32_t p)
{
    return q.blocks[BlockOf(p)][p % xFXRibbon::kJointsPerBlock];
}

// A new front position; false when its block cannot be had.
bool PushFront(xFXRibbon::tier_queue& q)
{
    // Positions count down as joints are added: from an empty queue with first 0 the new joint
    // lands at 8191, slot 63 of block 127. On failure first and count are left as they were.
    const uint32_t f = (q.first - 1) & kWrapMask;
    if (q.count > kWrapMask)
        return false;
    if (!q.blocks[BlockOf(f)])
    {
        q.blocks[BlockOf(f)] = TakeBlock();
        if (!q.blocks[BlockOf(f)])
            return false;
    }
    q.first = f;
    ++q.count;
    JointAt(q, f) = {xFXRibbon::kUnborn, {0, 0, 0}, {0, 0, 0}};
    return true;
}

bool NeedsNewFrontBlock(const xFXRibbon::tier_queue& q)
{
    return !q.blocks[BlockOf((q.first - 1) & kWrapMask)];
}

// Positions rise from newest to oldest, so the oldest is at first + count - 1. With first 8190 and
// count 4 that is 8193, wrapped to 1.
void PopBack(xFXRibbon::tier_queue& q)
{
    if (!q.count)
        return;
    const uint32_t back = (q.first + q.count - 1) & kWrapMask;
    --q.count;
    // The block goes back once no live position is in it.
    if (q.count == 0 || back % xFXRibbon::kJointsPerBlock == 0)
        GiveBlock(q.blocks[BlockOf(back)]);
}

void Empty(xFXRibbon::tier_queue& q)
{
    for (auto& block : q.blocks)
        GiveBlock(block);
    q.count = 0;
    q.first = 0;
}

// Keeps the old entity when uid is 0 or nothing is loaded under it. A loaded entity of another
// type gives null instead, which makes render() draw nothing.
World::ImmediatePrototypeEntity* FindEntity(uint64_t uid, World::ImmediatePrototypeEntity* old)
{
    const World::EntityManager* manager = World::GetEntityManager();
    World::EntityHandleBase* handle = uid && manager ? manager->FindHandle(uid) : nullptr;
    if (!handle || !handle->entity)
        return old;
    return dynamic_cast<World::ImmediatePrototypeEntity*>(handle->entity);
}

uint8_t LerpByte(uint8_t a, uint8_t b, float f)
{
    // The added 0.5 turns the truncating cast into rounding: halfway from 0 to 255 is 127.5, plus
    // 0.5 gives 128.
    const float v = static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * f + 0.5f;
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

xColor LerpColor(const xColor& a, const xColor& b, float f)
{
    return {LerpByte(a.r, b.r, f), LerpByte(a.g, b.g, f), LerpByte(a.b, b.b, f), LerpByte(a.a, b.a, f)};
}

// A factor held within [0, 1]; not a number counts as 0.
float Unit(float f)
{
    return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
}

} // namespace

// Null goes back to the game's own target, which render() picks when none is set.
void xFXRibbon::set_target(target* t)
{
    s_target = t;
}

// Builds the scene's shared state. If either allocation fails, records stays null and activate()
// refuses every ribbon, so inserts return false. Ribbons must have been cleared beforehand, as the
// old state is dropped here without touching their act pointers.
void xFXRibbon::scene_enter()
{
    s = Local{};
    const unsigned int blockBytes = kJointsPerBlock * sizeof(joint_data);
    void* blocks = xMemAlloc(Memory::GlobalHeap, kMaxBlocks * blockBytes, 16, eMemMgrTag_FXRibbon);
    void* records = xMemAlloc(Memory::GlobalHeap, kMaxActive * sizeof(activity_data), 16, eMemMgrTag_FXRibbon);
    if (!blocks || !records)
        return;
    s.blockMemory = static_cast<joint_data*>(blocks);
    std::fill_n(s.blockMemory, kJointsPerBlock * kMaxBlocks, joint_data{0, {0, 0, 0}, {0, 0, 0}});
    // Taken in order from the end of the list: block 0 first.
    for (int i = 0; i < kMaxBlocks; ++i)
        s.freeBlocks[i] = s.blockMemory + (kMaxBlocks - 1 - i) * kJointsPerBlock;
    s.freeCount = kMaxBlocks;
    s.records = new (records) activity_data[kMaxActive];
    for (int i = 0; i < kMaxActive; ++i)
    {
        s.activities[i] = &s.records[i];
        // Each record knows its slot in the table, so deactivate() can swap it out without a
        // search.
        s.records[i].position = &s.activities[i];
    }
}

// Works from the end of the table; clear() lowers activities_used through deactivate(), which is
// what ends the loop.
void xFXRibbon::scene_exit()
{
    while (s.activities_used > 0)
    {
        xFXRibbon* owner = s.activities[s.activities_used - 1]->owner;
        if (owner)
            owner->clear();
        else
            --s.activities_used;
    }
    s = Local{};
}

void xFXRibbon::update_all(float dt)
{
    // A ribbon that clears itself swaps the last record into its slot.
    for (int i = 0; i < s.activities_used;)
    {
        activity_data* record = s.activities[i];
        record->owner->update(dt);
        // Both tests are needed. When the last active ribbon clears itself it is swapped with
        // itself, so the slot still shows the same record and only the lowered count tells. When
        // an earlier one does, the slot holds another record, which is updated next without
        // advancing i.
        if (i < s.activities_used && s.activities[i] == record)
            ++i;
    }
}

int xFXRibbon::active_count()
{
    return s.activities_used;
}

const xFXRibbon* xFXRibbon::active_at(int i)
{
    return i >= 0 && i < s.activities_used ? s.activities[i]->owner : nullptr;
}

int xFXRibbon::record_number(const activity_data* record)
{
    return s.records && record ? static_cast<int>(record - s.records) : -1;
}

int xFXRibbon::free_blocks()
{
    return s.freeCount;
}

// Only nulls the pointers. It does not return a held record, so it belongs before the first
// activation.
void xFXRibbon::create()
{
    act = nullptr;
    cfg = nullptr;
}

void xFXRibbon::load_default_config(config_type& c)
{
    c = config_type{};
    c.width = 1.0f;
    c.life_time = 1.0f;
    c.flags = 0;
    c.curve = kDefaultCurve;
    c.curve_size = 2;
}

// Keeps the pointer, not a copy, so the configuration must outlive its use. The entity and the
// life are copied into the active record: changing them in the configuration takes effect only
// after another call, while width, flags and curve are read at each draw.
void xFXRibbon::set_config(const config_type* config)
{
    cfg = config;
    if (!act || !cfg)
        return;
    act->entity = FindEntity(cfg->entity, act->entity);
    act->ilife = 1.0f / cfg->life_time;
    const float ms = 1000.0f * cfg->life_time;
    // A life of 1.5 s becomes 1500. Zero, negative, not-a-number or too large values give 0, which
    // keeps the cast within uint32_t.
    act->mlife = ms > 0.0f && ms < 4.0e9f ? static_cast<uint32_t>(ms) : 0;
}

// Does nothing when already active, before scene_enter() or with all 32 records taken, so callers
// must check act afterwards. The joint queue is not reset here: it relies on clear() having
// emptied it before the record was given up.
void xFXRibbon::activate()
{
    if (act || !s.records || s.activities_used >= kMaxActive)
        return;
    act = s.activities[s.activities_used++];
    act->owner = this;
    act->mtime = 0;
    act->currentFrame = 0.0f;
    act->alphaModifier = 1.0f;
    act->texture_offset = 0.0f;
    act->texture_increment_scale = 1.0f;
    act->mFadeOut = false;
    act->mExtendMode = false;
    // Run again now that there is a record, to fill in its entity and life.
    set_config(cfg);
}

// Swaps the record with the last active one to keep the active records contiguous, then shortens
// the count. Joints are left in the record, so use clear() when there may be some.
void xFXRibbon::deactivate()
{
    if (!act)
        return;
    activity_data** slot = act->position;
    activity_data** last = &s.activities[s.activities_used - 1];
    std::swap(*slot, *last);
    (*slot)->position = slot;
    (*last)->position = last;
    --s.activities_used;
    act->owner = nullptr;
    act = nullptr;
}

void xFXRibbon::clear()
{
    if (!act)
        return;
    Empty(act->joints);
    deactivate();
}

// Drops the trail and cancels a fade but keeps the record and its clock, unlike clear().
void xFXRibbon::Reset()
{
    if (!act)
        return;
    Empty(act->joints);
    act->mFadeOut = false;
    act->alphaModifier = 1.0f;
    act->mExtendMode = false;
}

// Only sets the flag; update() lowers the alpha over kFadeSeconds and then clears the ribbon.
// Inserting more joints does not stop the fade.
void xFXRibbon::StartFade()
{
    if (act)
        act->mFadeOut = true;
}

int xFXRibbon::size() const
{
    return act ? static_cast<int>(act->joints.count) : 0;
}

bool xFXRibbon::empty() const
{
    return size() == 0;
}

// Needs an active ribbon and i within 0 to size() - 1.
xFXRibbon::joint_data& xFXRibbon::at(int i)
{
    return JointAt(act->joints, (act->joints.first + static_cast<uint32_t>(i)) & kWrapMask);
}

const xFXRibbon::joint_data& xFXRibbon::joint(int i) const
{
    return const_cast<xFXRibbon*>(this)->at(i);
}

// Measured from the newest joint, since the trail lasts until that one dies: 300 ms old with a
// life of 1 s leaves 0.7 s.
float xFXRibbon::time_remaining() const
{
    if (empty() || !cfg)
        return 0.0f;
    return cfg->life_time - 0.001f * static_cast<float>(act->mtime - joint(0).born);
}

// Makes at(0) ready for the caller to fill. True does not mean the count grew: in extend mode the
// newest joint is reused and simply overwritten, so an emitter at rest does not pile up joints.
bool xFXRibbon::add_joint(const xVec3& loc)
{
    activate();
    if (!act)
        return false;
    tier_queue& q = act->joints;
    if (q.count > 1 && act->mExtendMode)
    {
        // The newest joint moves while the emitter stays on the one before it.
        if (!((loc - at(1).loc).length2() > 0.0f))
            return true;
        // The emitter has moved, so a joint is added below. With the mode off, the next call adds
        // one without comparing and turns the mode on again.
        act->mExtendMode = false;
    }
    else
        act->mExtendMode = true;
    // Short of blocks, the ribbon gives up its own oldest joints.
    while (NeedsNewFrontBlock(q) && s.freeCount == 0 && q.count > 0)
        PopBack(q);
    // Still fails when other ribbons hold all blocks and this one had no joints left to give up.
    return PushFront(q);
}

bool xFXRibbon::insert(const xVec3& loc, const xVec3& norm, int)
{
    if (!add_joint(loc))
        return false;
    at(0) = {act->mtime, loc, norm};
    return true;
}

bool xFXRibbon::insert(const xVec3& loc, int)
{
    if (!add_joint(loc))
        return false;
    // Left unborn because the normal depends on the neighbours; refresh_joint() sets both normal
    // and birth time at the next draw.
    at(0) = {kUnborn, loc, {0, 0, 0}};
    return true;
}

// The order matters: the clock moves first, then the fade may end the ribbon, then old joints are
// dropped, and only then is the strip drawn.
void xFXRibbon::update(float dt)
{
    if (!act)
        return;
    const float ms = 1000.0f * dt;
    act->mtime += ms > 0.0f && ms < 4.0e9f ? static_cast<uint32_t>(ms) : 0;
    act->currentFrame += dt * (cfg ? cfg->mTexAnim.fps : 0.0f);
    if (act->mFadeOut)
    {
        act->alphaModifier -= dt / kFadeSeconds;
        if (act->alphaModifier < 0.0f)
        {
            clear();
            // clear() has nulled act, so nothing below may run.
            return;
        }
    }
    tier_queue& q = act->joints;
    while (q.count > 0)
    {
        joint_data& oldest = at(static_cast<int>(q.count) - 1);
        // An unborn joint has no age yet and cannot expire.
        if (oldest.born == kUnborn)
            break;
        const uint32_t age = act->mtime - oldest.born;
        if (age < act->mlife)
            break;
        if (q.count == 1)
        {
            Empty(q);
            break;
        }
        const joint_data& next = at(static_cast<int>(q.count) - 2);
        const uint32_t age2 = next.born == kUnborn ? 0 : act->mtime - next.born;
        if (age2 > act->mlife)
        {
            // The next joint is past its life too, so the oldest adds nothing to the strip.
            PopBack(q);
            continue;
        }
        // The tail slides towards its neighbour, exactly the life old.
        const float f = age != age2 ? static_cast<float>(act->mlife - age2) / static_cast<float>(age - age2) : 1.0f;
        oldest.loc = oldest.loc * f + next.loc * (1.0f - f);
        oldest.norm = oldest.norm * f + next.norm * (1.0f - f);
        oldest.norm.normalizeFast();
        oldest.born = act->mtime - act->mlife;
        break;
    }
    render();
}

// Acts once per unborn joint: its life starts now, at its first draw, and its normal stays fixed
// afterwards. Overwriting the newest joint through insert() without a normal makes it unborn
// again, so its normal follows the move.
void xFXRibbon::refresh_joint(int i)
{
    joint_data& j = at(i);
    if (j.born != kUnborn)
        return;
    j.born = act->mtime;
    const int n = size();
    const xVec3& newer = i > 0 ? at(i - 1).loc : j.loc;
    const xVec3& older = i + 1 < n ? at(i + 1).loc : j.loc;
    const xVec3 d = newer - older;
    const float len2 = d.length2();
    // Neighbours at practically the same place give no direction to be perpendicular to, so a
    // fixed normal is used.
    if (len2 <= 0.00001f && len2 >= -0.00001f)
    {
        j.norm = {1, 0, 0};
        return;
    }
    const xVec3 u = d * (1.0f / std::sqrt(len2));
    const float ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
    // Picks the world axis the trail runs along least, so the cross product cannot come out near
    // zero. A trail along x takes the y axis and gets a normal along z.
    xVec3 axis = {0, 0, 1};
    if (ax <= ay && ax <= az)
        axis = {1, 0, 0};
    else if (ay <= az)
        axis = {0, 1, 0};
    j.norm = xVec3::cross(u, axis);
    j.norm.NormalizeSafe();
}

// Multiplies scale rather than setting it, so the caller passes in the configured width. Without a
// curve both values stay as passed.
void xFXRibbon::eval_joint(const joint_data& j, xColor& color, float& scale)
{
    const int n = cfg ? cfg->curve_size : 0;
    if (n <= 0 || !cfg->curve)
        return;
    const curve_node* c = cfg->curve;
    if (n == 1)
    {
        color = c[0].color;
        scale *= c[0].scale;
        return;
    }
    // The fraction of life used up: with a life of 2 s (ilife 0.5) and an age of 500 ms, e is
    // 0.25.
    const float e = std::min(1.0f, act->ilife * 0.001f * static_cast<float>(act->mtime - j.born));
    // The segment index is kept between calls and only walks down, so joints must be evaluated
    // from oldest to newest within a draw. If no segment fits, it stops at 0 and Unit() holds the
    // factor in range.
    int& i = act->curve_index;
    while (i > 0 && !(e >= c[i].time && e <= c[i + 1].time))
        --i;
    // Nodes at one time (or times that are no numbers) take the first node's values.
    const float span = c[i + 1].time - c[i].time;
    const float f = span > 0.0f ? Unit((e - c[i].time) / span) : 0.0f;
    color = LerpColor(c[i].color, c[i + 1].color, f);
    scale *= c[i].scale * (1.0f - f) + c[i + 1].scale * f;
}

void xFXRibbon::render()
{
    const int n = size();
    // Unborn joints are not stamped when this returns, so a lone joint inserted without a normal
    // does not age.
    if (n < 2 || !act->entity || !cfg)
        return;
    // Starts at the last segment, where the oldest joints are. It is negative for fewer than two
    // nodes, but eval_joint() returns before using it then.
    act->curve_index = cfg->curve_size - 2;
    // Joints oldest first: positions, normals, half widths and colours.
    struct Point
    {
        xVec3 loc, norm;
        float half;
        xColor color;
    };
    std::vector<Point> points(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
    {
        const int i = n - 1 - k;
        refresh_joint(i);
        const joint_data& j = at(i);
        xColor color = {255, 255, 255, 255};
        float width = cfg->width;
        eval_joint(j, color, width);
        points[static_cast<size_t>(k)] = {j.loc, j.norm, 0.5f * width, color};
    }
    // Four steps per pair of joints plus the closing section: 3 joints give 9 sections, 18
    // vertices and 48 indices.
    const int sections = 4 * (n - 1) + 1;
    s_verts.assign(static_cast<size_t>(2 * sections), strip_vertex{});
    s_indices.assign(static_cast<size_t>(6 * (sections - 1)), 0);
    // Catmull-Rom weights of the four points around a segment at t = 0, 0.25, 0.5, 0.75 and 1. At
    // 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625; at 0 and 1 the curve passes exactly through
    // p1 and p2.
    float w[5][4];
    for (int step = 0; step < 5; ++step)
    {
        const float t = 0.25f * static_cast<float>(step), t2 = t * t, t3 = t2 * t;
        w[step][0] = -0.5f * t3 + t2 - 0.5f * t;
        w[step][1] = 1.5f * t3 - 2.5f * t2 + 1.0f;
        w[step][2] = -1.5f * t3 + 2.0f * t2 + 0.5f * t;
        w[step][3] = 0.5f * t3 - 0.5f * t2;
    }
    const int mode = cfg->flags & 0x3;
    // One past the oldest joint, of which only the parity is used. Adding a joint lowers first and
    // raises count, so the sum and the texture pattern stay put as the trail grows.
    const uint32_t oldestPos = (act->joints.first + act->joints.count) & kWrapMask;
    const float seconds = static_cast<float>(act->mtime) / 1000.0f;
    for (int a = 0; a < sections; ++a)
    {
        // The final section has no segment of its own, so it becomes step 4 of the last one: with
        // 3 joints, section 8 is segment 1 at t = 1.
        const int seg = std::min(a / 4, n - 2);
        const int step = a == sections - 1 ? 4 : a % 4;
        const float t = 0.25f * static_cast<float>(step);
        // At both ends of the trail the missing outer point is replaced by the end joint itself.
        const Point& p0 = points[static_cast<size_t>(std::max(seg - 1, 0))];
        const Point& p1 = points[static_cast<size_t>(seg)];
        const Point& p2 = points[static_cast<size_t>(seg + 1)];
        const Point& p3 = points[static_cast<size_t>(std::min(seg + 2, n - 1))];
        const xVec3 pos = p0.loc * w[step][0] + p1.loc * w[step][1] + p2.loc * w[step][2] + p3.loc * w[step][3];
        const xVec3 norm = p1.norm * (1.0f - t) + p2.norm * t;
        const float half = p1.half * (1.0f - t) + p2.half * t;
        xColor color = LerpColor(p1.color, p2.color, t);
        color.a = static_cast<uint8_t>(std::clamp(static_cast<float>(color.a) * act->alphaModifier, 0.0f, 255.0f));
        // Stretched, u falls along the whole trail, from 1 at the oldest end to 1/9 with 9
        // sections and default offset and scale. Otherwise it alternates between 0 and 1, so each
        // quad spans the full texture.
        float tu = (mode & FLAG_STRETCHED)
                       ? (1.0f - act->texture_offset) -
                             static_cast<float>(a) * act->texture_increment_scale / static_cast<float>(sections)
                       : static_cast<float>((oldestPos + static_cast<uint32_t>(a)) & 1u);
        float tv[2] = {0.0f, 1.0f};
        if (cfg->flags & FLAG_SCROLL)
        {
            tu += cfg->mUVanim.x * seconds;
            tv[0] += cfg->mUVanim.y * seconds;
            tv[1] += cfg->mUVanim.y * seconds;
        }
        if (cfg->flags & FLAG_FLIPBOOK)
        {
            // At least 1 each, as the default of 0 would divide by zero.
            const float rows = std::max(cfg->mTexAnim.rows, 1.0f), cols = std::max(cfg->mTexAnim.cols, 1.0f);
            const float frames = rows * cols;
            const float cycle = act->currentFrame / frames;
            // Keeps the fraction of the cycle, so the animation loops. With 2 rows, 4 columns and
            // currentFrame 13, the cycle is 1.625 and the frame 5: column 1, row 1, so u starts at
            // 0.25 and v runs from 0.5 to 1.
            const float frac = std::isfinite(cycle) ? cycle - std::floor(cycle) : 0.0f;
            const int frame = static_cast<int>(frac * frames);
            const int icols = static_cast<int>(cols);
            const float col = static_cast<float>(frame % icols), row = static_cast<float>(frame / icols);
            tu = col / cols + tu / cols;
            tv[0] = row / rows + tv[0] / rows;
            tv[1] = row / rows + tv[1] / rows;
        }
        s_verts[static_cast<size_t>(2 * a)] = {pos + norm * half, color, tu, tv[0]};
        s_verts[static_cast<size_t>(2 * a + 1)] = {pos - norm * half, color, tu, tv[1]};
        if (a + 1 < sections)
        {
            // Even a full queue of 8192 joints gives 32765 sections and 65530 vertices, so the
            // indices fit 16 bits. More steps per segment would break that.
            const uint16_t v = static_cast<uint16_t>(2 * a);
            uint16_t* idx = &s_indices[static_cast<size_t>(6 * a)];
            idx[0] = v;
            idx[1] = static_cast<uint16_t>(v + 1);
            idx[2] = static_cast<uint16_t>(v + 2);
            idx[3] = static_cast<uint16_t>(v + 1);
            idx[4] = static_cast<uint16_t>(v + 3);
            idx[5] = static_cast<uint16_t>(v + 2);
        }
    }
    (s_target ? s_target : GameRibbonTarget())->Draw(*this, s_verts, s_indices);
}

// --- The pool ---------------------------------------------------------------------------

namespace {

xFXRibbon s_pool[kRibbonPoolSize];
// Each handle's own configuration; the handles live for the whole game, and
// so do these.
xFXRibbon::config_type s_poolConfigs[kRibbonPoolSize];
bool s_inUse[kRibbonPoolSize] = {};

} // namespace

void zFXRibbonPoolInit()
{
    for (int i = 0; i < kRibbonPoolSize; ++i)
    {
        // create() comes first, so that set_config() finds no record and just stores the pointer.
        s_pool[i].create();
        xFXRibbon::load_default_config(s_poolConfigs[i]);
        s_pool[i].set_config(&s_poolConfigs[i]);
        s_inUse[i] = false;
    }
}

// Prefers a free handle without a trail, then the free one whose trail has the least time left;
// null only when all are lent out. The handle comes back cleared but with the configuration its
// last user set.
xFXRibbon* zFXRibbonPoolNew()
{
    int chosen = -1;
    for (int i = 0; i < kRibbonPoolSize && chosen < 0; ++i)
    {
        if (!s_inUse[i] && s_pool[i].empty())
            chosen = i;
    }
    for (int i = 0; i < kRibbonPoolSize && chosen < 0; ++i)
    {
        if (!s_inUse[i])
            chosen = i;
    }
    if (chosen < 0)
        return nullptr;
    // Every free handle still shows a trail: the one that dies soonest.
    if (!s_pool[chosen].empty())
    {
        for (int i = chosen + 1; i < kRibbonPoolSize; ++i)
        {
            if (!s_inUse[i] && s_pool[i].time_remaining() < s_pool[chosen].time_remaining())
                chosen = i;
        }
    }
    s_pool[chosen].clear();
    s_inUse[chosen] = true;
    return &s_pool[chosen];
}

// Ends the loan but not the trail: the ribbon stays active and ages out through update_all(). A
// pointer from outside the pool changes no flag, but the caller's pointer is nulled all the same.
void zFXRibbonPoolDelete(xFXRibbon*& ribbon)
{
    if (ribbon >= s_pool && ribbon < s_pool + kRibbonPoolSize)
        s_inUse[ribbon - s_pool] = false;
    ribbon = nullptr;
}

// Ends all loans only; the trails themselves are cleared by scene_exit().
void zFXRibbonPool_SceneReset()
{
    std::fill_n(s_inUse, kRibbonPoolSize, false);
}

xFXRibbon* zFXRibbonPoolAt(int i)
{
    return i >= 0 && i < kRibbonPoolSize ? &s_pool[i] : nullptr;
}

bool zFXRibbonPoolInUse(int i)
{
    return i >= 0 && i < kRibbonPoolSize && s_inUse[i];
}

} // namespace FX::Ribbon
