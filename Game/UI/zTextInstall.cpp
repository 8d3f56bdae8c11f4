// Installs the text system's answers and duties.
#include "Game/UI/zTextInstall.h"

#include "Core/x/xFont.h"
#include "Core/x/xST.h"
#include "Core/x/xTextBox.h"
#include "Core/x/xTopText.h"
#include "Engine/System/StateDump.h"
#include "Engine/UI/Font.h"
#include "Engine/UI/NGStrings.h"
#include "Game/Frame/zGame.h"
#include "Game/Frame/zScene.h"
#include "Game/Frame/zSceneSteps.h"
#include "Game/Services/zGameServices.h"
#include "Game/UI/ztextbox.h"

#include <cstring>

namespace {

// The interface's answers that the text system gives; the rest of the
// interface (menus, movies, subtitles) keeps the stand-in's.
class GameUIText final : public zGameUIStandIn
{
public:
    // The shown text boxes, then the banner and the watermark over them.
    void PrintTopText() override
    {
        ztextbox::render_all();
        xFontPrintTopText(gRealTimeElapsed);
    }
    void SetFontPrototype(uint64_t id) override
    {
        UI::FontModule::prototypeID = id;
        // The language is chosen before the fonts load: Japanese keeps a CJK
        // character with a following U+E000 marker and its next character.
        const char* code = xSTGetLocalizationCode();
        xtextbox::japanese_word_breaking = code && std::strncmp(code, "JA", 2) == 0;
    }
};

GameUIText s_gameUIText;
bool s_textInstalled = false;

void DumpText(System::JsonWriter& json)
{
    json.BeginObject();
    const World::StringsAssetBlobEntity* table = World::StringsAssetBlobEntity::strings;
    json.Key("language");
    json.String(xSTGetLocalizationCode() ? xSTGetLocalizationCode() : "");
    json.Key("table");
    if (table)
    {
        json.BeginObject();
        json.Key("uid");
        json.Hex(table->handle ? uint64_t(table->handle->blobUID) : 0);
        json.Key("lang");
        json.Hex(table->handle ? table->handle->langID : 0);
        json.Key("count");
        json.Int(uint32_t(table->asset->count));
        json.EndObject();
    }
    else
    {
        json.Null();
    }
    json.Key("japaneseWordBreaking");
    json.Bool(xtextbox::japanese_word_breaking);
    xFontDumpState(json);
    xTextLayoutDumpState(json);
    ztextboxDumpState(json);
    json.EndObject();
}

System::StateDumpSection s_textSection("text", &DumpText);

} // namespace

void zTextInstall()
{
    if (s_textInstalled)
        return;
    g_game.ui = &s_gameUIText;
    zSceneInstallDuty(SCENE_DUTY_INIT_TEXTBOX_LAYOUT_CACHE, SCENE_OWNER_INTERFACE,
                      [](zScene*, float) { xtextbox::clear_layout_cache(); });
    zSceneInstallDuty(SCENE_DUTY_INIT_FONT_CACHE, SCENE_OWNER_INTERFACE,
                      [](zScene*, float) { xGameFontCache::ResetCache(); });
    zSceneInstallDuty(SCENE_DUTY_INIT_TEXTBOX_TAGS, SCENE_OWNER_INTERFACE, [](zScene*, float) { ztextbox::init(); });
    zSceneInstallDuty(SCENE_DUTY_UPDATE_TEXT_BOXES, SCENE_OWNER_INTERFACE, [](zScene* scene, float dt) {
        if (scene)
            ztextbox::update_all(*scene, dt);
    });
    s_textInstalled = true;
}
