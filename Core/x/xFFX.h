// Per-entity effect records: callbacks hung on an entity's effect list that
// run once a frame inside its update, each with its own data, and the one kind
// of data the engine provides, a decaying sinusoidal shake of the entity's
// model. Records and shakes come from fixed pools that scene initialisation
// sets up; both hand out the end of their array first.
#pragma once

#include "Core/x/xVec3.h"

#include <cstdint>

class xEnt;
struct xScene;

struct xFFX
{
    static constexpr uint32_t kActive = 0x1; // set when the record is added

    uint32_t flags;
    void (*doEffect)(xEnt* ent, xScene* scene, float dt, void* fdata); // dt in seconds
    void* fdata;
    xFFX* next;
};

struct xFFXShakeState
{
    xVec3 disp;  // displacement at full swing
    float dur;   // seconds: the least running time
    float freq;  // radians per second
    float tmr;   // seconds run so far; 0 for a new shake
    float alpha; // per second: exponential decay rate, negative to decay
    float lval;  // the last swing value applied
    xFFXShakeState* next; // free-list link
};

// `count` zeroed records from the current memory level (tag eMemMgrTag_Physics),
// all free; a count of 0 leaves the pool empty.
void xFFXPoolInit(uint32_t count);
// The next free record, or null when all are in use.
xFFX* xFFXAlloc();

// Puts `f` at the head of the entity's effect list, active; returns the
// number of records the entity had before.
uint32_t xFFXAddEffect(xEnt* ent, xFFX* f);
// Unlinks the first record whose data is `fdata` and frees it (not the data);
// 1 when one was removed, else 0.
uint32_t xFFXRemoveEffectByFData(xEnt* ent, void* fdata);
// Runs the rest of the list first, then `f` when active: oldest to newest. A
// callback may remove its own record. The entity update runs it.
void xFFXApplyOne(xFFX* f, xEnt* ent, xScene* scene, float dt);

void xFFXShakePoolInit(uint32_t count);
xFFXShakeState* xFFXShakeAlloc();
void xFFXShakeFree(xFFXShakeState* state);

// Starts a shake of the entity's model (tmr 0): a shake state and an effect
// record running xFFXShakeUpdateEnt. False, nothing started, when either pool
// is empty (a state taken is given back).
bool xFFXShakeStart(xEnt* ent, const xVec3& disp, float dur, float freq, float alpha);
// The shake's effect: one step of the shake (`fdata`) on the model's position;
// at its end the record is removed and the state freed.
void xFFXShakeUpdateEnt(xEnt* ent, xScene* scene, float dt, void* fdata);

// One frame of a shake: the swing v = sin(freq t) exp(alpha t) at t = tmr + dt
// moves `pos` by disp x (v - lval). After `dur`, the frame the swing changes
// sign ends the shake instead: false, nothing moved. The first frame always
// moves.
bool xFFXShakeStep(xFFXShakeState* shake, xVec3& pos, float dt);
