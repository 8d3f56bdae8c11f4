// The message box of the save service: full or damaged flash, and what the
// player answers.
#pragma once

#include "Engine/TRC/MsgBox.h"

namespace TRC {

enum eSaveErrorMsgBoxType
{
    eSEMBT_NAND02 = 0, // not enough free blocks: go on without saving, or to the data manager
    eSEMBT_NAND03 = 1, // not enough free files: the same
    eSEMBT_NAND05 = 2, // the flash's blocks are used up: back to the console's menu
    eSEMBT_NAND06 = 3, // the flash's files are used up: back to the console's menu
    eSEMBT_NAND07 = 4, // damaged save data: keep it (saving off) or delete all slots
    eSEMBT_NAND08 = 5, // the flash is damaged: stays on screen
    eSEMBT_NAND11 = 6, // the flash cannot be used now: stays on screen
    // The host's save directory takes no file: the message is the host's
    // reason (SetHostMessage); OK goes on without saving.
    eSEMBT_HOST_SAVE_DIR = 7,
};

class SaveErrorMsgBox : public TRCMsgBox
{
public:
    SaveErrorMsgBox() : TRCMsgBox(Image_Danger) {}

    // Texts, prompt, priority and answering pads of the type; texts a type does
    // not set keep their previous value.
    virtual void Init(eSaveErrorMsgBoxType boxType);
    // The message of a host box, copied (at most kHostMessageSize - 1 bytes).
    void SetHostMessage(const char* text);
    // Carries out the answer (nothing for a preemption).
    void Close(ResponseType response) override;

    eSaveErrorMsgBoxType type = eSEMBT_NAND02;

private:
    static constexpr size_t kHostMessageSize = 320;
    char hostMessage[kHostMessageSize] = {};
};

} // namespace TRC
