// The state dump's "pads" section: per slot its human and AI owners (their
// index among the players; null when none, -1 for a player not listed), the
// human game and original ports, and the human input's bound port, disabled
// flag, pad type and disabled types; then the console ports of the acquired
// pads and the join and drop state with the players' ports. A port that is no
// port is null.
#include "Engine/IO/Pad.h"
#include "Engine/System/StateDump.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Players/zPlayerInputHuman.h"
#include "Game/Players/zPlayerInputPadMgr.h"

namespace {

using zPlayerInputNS::padManager;

void WritePort(System::JsonWriter& json, unsigned int port)
{
    if (port == zPlayerInputNS::kNoPort)
        json.Null();
    else
        json.Int(port);
}

void WriteOwner(System::JsonWriter& json, const zPlayer* owner)
{
    if (!owner)
        return json.Null();
    for (int j = 0; j < zPlayerInputPadMgr::kSlotCount; ++j)
    {
        if (globals.players.playerArray[j] == owner)
            return json.Int(j);
    }
    json.Int(-1);
}

void WriteSlot(System::JsonWriter& json, int slot)
{
    const PadData& human = padManager.humanPads[slot];
    json.BeginObject();
    json.Key("humanOwner");
    WriteOwner(json, human.owner);
    json.Key("aiOwner");
    WriteOwner(json, padManager.aiPads[slot].owner);
    json.Key("gamePort");
    WritePort(json, human.gamePort);
    json.Key("originalPort");
    WritePort(json, human.originalPort);
    if (const zPlayerInputHuman* input = padManager.HumanInput(slot))
    {
        json.Key("boundPort");
        WritePort(json, input->curPort);
        json.Key("disabled");
        json.Bool(input->isDisabled);
        json.Key("padType");
        json.Int(input->curPadType);
        json.Key("disabledTypes");
        json.BeginArray();
        for (int type = 0; type < zPlayerInputNS::PADTYPE_LAST; ++type)
        {
            if (input->disabledTypes[type])
                json.Int(type);
        }
        json.EndArray();
    }
    json.EndObject();
}

void WritePads(System::JsonWriter& json)
{
    json.BeginObject();
    json.Key("started");
    json.Bool(padManager.humanPads[0].pad != nullptr);
    json.Key("slots");
    json.BeginArray();
    for (int slot = 0; slot < zPlayerInputPadMgr::kSlotCount; ++slot)
        WriteSlot(json, slot);
    json.EndArray();
    json.Key("acquiredPads");
    json.BeginArray();
    for (const IO::Pad* pad : padManager.acquiredPads)
    {
        if (pad)
            json.Int(pad->GetDevicePort());
        else
            json.Null();
    }
    json.EndArray();
    json.Key("joinDropWait");
    json.Int(padManager.joinDropWait);
    json.Key("dropDelay");
    json.Float(padManager.dropDelay);
    json.Key("firstJoin");
    json.Bool(padManager.firstJoin);
    json.Key("playerPort");
    json.Int(globals.playerPort);
    json.Key("player2Port");
    json.Int(globals.player2Port);
    json.EndObject();
}

const System::StateDumpSection s_padsDumpSection("pads", WritePads);

} // namespace
