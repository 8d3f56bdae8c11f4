// Conditionals.
#include "Game/Frame/zConditional.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xMemMgr.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Game/Frame/zEntEvent.h"
#include "Game/Frame/zScene.h"
#include "Platform/OS/OS.h"
#include "Schema/Sext/Events.h"

namespace {

Util::RTTID_CreateRegistration s_conditionalCreate("Conditional",
                                                   &xBaseCreateEntry<Sext::zCondAsset, &Sext::zCondAsset::Create>);

// Variables that read the object their condition names.
bool ReadsNamedObject(uint32_t variable)
{
    return (variable >= 5 && variable <= 7) || variable == 12 || variable == 17 ||
           (variable >= 20 && variable <= 24) || variable == 38;
}

// Variables that read the named object, or the first player when none is named.
bool ReadsPlayer(uint32_t variable)
{
    return (variable >= 25 && variable <= 32) || variable == 40;
}

// The object a condition hands its variable; `forCount` leaves out the two
// variables that the counter value does not hand an object.
xBase* ConditionObject(const Sext::zCondAsset::ConditionDef& condition, bool forCount)
{
    const uint32_t variable = condition.expr1.get();
    const uint64_t named = condition.value_asset.Get();
    if (ReadsNamedObject(variable) && !(forCount && variable == 17))
        return named ? zSceneFindObject(named) : nullptr;
    if (ReadsPlayer(variable) && !(forCount && variable == 40))
        return named ? zSceneFindObject(named) : zPlayers().Player(0);
    return nullptr;
}

bool CompareCondition(uint32_t value, uint32_t op, uint32_t constant)
{
    switch (op)
    {
    case 0: return value == constant;
    case 1: return value > constant;
    case 2: return value < constant;
    case 3: return value >= constant;
    case 4: return value <= constant;
    case 5: return value != constant;
    default: return false;
    }
}

} // namespace

World::Entity* Sext::zCondAsset::Create(World::EntityHandleBase* handle, zCondAsset* record)
{
    zConditional* conditional = xBaseNew<zConditional>(handle);
    if (conditional)
        zConditionalInit(conditional, record);
    return conditional;
}

void zConditionalInit(xBase* base, Sext::zCondAsset* asset)
{
    auto* conditional = static_cast<zConditional*>(base);
    xBaseInit(conditional, &asset->base);
    conditional->eventFunc = &zConditionalEventCB;
    conditional->asset = asset;
    conditional->linkArray = &asset->EventLinksNew;
    const uint32_t total = 1 + asset->MoreConditions.size();
    conditional->units = xMemResizeStatic<zConditionalUnit>(nullptr, total, eMemMgrTag_UnknownEnt);
    if (!conditional->units)
    {
        OSReport("zConditional 0x%016llX: no memory for %u conditions; it answers false\n",
                 static_cast<unsigned long long>(conditional->id), total);
        return;
    }
    conditional->unitTotal = total;
    for (uint32_t i = 0; i < total; ++i)
    {
        Sext::zCondAsset::ConditionDef* def = i == 0 ? &asset->Condition : &asset->MoreConditions[i - 1];
        conditional->units[i] = {def, zVarEntryFind(def->expr1.get())};
    }
}

bool zConditional_EvaluateUnit(const zConditionalUnit* unit)
{
    if (!unit->varEntry)
        return false;
    const Sext::zCondAsset::ConditionDef& condition = *unit->conditionDef;
    const uint32_t value = unit->varEntry->varCB(ConditionObject(condition, false));
    return CompareCondition(value, condition.op.get(), condition.constNum.get());
}

bool zConditional_Evaluate(const zConditional* conditional)
{
    if (conditional->unitTotal == 1)
        return zConditional_EvaluateUnit(&conditional->units[0]);
    uint32_t passed = 0;
    for (uint32_t i = 0; i < conditional->unitTotal; ++i)
        passed += zConditional_EvaluateUnit(&conditional->units[i]) ? 1 : 0;
    switch (conditional->asset->LogicalOperator.get())
    {
    case 0: return conditional->unitTotal != 0 && passed == conditional->unitTotal;
    case 1: return passed != 0;
    default: return false;
    }
}

uint32_t zConditional_GetCount(const zConditional* conditional)
{
    const Sext::zCondAsset::ConditionDef& condition = conditional->asset->Condition;
    const zVarEntry* variable = zVarEntryFind(condition.expr1.get());
    return variable ? variable->varCB(ConditionObject(condition, true)) : 0;
}

int zConditionalEventCB(xBase*, xBase* to, uint32_t event, Sext::EventAny*)
{
    auto* conditional = static_cast<zConditional*>(to);
    if (event == eEventEvaluate)
    {
        const bool answer = zConditional_Evaluate(conditional);
        conditional->lastResult = answer ? 1 : 0;
        zEntEvent(conditional, 0, conditional, answer ? eEventTrue : eEventFalse, nullptr, FE_NO);
    }
    else if (event == eEventEvaluateCounterValue)
    {
        Sext::EventNotifyCountIs count;
        count.Value = static_cast<int16_t>(zConditional_GetCount(conditional));
        zEntEvent(conditional, 0, conditional, eEventCountIs, &count, sizeof count, FE_NO);
    }
    else if (event == eEventReset || event == eEventDebugReset)
        xBaseReset(conditional, &conditional->asset->base);
    return 1;
}

void zConditional::DumpState(System::JsonWriter& json) const
{
    json.Key("lastResult");
    json.String(lastResult < 0 ? "none" : lastResult ? "true" : "false");
}
