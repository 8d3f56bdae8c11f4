// A world of widgets for tests: controller, motion, group, script and masher
// records written by the tools, a fixed screen shape, the signals widgets send
// through their links caught by a custom signal handler, and fake pads at the
// first game ports. Everything the widgets' statics and the pads' records hold
// is put back afterwards.
#pragma once

#include "Core/x/xTRCPad.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zPlayerInputPadMgr.h"
#include "Game/UI/zUI.h"
#include "Game/UI/zUIController.h"
#include "Game/UI/zUIMgr.h"
#include "Tests/fixtures/LogicWorld.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <vector>

namespace UITest {

// A pad whose presses and releases of mapped actions (or button masks) are
// set by the test; the calls it answered are kept.
class FakePad : public zPlayerInput
{
public:
    bool Pressed(uint32_t action, bool, bool) override
    {
        asked.push_back(action);
        return pressed.count(action) != 0;
    }
    bool Released(uint32_t action, bool, bool) override
    {
        asked.push_back(action);
        return released.count(action) != 0;
    }

    std::set<uint32_t> pressed;
    std::set<uint32_t> released;
    std::vector<uint32_t> asked;
};

// One signal a widget sent through a link: sender, destination, event.
struct Signalled
{
    uint64_t from;
    uint64_t to;
    uint32_t event;
    bool operator==(const Signalled&) const = default;
};

// The uid every test link points at (links send their own source event on).
constexpr uint64_t kListener = 0x990000000001ull;

// A link that passes `event` on to the listener.
inline nlohmann::json LinkOn(uint32_t event)
{
    return {{"srcEvent", {{"event", event}}}, {"dstEvent", {{"event", event}}}, {"dstAssetID", kListener}};
}

// A placement at (x, y, z) with unit scale.
inline nlohmann::json Placement(float x, float y, float z = 0.0f)
{
    return {{"v", {{{"data", {1, 0, 0, x}}}, {{"data", {0, 1, 0, y}}}, {{"data", {0, 0, 1, z}}}}}};
}

class UIWorld : public Fixtures::LogicWorld
{
public:
    UIWorld()
    {
        savedPads_ = std::vector<_tagTRCPadInfo>(gTrcPad, gTrcPad + kTRCPadCount);
        std::copy(gTrcPortPlayerMap, gTrcPortPlayerMap + kTRCPadCount, savedMap_);
        for (int i = 0; i < kTRCPadCount; ++i)
            savedInputs_[i] = zPlayerInputNS::padManager.humanPads[i].pad;
        savedMode_ = gGameMode;
        zUI::SetScreenAspect(4.0f / 3.0f);
        zUISetCustomSignalHandler(&Catch, this);
        zUIMgrClearList();
    }

    ~UIWorld()
    {
        zUIMgrClearList();
        zUISetCustomSignalHandler(nullptr, nullptr);
        zUI::SetScreenAspect(0.0f);
        std::copy(savedPads_.begin(), savedPads_.end(), gTrcPad);
        std::copy(savedMap_, savedMap_ + kTRCPadCount, gTrcPortPlayerMap);
        for (int i = 0; i < kTRCPadCount; ++i)
            zPlayerInputNS::padManager.humanPads[i].pad = savedInputs_[i];
        gGameMode = savedMode_;
        UIMgr::activeUIPads = 0xFFFFFFFFu;
        for (float& timer : UIMgr::padDisabledTimer)
            timer = 0.0f;
        zUI::bAllowSelectInput = true;
    }

    // A controller at (x, y) with these flags and links; `more` adds or
    // replaces members of its record.
    zUIController* Controller(uint64_t id, float x, float y, uint32_t flags, nlohmann::json links = nlohmann::json::array(),
                              nlohmann::json more = nlohmann::json::object())
    {
        nlohmann::json record = {{"Transform", Placement(x, y)},
                                 {"anchor", "Center"},
                                 {"flags", flags},
                                 {"focusType", 1},
                                 {"color", 0xFFFFFFFFu},
                                 {"EventLinksNew", {{"EventLinksArray", links}}}};
        for (auto& [key, value] : more.items())
            record[key] = value;
        return xBaseCast<zUIController>(Add(id, "UI_Controller", record));
    }

    // Pad slot i holds a fake pad on port i, active and present, played by
    // player i.
    void ConnectPad(int i, FakePad& pad)
    {
        gTrcPad[i] = {i, TRC_PadActive, TRC_PadStatePresent};
        gTrcPortPlayerMap[i] = i;
        zPlayerInputNS::padManager.humanPads[i].pad = &pad;
    }

    std::vector<uint32_t> Events() const
    {
        std::vector<uint32_t> events;
        for (const Signalled& s : signalled)
            events.push_back(s.event);
        return events;
    }

    std::vector<Signalled> signalled;

private:
    static void Catch(xBase* from, uint64_t to, uint32_t event, Sext::EventAny*, void* user)
    {
        static_cast<UIWorld*>(user)->signalled.push_back({from ? from->id : 0, to, event});
    }

    std::vector<_tagTRCPadInfo> savedPads_;
    int savedMap_[kTRCPadCount] = {};
    zPlayerInput* savedInputs_[kTRCPadCount] = {};
    eGameMode savedMode_ = eGameMode_Game;
};

} // namespace UITest
