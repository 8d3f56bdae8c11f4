// Conditionals: compare game variables with constants and answer "True" or
// "False" (or the value of the first variable as "Count Is").
#pragma once

#include "Core/x/xBase.h"
#include "Game/Frame/zVar.h"
#include "Schema/Sext/Logic.h"

#include <cstdint>

struct zConditionalUnit
{
    Sext::zCondAsset::ConditionDef* conditionDef;
    const zVarEntry* varEntry; // null for an unknown variable
};

class zConditional : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 75;

    explicit zConditional(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    void DumpState(System::JsonWriter& json) const override;

    Sext::zCondAsset* asset = nullptr;
    zConditionalUnit* units = nullptr;
    uint32_t unitTotal = 0;
    int8_t lastResult = -1; // the last answer to "Evaluate": -1 none yet, 0 false, 1 true
};

void zConditionalInit(xBase* base, Sext::zCondAsset* asset);
bool zConditional_EvaluateUnit(const zConditionalUnit* unit);
bool zConditional_Evaluate(const zConditional* conditional);
// The value of the first condition's variable; 0 for an unknown variable.
uint32_t zConditional_GetCount(const zConditional* conditional);
int zConditionalEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);
