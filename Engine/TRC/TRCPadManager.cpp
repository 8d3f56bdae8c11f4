// Controller-disconnect handling.
#include "Engine/TRC/TRCPadManager.h"

#include "Engine/IO/Pad.h"

namespace TRC {

namespace {

// Keeps, for each controller port, what the game requires and what is missing, mostly as masks
// with one bit per port. Callers change the requirements; Update compares them with the pad state
// and posts or removes a box only when that state changes. A set bit in padRemoved or
// accessoryRemoved stands for a posted box, so bit and box must change together. The value in
// lastAccessoryEnabled[0] doubles as the mark of the initial-accessory preparation, which holds
// back new reconnect and Nunchuk boxes.
const char* const kReconnectController[TRCPadManager::kPortCount] = {
    "=UI_TXT_RECONNECT_CONTROLLER_1", "=UI_TXT_RECONNECT_CONTROLLER_2", "=UI_TXT_RECONNECT_CONTROLLER_3",
    "=UI_TXT_RECONNECT_CONTROLLER_4"};
const char* const kReconnectNunchuk[TRCPadManager::kPortCount] = {
    "=UI_TXT_RECONNECT_NUNCHUK_1", "=UI_TXT_RECONNECT_NUNCHUK_2", "=UI_TXT_RECONNECT_NUNCHUK_3",
    "=UI_TXT_RECONNECT_NUNCHUK_4"};
const char* const kReconnectClassic[TRCPadManager::kPortCount] = {
    "=UI_TXT_RECONNECT_CLASSIC_1", "=UI_TXT_RECONNECT_CLASSIC_2", "=UI_TXT_RECONNECT_CLASSIC_3",
    "=UI_TXT_RECONNECT_CLASSIC_4"};

bool ValidManagedPort(int port)
{
    return port >= 0 && port < TRCPadManager::kPortCount;
}

uint8_t Bit(int port)
{
    return static_cast<uint8_t>(1u << port);
}

} // namespace

TRCPadManager::TRCPadManager()
{
    for (int port = 0; port < kPortCount; ++port)
    {
        padDisconnectMsgBox[port].msgType = TRCMsgBox::MsgType_Controller;
        accessoryDisconnectMsgBox[port].msgType = TRCMsgBox::MsgType_Nunchuk;
    }
}

void TRCPadManager::RemovePosted(int port)
{
    MsgBoxManager& boxes = MsgBoxManager::Instance();
    boxes.Remove(&padDisconnectMsgBox[port]);
    boxes.Remove(&accessoryDisconnectMsgBox[port]);
    // The complement is computed as an int, hence the cast back. For port 2, Bit gives 0x04 and
    // the mask is 0xFB, which clears that port alone.
    padRemoved &= static_cast<uint8_t>(~Bit(port));
    accessoryRemoved &= static_cast<uint8_t>(~Bit(port));
}

void TRCPadManager::EnforcePadActivity(int port)
{
    if (!ValidManagedPort(port))
        return;
    padEnabled |= Bit(port);
    padTrcEnforced |= Bit(port);
}

void TRCPadManager::DisablePadTRC(int port)
{
    if (!ValidManagedPort(port))
        return;
    // The posted bits go with their boxes, so that a port enforced again while
    // its controller is still away posts its box again.
    RemovePosted(port);
    // padEnabled keeps its bit: the port still counts as used, but Update no longer checks it.
    padTrcEnforced &= static_cast<uint8_t>(~Bit(port));
}

void TRCPadManager::DisablePadActivity(int port)
{
    if (!ValidManagedPort(port))
        return;
    RemovePosted(port);
    padEnabled &= static_cast<uint8_t>(~Bit(port));
    padTrcEnforced &= static_cast<uint8_t>(~Bit(port));
}

void TRCPadManager::DisableAllPadActivity()
{
    for (int port = 0; port < kPortCount; ++port)
        RemovePosted(port);
    padEnabled = 0;
    // Port 0 stays enforced, so Update goes on watching the first controller after this call.
    padTrcEnforced = Bit(0);
    // Port 0 falls back to requiring a Nunchuk, except while it carries the initial-accessory
    // mark, which this call would overwrite.
    if (accessoryEnabled[0] != kInitialAccessory)
        EnableAccessoryActivity(0, AccessoryType_Nunchuk);
    padRemoved = 0;
    accessoryRemoved = 0;
}

void TRCPadManager::EnableAccessoryActivity(int port, int type)
{
    if (!ValidManagedPort(port))
        return;
    // While a change is being confirmed, the first requirement to be replaced is kept in
    // holdingType. The zero test stops a second call from overwriting it: going from Nunchuk to
    // Classic and on to another type still holds Nunchuk.
    if (accessoryEnabled[port] != 0 && accessoryConfirming[port] == 1 && holdingType == 0)
        holdingType = accessoryEnabled[port];
    accessoryEnabled[port] = type;
}

void TRCPadManager::DisableAccessoryActivity(int port, int type)
{
    if (!ValidManagedPort(port))
        return;
    // The box goes even when other requirement bits remain. If one of those is still unmet on an
    // enforced port, a later Update posts the box again.
    MsgBoxManager::Instance().Remove(&accessoryDisconnectMsgBox[port]);
    accessoryRemoved &= static_cast<uint8_t>(~Bit(port));
    accessoryEnabled[port] &= ~type;
}

void TRCPadManager::SetPadAccessoryChangeConfirm(int port, int value)
{
    if (!ValidManagedPort(port))
        return;
    accessoryConfirming[port] = value;
    holdingType = 0;
}

void TRCPadManager::SetPadAccessoryConfirm(int port)
{
    if (!ValidManagedPort(port))
        return;
    if (CheckInitialAccessoryPrep())
    {
        accessoryEnabled[port] = holdingType;
        // For port 0 this also overwrites the preparation mark, so the held requirement has to be
        // stored before holdingType is cleared below.
        lastAccessoryEnabled[port] = holdingType;
    }
    else
        lastAccessoryEnabled[port] = accessoryEnabled[port];
    holdingType = 0;
}

bool TRCPadManager::CheckPadAccessoryChangeConfirm(int port) const
{
    return ValidManagedPort(port) && accessoryConfirming[port] != 0;
}

bool TRCPadManager::CheckAccessoryActivity(int port, int types) const
{
    return ValidManagedPort(port) && (accessoryEnabled[port] & types) != 0;
}

bool TRCPadManager::CheckPreviousAccessoryActivity(int port, int types) const
{
    return ValidManagedPort(port) && (lastAccessoryEnabled[port] & types) != 0;
}

bool TRCPadManager::CheckAccessoryConnected(int port) const
{
    // Answers from the posted bit, not from the pad, so a port that Update does not check also
    // counts as connected.
    return ValidManagedPort(port) && (accessoryRemoved & Bit(port)) == 0;
}

bool TRCPadManager::CheckPadConnected(int port) const
{
    const IO::Pad* pad = ValidManagedPort(port) ? IO::GetPadFromPort(static_cast<unsigned>(port)) : nullptr;
    return pad && (pad->istate.flags & IO::PAD_FLAG_CONNECTED);
}

void TRCPadManager::CheckAccessory(int port, bool connected, int extension, int wanted,
                                   const char* const keys[kPortCount], bool setPrompt)
{
    TRCMsgBox& box = accessoryDisconnectMsgBox[port];
    if (accessoryRemoved & Bit(port))
    {
        if (extension == wanted)
        {
            accessoryRemoved &= static_cast<uint8_t>(~Bit(port));
            MsgBoxManager::Instance().Remove(&box);
        }
        return;
    }
    // An absent controller gets no accessory box, since asking for its extension makes sense only
    // once the controller itself is back.
    if (!connected || extension == wanted)
        return;
    accessoryRemoved |= Bit(port);
    box.message = keys[port];
    if (setPrompt)
        box.promptType = CheckEscapable() ? TRCMsgBox::Button_No : TRCMsgBox::Button_None;
    box.image = TRCMsgBox::Image_Caution;
    MsgBoxManager::Instance().Add(&box);
}

void TRCPadManager::Update()
{
    // Boxes already posted stay up while checking is off, because the code that takes them down is
    // skipped too.
    if (padTrcEnforced == 0 || noCheck)
        return;
    const bool preparing = CheckInitialAccessoryPrep();
    for (int port = 0; port < kPortCount; ++port)
    {
        if (!(padTrcEnforced & Bit(port)))
            continue;
        const IO::Pad* pad = IO::GetPadFromPort(static_cast<unsigned>(port));
        const bool connected = pad && (pad->istate.flags & IO::PAD_FLAG_CONNECTED);
        const int extension = pad ? pad->istate.padSubLayout : IO::PSL_NONE;
        const int required = accessoryEnabled[port];
        const bool gameCube = required & AccessoryType_GameCube;

        if (padRemoved & Bit(port))
        {
            if (connected)
            {
                padRemoved &= static_cast<uint8_t>(~Bit(port));
                MsgBoxManager::Instance().Remove(&padDisconnectMsgBox[port]);
            }
        }
        else if (!connected && !gameCube && !preparing)
        {
            padRemoved |= Bit(port);
            // The reconnect box replaces the accessory box. With the bit cleared, CheckAccessory
            // below sees an absent controller and posts nothing; if the controller returns without
            // its extension, the accessory box is posted then.
            if (accessoryRemoved & Bit(port))
            {
                accessoryRemoved &= static_cast<uint8_t>(~Bit(port));
                MsgBoxManager::Instance().Remove(&accessoryDisconnectMsgBox[port]);
            }
            TRCMsgBox& box = padDisconnectMsgBox[port];
            box.message = kReconnectController[port];
            box.image = TRCMsgBox::Image_Caution;
            MsgBoxManager::Instance().Add(&box);
        }

        // When a port has both bits, the Nunchuk is the one checked. The Classic check is reached
        // only when this branch is not taken, which includes the preparation phase.
        if ((required & AccessoryType_Nunchuk) && !gameCube && !preparing)
            CheckAccessory(port, connected, extension, IO::PSL_WII_NUNCHUK, kReconnectNunchuk, true);
        else if ((required & AccessoryType_Classic) && !gameCube)
            CheckAccessory(port, connected, extension, IO::PSL_WII_CLASSIC, kReconnectClassic, false);
    }
}

} // namespace TRC
