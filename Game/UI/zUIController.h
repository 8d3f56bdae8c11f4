// The pad controller widget ("UI Controller"): a widget that draws nothing. It
// exists to turn the pad presses of the players it serves into events and to
// carry links and motions.
#pragma once

#include "Game/UI/zUI.h"

class zUIController : public zUI
{
public:
    static constexpr uint32_t kType = 214;

    explicit zUIController(World::EntityHandleBase* handle) : zUI(handle) {}

    // Its asset id.
    uint64_t GetSortKey() const override { return id; }
    // The base's, then the record's own links.
    void DoInit() override;
    void DoRender() const override {}
};
