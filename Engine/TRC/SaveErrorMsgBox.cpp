// The save service's message box.
#include "Engine/TRC/SaveErrorMsgBox.h"

#include "Engine/TRC/SaveLoad.h"
#include "Engine/TRC/Shutdown.h"
#include "Engine/TRC/TRCModule.h"

#include <cstdio>

namespace TRC {

void SaveErrorMsgBox::Init(eSaveErrorMsgBoxType boxType)
{
    struct Texts
    {
        const char* message;
        const char* yes;
        const char* no;
        ButtonPromptType prompt;
        MessageType priority;
        InputType pads;
    };
    // Indexed by the box type, so the rows must stay in the order of eSaveErrorMsgBoxType: type 4
    // picks the fifth row, the damaged-data box. The last row points at this object's own
    // hostMessage, which is why the table is built inside the method.
    const Texts kTexts[] = {
        {"=MNUI_SAVELOAD_WII_NAND02", "=MNUS_SAVELOAD_WII_CONTINUE", "=MNUS_SAVELOAD_WII_MENU", Button_Yes_No_Large,
         MsgType_SaveLoad_Input, InputTypePrimary},
        {"=MNUI_SAVELOAD_WII_NAND03", "=MNUS_SAVELOAD_WII_CONTINUE", "=MNUS_SAVELOAD_WII_MENU", Button_Yes_No_Large,
         MsgType_SaveLoad_Input, InputTypePrimary},
        {"=MNUI_SAVELOAD_WII_NAND05", "=MNUS_NAVHELP_ACCEPT", nullptr, Button_OK, MsgType_SaveLoad_Input,
         InputTypePrimary},
        {"=MNUI_SAVELOAD_WII_NAND06", "=MNUS_NAVHELP_ACCEPT", nullptr, Button_OK, MsgType_SaveLoad_Input,
         InputTypePrimary},
        {"=UI_TXT_DATA_CORRUPT", "=UI_TXT_DAMAGE_MC", "=UI_TXT_CORRUPT_DATA", Button_Yes_No, MsgType_SaveLoad_Input,
         InputTypePrimary},
        {"=MNUI_SAVELOAD_WII_NAND08", nullptr, nullptr, Button_None, MsgType_SaveLoad_Status, InputTypeNone},
        {"=MNUI_SAVELOAD_WII_NAND11", nullptr, nullptr, Button_None, MsgType_SaveLoad_Status, InputTypeNone},
        {hostMessage, "=MNUS_NAVHELP_ACCEPT", nullptr, Button_OK, MsgType_SaveLoad_Input, InputTypePrimary},
    };
    // A type outside 0 to 7 has no row; the box then keeps everything from its previous Init.
    if (boxType < eSEMBT_NAND02 || boxType > eSEMBT_HOST_SAVE_DIR)
        return;
    const Texts& t = kTexts[boxType];
    type = boxType;
    image = Image_Danger;
    message = t.message;
    if (t.yes)
        yesText = t.yes;
    if (t.no)
        noText = t.no;
    promptType = t.prompt;
    msgType = t.priority;
    inputType = t.pads;
}

void SaveErrorMsgBox::SetHostMessage(const char* text)
{
    // A null text becomes an empty message, and a longer one is cut to fit with its terminator.
    std::snprintf(hostMessage, sizeof hostMessage, "%s", text ? text : "");
}

void SaveErrorMsgBox::Close(ResponseType response)
{
    TRCMsgBox::Close(response);
    // A preemption is not the player's answer. Without this return, a preempted NAND05 box would
    // request the return to the console's menu, since that case does not look at the response.
    if (response == Response_Preempted)
        return;
    switch (type)
    {
    // Answering No only records the request to leave; ProcessShutdown carries it out later in the
    // frame loop.
    case eSEMBT_NAND02:
    case eSEMBT_NAND03:
        // Yes goes on without saving.
        if (response == Response_No)
            WiiDataMgrCallback();
        break;
    case eSEMBT_NAND05:
    case eSEMBT_NAND06:
        WiiMenuCallback();
        break;
    // Keeping the data settles the waiting request straight away, while deleting starts a chain of
    // slot writes that settles it after the last one.
    case eSEMBT_NAND07:
        if (response == Response_Yes)
            trcModule.saveLoad.NAND07Handler(SaveLoad::eNAND07_KeepData);
        else if (response == Response_No)
            trcModule.saveLoad.NAND07Handler(SaveLoad::eNAND07_DeleteData);
        break;
    case eSEMBT_NAND08:
    case eSEMBT_NAND11:
    case eSEMBT_HOST_SAVE_DIR:
        break;
    }
}

} // namespace TRC
