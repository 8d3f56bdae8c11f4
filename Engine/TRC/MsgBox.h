// System message boxes: the boxes the console-requirement services post (a
// controller to reconnect, a flash error to answer) and the prioritised queue
// that shows the most urgent one, pausing the game while any is up.
//
// Texts are string-table keys (beginning with "=") that the game's user
// interface looks up when it shows the box.
#pragma once

namespace TRC {

class TRCMsgBox
{
public:
    enum ImageType
    {
        Image_None = 0,
        Image_Caution = 1,
        Image_Danger = 2,
        Image_Join = 3,
        Image_Save = 4,
    };

    enum ButtonPromptType
    {
        Button_None = 0,
        Button_OK = 1,
        Button_OK_Back = 2,
        Button_Yes_No = 3,
        Button_Yes_No_Large = 4,
        Button_Yes_No_Base = 5,
        Button_No = 6,
        Button_Max = 7,
    };

    // Priority: a smaller value is more urgent.
    enum MessageType
    {
        MsgType_HighPriority = 0,
        MsgType_SaveLoad_Status = 1,
        MsgType_Controller = 2,
        MsgType_MidPriority = 3,
        MsgType_SaveLoad_Input = 4,
        MsgType_Nunchuk = 5,
        MsgType_LowPriority = 6,
        MsgType_Max = 7,
    };

    enum ResponseType
    {
        Response_Preempted = -1, // closed for a more urgent box, or taken off the queue
        Response_None = 0,
        Response_OK = 1,
        Response_Yes = 1,
        Response_Back = 2,
        Response_No = 2,
    };

    // Pads that may answer (bits).
    enum InputType
    {
        InputTypeNone = 0,
        InputTypeP1 = 1,
        InputTypeP2 = 2,
        InputTypeP3 = 4,
        InputTypeP4 = 8,
        InputTypeAllPads = 0xF,
        InputTypePrimary = 0x80,
    };

    enum VisibleState
    {
        State_Hidden = 0,
        State_Visible = 1,
        State_Closing = 2,
        State_Opening = 3,
    };

    explicit TRCMsgBox(ImageType boxImage = Image_None) : image(boxImage) {}
    virtual ~TRCMsgBox() = default;

    // Hands the box to the game interface to open; a missing message becomes "".
    virtual void Show();
    // Records the answer and has the game interface close the box.
    virtual void Close(ResponseType response);
    // The closing animation has finished.
    virtual void Hidden();

    const char* message = nullptr;
    const char* yesText = nullptr;
    const char* noText = nullptr;
    const char* header = nullptr;
    ImageType image;
    ButtonPromptType promptType = Button_None;
    MessageType msgType = MsgType_LowPriority;
    ResponseType responseType = Response_None;
    InputType inputType = InputTypeNone;
    bool defaultNo = false;
    void* userData = nullptr;
    VisibleState state = State_Hidden;
};

class MsgBoxManager
{
public:
    static constexpr int kQueueCapacity = 16;

    static MsgBoxManager& Instance();

    // Queues the box after every box of the same or a more urgent type. A box
    // that is already queued, or a full queue, is left as it is.
    void Add(TRCMsgBox* box);
    // Takes a queued box out (later boxes move up); nothing for another box.
    void Remove(TRCMsgBox* box);
    // The player's answer to the box on screen: closes and dequeues it.
    void Response(TRCMsgBox::ResponseType type);
    // Some queued box offers only the way back (Button_No).
    bool IsBackoutMessageVisible() const;
    // Once a frame: moves the box on screen through its states and shows the
    // most urgent queued box, pausing the game while one is up.
    void Update();

    bool IsQueued(const TRCMsgBox* box) const;

    TRCMsgBox* msgBoxQueue[kQueueCapacity] = {};
    int queueSize = 0;
    TRCMsgBox* curMsgBox = nullptr; // on screen or in transition
};

} // namespace TRC
