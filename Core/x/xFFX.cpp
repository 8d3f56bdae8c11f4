// Per-entity effect records and the shake pool.
#include "Core/x/xFFX.h"

#include "Core/x/xMemMgr.h"

#include <cmath>

namespace {

// The free lists of the current scene's pools. A pool is a zeroed array from
// the scene's memory level (released with it), its free list linking record j
// to record j - 1, so that the array's end goes first.
xFFX* alist = nullptr;
xFFXShakeState* shake_alist = nullptr;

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

template <class T>
T* PoolPop(T*& freeList)
{
    T* item = freeList;
    if (item)
        freeList = item->next;
    return item;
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

uint32_t xFFXAddEffect(xFFX*& head, uint8_t& count, xFFX* f)
{
    const uint32_t before = count;
    f->next = head;
    f->flags |= xFFX::kActive;
    head = f;
    ++count;
    return before;
}

uint32_t xFFXRemoveEffectByFData(xFFX*& head, uint8_t& count, void* fdata)
{
    for (xFFX** link = &head; *link; link = &(*link)->next)
    {
        xFFX* f = *link;
        if (f->fdata != fdata)
            continue;
        *link = f->next;
        --count;
        f->next = alist;
        alist = f;
        return 1;
    }
    return 0;
}

void xFFXApplyOne(xFFX* f, xEnt* ent, xScene* scene, float dt)
{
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
    state->next = shake_alist;
    shake_alist = state;
}

bool xFFXShakeStep(xFFXShakeState* shake, xVec3& pos, float dt)
{
    const float t = shake->tmr + dt;
    const float v = std::sin(shake->freq * t) * std::exp(shake->alpha * t);
    if (shake->tmr == 0.0f)
        shake->lval = 0.0f;
    else if (shake->tmr >= shake->dur && shake->lval * v < 0.0f)
        return false;
    pos += shake->disp * (v - shake->lval);
    shake->lval = v;
    shake->tmr = t;
    return true;
}
