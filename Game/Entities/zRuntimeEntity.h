// Runtime entities (zRuntimeEntity): objects made by code at run time rather
// than placed in a level, such as a laser shot. Each carries its effect
// companion (zRuntimeEntityFX), which asks it where it is and how it moves.
// Which code makes them, and the list that updates and frees them, belong to
// their makers.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xMath3.h"
#include "Core/x/xVec3.h"

class zRuntimeEntityFX;
struct zRuntimeEntityCreateInfo;
namespace Sext {
struct RuntimeEntityAsset;
}

class zRuntimeEntity : public xBase
{
public:
    zRuntimeEntity() : xBase(nullptr) {}

    // The defaults of the entity's fields, its companion joined to it.
    virtual void Initialize() = 0;
    virtual void Setup(const zRuntimeEntityCreateInfo* info) = 0;
    // True once the entity is finished and may be freed.
    virtual bool Update(float dt) = 0;
    virtual void Spawned() = 0;
    // Ends the entity's life: its death effect unless silent.
    virtual void Killed(bool silent) = 0;
    // Its movement in the last update, or null.
    virtual xVec3* GetDPos() = 0;
    virtual void Exit() = 0;
    // A copy of its current matrix.
    virtual void GetCurMatrix(xMat4x3* out) = 0;
    // The matrix it keeps, or null.
    virtual xMat4x3* GetCurMatrixPtr() = 0;

    zRuntimeEntity* next = nullptr;
    zRuntimeEntity* prev = nullptr;
    int32_t refCount = 0;
    xBase* owner = nullptr; // the object that made it
    const Sext::RuntimeEntityAsset* asset = nullptr;
    zRuntimeEntityFX* FX = nullptr; // its effect companion, or null once detached
    bool isAlive = false;
    bool updateWhilePaused = false;
    bool updateInCinematic = false;
};
