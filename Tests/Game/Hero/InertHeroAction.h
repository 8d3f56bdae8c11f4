// A hero action for tests: it keeps its id, adds no state or transition and
// is never enabled unless a test double says otherwise.
#pragma once

#include "Game/Hero/zQXPlayerAction.h"

class InertHeroAction : public zQXPlayerAction
{
public:
    explicit InertHeroAction(uint32_t id) : id_(id) {}

    uint32_t GetID() override { return id_; }
    bool IsEnabled() override { return false; }
    void AddStates(xAnimTable*) override {}
    void AddTransitionsFrom(xAnimTable*, const char*, Conditional, Conditional, uint16_t, float, uint32_t, uint32_t,
                            SpecialActions) override
    {
    }
    void AddActionTransitions(xAnimTable*) override {}

private:
    uint32_t id_;
};
