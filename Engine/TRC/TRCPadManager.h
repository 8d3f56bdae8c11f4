// Controller-disconnect handling: watches the controller ports the game uses and
// posts a box asking to reconnect a controller that went away, or the Nunchuk or
// Classic controller a port must carry, and takes the box down when it is back.
#pragma once

#include "Engine/IO/PadAccessoryChecks.h"
#include "Engine/TRC/MsgBox.h"

#include <cstdint>

namespace TRC {

class TRCPadManager : public IO::PadAccessoryChecks
{
public:
    static constexpr int kPortCount = 4;
    // The accessory requirement that marks port 0's initial-accessory screen
    // (accessoryEnabled[0]) and its preparation (lastAccessoryEnabled[0]).
    static constexpr int kInitialAccessory = 7;

    TRCPadManager();

    // Ports outside 0..3 are ignored by every operation.
    void EnforcePadActivity(int port);
    void DisablePadTRC(int port);
    void DisablePadActivity(int port);
    void DisableAllPadActivity();
    void EnableAccessoryActivity(int port, int type);
    void DisableAccessoryActivity(int port, int type);
    void SetPadAccessoryChangeConfirm(int port, int value);
    void SetPadAccessoryConfirm(int port);
    bool CheckAccessoryConnected(int port) const;
    bool CheckPadConnected(int port) const;
    void SetLockToHolding(char value) { lockToHolding = value; }
    bool CheckEscapable() const { return escapable == 1; }
    void SetEscapable(char value) { escapable = value; }
    void SetupInitialAccessory() { accessoryEnabled[0] = kInitialAccessory; }
    bool CheckInitialAccessoryPrep() const { return lastAccessoryEnabled[0] == kInitialAccessory; }
    void SetupInitialAccessoryPrep() { lastAccessoryEnabled[0] = kInitialAccessory; }
    void ClearInitialAccessoryPrep() { lastAccessoryEnabled[0] = 0; }

    // What the console controller layer asks while it polls.
    bool CheckAccessoryActivity(int port, int types) const override;
    bool CheckPreviousAccessoryActivity(int port, int types) const override;
    bool CheckPadAccessoryChangeConfirm(int port) const override;
    bool CheckInitialAccessory() const override { return accessoryEnabled[0] == kInitialAccessory; }
    bool CheckLockToHolding() const override { return lockToHolding == 1; }
    bool CheckHolding(int type) const override { return type == holdingType; }
    void SetHolding(int type) override { holdingType = type; }

    // Once a frame: posts and removes the boxes of the enforced ports.
    void Update();

    uint8_t padEnabled = 0;      // ports the game uses (bit = port)
    uint8_t padTrcEnforced = 0;  // ports whose disconnection is reported
    uint8_t padRemoved = 0;      // ports whose reconnect box is posted
    char escapable = 0;          // accessory boxes offer the way back
    char lockToHolding = 0;
    char noCheck = 0;            // switches all checking off
    int holdingType = 0;         // accessory held while a change is confirmed
    int lastAccessoryEnabled[kPortCount] = {};
    int accessoryEnabled[kPortCount] = {}; // AccessoryType bits per port
    int accessoryConfirming[kPortCount] = {};
    uint8_t accessoryRemoved = 0; // ports whose accessory box is posted
    TRCMsgBox padDisconnectMsgBox[kPortCount];
    TRCMsgBox accessoryDisconnectMsgBox[kPortCount];

private:
    // Takes the port's posted boxes off the queue and clears their bits.
    void RemovePosted(int port);
    // Posts the port's accessory box, or takes it down once the extension is there.
    void CheckAccessory(int port, bool connected, int extension, int wanted, const char* const keys[kPortCount],
                        bool setPrompt);
};

} // namespace TRC
