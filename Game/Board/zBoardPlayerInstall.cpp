// The board hero installed into the game: the roster's balance-board kind
// creates it, the slopes ask it for its slide cooldown and surface, and the
// state dump's player object of the board hero gains a "board" object.
#include "Game/Board/zBoardPlayer.h"

#include "Engine/System/StateDump.h"
#include "Game/Players/zPlayerFramework.h"
#include "Game/Players/zPlayerInput.h"
#include "Game/Players/zPlayerRoster.h"
#include "Game/Players/zSlope.h"
#include "Game/Services/zBoardPlayerSlide.h"

namespace {

// The roster's kind that makes the board hero ("PLYB").
constexpr int kBoardKind = 3;

class BoardSlide final : public zBoardPlayerSlide
{
public:
    bool IsBoardPlayer(const xBase* player) override
    {
        return zBoardPlayerFrom(const_cast<xBase*>(player)) != nullptr;
    }
    float SlideCooldown(const xBase* player) override
    {
        const zBoardPlayer* board = zBoardPlayerFrom(const_cast<xBase*>(player));
        return board ? board->slideCooldown : 0.0f;
    }
    void SetSlideCooldown(xBase* player, float seconds) override
    {
        if (zBoardPlayer* board = zBoardPlayerFrom(player))
            board->slideCooldown = seconds;
    }
    void SetSlideSurface(xBase* player, xBase* slope) override
    {
        if (zBoardPlayer* board = zBoardPlayerFrom(player))
            board->slideSurface = dynamic_cast<zSlope*>(slope);
    }
    // The slide action is one of the board's reserved ids: no slide runs.
    float* SlideForwardSpeed(xBase*, float& acceleration) override
    {
        acceleration = 0.0f;
        return nullptr;
    }
};

BoardSlide s_slide;
zPlayerRoster::CreateFn s_before = nullptr;
zPlayerDumpWriter s_writerBefore = nullptr;
bool s_installed = false;

void WriteVec(System::JsonWriter& json, const char* key, const xVec3& v)
{
    json.Key(key);
    json.BeginArray();
    json.Float(v.x);
    json.Float(v.y);
    json.Float(v.z);
    json.EndArray();
}

void WriteBoard(System::JsonWriter& json, const zPlayer& player)
{
    if (s_writerBefore)
        s_writerBefore(json, player);
    const auto* board = dynamic_cast<const zBoardPlayer*>(&player);
    if (!board)
        return;
    json.Key("board");
    json.BeginObject();
    json.Key("goo");
    json.Int(board->gooState);
    json.Key("powerup");
    json.Int(board->powerupState);
    json.Key("look");
    json.Int(board->powerupModelState);
    json.Key("powerupTimer");
    json.Float(board->powerupTimer);
    json.Key("maxSpeed");
    json.Float(board->maxSpeed);
    WriteVec(json, "inputAcceleration", board->inputAcceleration);
    json.Key("leanLerp");
    json.BeginArray();
    json.Float(board->leanLerp[0]);
    json.Float(board->leanLerp[1]);
    json.EndArray();
    json.Key("frictionBoostActive");
    json.Bool(board->frictionBoostActive);
    WriteVec(json, "surfaceVelocity", board->surfaceVelocity);
    json.Key("surfaceAngularVelocity");
    json.Float(board->surfaceAngularVelocity);
    json.Key("quicksandSinkDistance");
    json.Float(board->quicksandSinkDistance);
    // The capsule of the goo state (metres).
    json.Key("capsuleRadius");
    json.Float(const_cast<zBoardPlayer*>(board)->GetCapsuleRadius());
    json.Key("capsuleHeight");
    json.Float(const_cast<zBoardPlayer*>(board)->GetCapsuleHeight());
    // The board's input: the last centre of balance as the stick, and the
    // weight on the board (0 for an input without one).
    json.Key("lastStick");
    json.BeginArray();
    json.Float(board->lastStickInput.x);
    json.Float(board->lastStickInput.y);
    json.EndArray();
    json.Key("padWeight");
    json.Float(board->playerInput ? board->playerInput->GetPadWeight() : 0.0f);
    json.EndObject();
}

} // namespace

void zBoardPlayerInstall()
{
    if (s_installed)
        return;
    s_before = zPlayerRoster::SetCreateFunction(kBoardKind, zBoardPlayerCreate);
    g_boardPlayerSlide.Install(&s_slide);
    s_writerBefore = zPlayerDumpSetCharacterWriter(WriteBoard);
    s_installed = true;
}

void zBoardPlayerRemove()
{
    if (!s_installed)
        return;
    zPlayerDumpSetCharacterWriter(s_writerBefore);
    s_writerBefore = nullptr;
    g_boardPlayerSlide.Install(nullptr);
    zPlayerRoster::SetCreateFunction(kBoardKind, s_before);
    s_installed = false;
}
