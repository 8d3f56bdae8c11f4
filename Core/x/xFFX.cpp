// Per-entity effect records and the shake pool.
#include "Core/x/xFFX.h"

#include "Core/x/xEnt.h"
#include "Core/x/xMemMgr.h"
#include "Core/x/xOGModel.h"

#include <cmath>

namespace {

// The free lists of the current scene's pools. A pool is a zeroed array from
// the scene's memory level (released with it), its free list linking record j
// to record j - 1, so that the array's end goes first.
xFFX* alist = nullptr;
xFFXShakeState* shake_alist = nullptr;

// With a count of 3 the links run 2 to 1 to 0 to null and the head is record 2. The old list is
// dropped without being freed, as its memory belongs to the scene's level. A count of 0 or a
// failed allocation leaves an empty list.
template <class T>
void PoolInit(T*& freeList, uint32_t count)
{
    T* array = count ? Memory::NewArray<T>(xMemStatic, eMemMgrTag_Physics, count) : nullptr;
    freeList = nullptr;
    for (uint32_t j = 0; array && j < count; ++j)
    {
        array[j].next = freeList;
        freeList = &array[j];
    }
}

// The item keeps its old next and its other fields: only the first use of a record finds it
// zeroed.
template <class T>
T* PoolPop(T*& freeList)
{
    T* item = freeList;
    if (item)
        freeList = item->next;
    return item;
}

template <class T>
void PoolPush(T*& freeList, T* item)
{
    item->next = freeList;
    freeList = item;
}

} // namespace

void xFFXPoolInit(uint32_t count)
{
    PoolInit(alist, count);
}

xFFX* xFFXAlloc()
{
    return PoolPop(alist);
}

uint32_t xFFXAddEffect(xEnt* ent, xFFX* f)
{
    const uint32_t before = ent->num_ffx;
    f->next = ent->ffx;
    // Only this bit is set, so other flags left from an earlier use of the record stay.
    f->flags |= xFFX::kActive;
    ent->ffx = f;
    ++ent->num_ffx;
    return before;
}

uint32_t xFFXRemoveEffectByFData(xEnt* ent, void* fdata)
{
    // link points at the pointer that leads to the record, so removing the head needs no special
    // case.
    for (xFFX** link = &ent->ffx; *link; link = &(*link)->next)
    {
        xFFX* f = *link;
        if (f->fdata != fdata)
            continue;
        *link = f->next;
        --ent->num_ffx;
        // The push overwrites f->next, so the record has to be unlinked first.
        PoolPush(alist, f);
        return 1;
    }
    return 0;
}

void xFFXApplyOne(xFFX* f, xEnt* ent, xScene* scene, float dt)
{
    // The recursion has finished with f->next before f's callback runs. A callback that removes
    // its own record, and so sends its next into the free list, therefore does not disturb the
    // walk.
    if (f->next)
        xFFXApplyOne(f->next, ent, scene, dt);
    if (f->flags & xFFX::kActive)
        f->doEffect(ent, scene, dt, f->fdata);
}

void xFFXShakePoolInit(uint32_t count)
{
    PoolInit(shake_alist, count);
}

xFFXShakeState* xFFXShakeAlloc()
{
    return PoolPop(shake_alist);
}

void xFFXShakeFree(xFFXShakeState* state)
{
    PoolPush(shake_alist, state);
}

bool xFFXShakeStart(xEnt* ent, const xVec3& disp, float dur, float freq, float alpha)
{
    xFFXShakeState* shake = xFFXShakeAlloc();
    if (!shake)
        return false;
    xFFX* f = xFFXAlloc();
    if (!f)
    {
        xFFXShakeFree(shake);
        return false;
    }
    shake->disp = disp;
    shake->dur = dur;
    shake->freq = freq;
    shake->alpha = alpha;
    // A tmr of 0 marks the shake as new, which makes xFFXShakeStep clear the lval a reused state
    // still carries.
    shake->tmr = 0.0f;
    f->doEffect = xFFXShakeUpdateEnt;
    f->fdata = shake;
    xFFXAddEffect(ent, f);
    return true;
}

void xFFXShakeUpdateEnt(xEnt* ent, xScene*, float dt, void* fdata)
{
    auto* shake = static_cast<xFFXShakeState*>(fdata);
    // An entity without a model still runs its shake to the end.
    World::xOGModel* model = ent->Model();
    xVec3 unplaced{};
    if (xFFXShakeStep(shake, model ? model->Mat.pos : unplaced, dt))
        return;
    // The state's address is the key that finds the record, so the record goes before the state is
    // freed.
    xFFXRemoveEffectByFData(ent, shake);
    xFFXShakeFree(shake);
}

bool xFFXShakeStep(xFFXShakeState* shake, xVec3& pos, float dt)
{
    const float t = shake->tmr + dt;
    const float v = std::sin(shake->freq * t) * std::exp(shake->alpha * t);
    // The end test uses the time before this frame. With dur passed, an lval of 0.05 and a v of
    // -0.02 give a negative product and end the shake near its rest position; 0.05 and 0.02 let it
    // run on.
    if (shake->tmr == 0.0f)
        shake->lval = 0.0f;
    else if (shake->tmr >= shake->dur && shake->lval * v < 0.0f)
        return false;
    // Only the change is added, so the steps sum to disp x v: from lval 0.3 to v 0.1 the position
    // moves back by 0.2 disp.
    pos += shake->disp * (v - shake->lval);
    shake->lval = v;
    shake->tmr = t;
    return true;
}
