// The movie coordinator against the recording player: what reaches the player
// and in which order when movies load, textures bind, views play and stop,
// and what the fixed pools and the lock do at their limits.
#include "Core/x/xST.h"
#include "Engine/Graphics/ScaleformInternalEntity.h"
#include "Engine/System/StateDump.h"
#include "Tests/fixtures/FlashHost.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using Fixtures::FlashHost;
using Scaleform::ViewNode;
using Strings = std::vector<std::string>;

// Counts matches by restarting the search one character after the last hit, so overlapping ones
// count too: "aa" is found twice in "aaa". The pool tests use it on the captured report text to
// tell one message from a repeated one.
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(FlashHost, TheCoordinatorSetsUpThePlayerOnce)
{
    const Strings log = player().Take();
    // Stops the test here when the log is short, because indexing a vector past its end below
    // would be undefined.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], "InitMemory heap 1");
    EXPECT_EQ(log[1], "CreateLoader");
    EXPECT_EQ(log[2], "SetFileOpener set");
    EXPECT_EQ(log[3], "SetFontLib none");
    EXPECT_EQ(log[4], "SetFontCacheConfig 512x512 textures 3 slot 48 pad 2 upd 256x512 dynamic 1 raster 1");
    // Three fonts mapped in each of the six maps.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("MapFont", 0) == 0; }),
              18);
    // Only the presence of this mapping is checked, not its place among the 18.
    EXPECT_NE(std::find(log.begin(), log.end(), "MapFont 5 $font_displayText -> Doda-Duzira flags 4 scale 1"),
              log.end());
}

TEST_F(FlashHost, LoadTexturesSharesTexturesByNameAndMakesFontMoviesFirst)
{
    Fixtures::StateListener state;
    coordinator->AddListener(&state);
    // Both "menu" and "hud" list uid 0x10 under the name "t", so they share one node with a count
    // of 2. With "a" that makes two nodes for three listed textures. The font movie is loaded
    // second on purpose, to show that load order does not decide what is made first.
    ASSERT_TRUE(Load("menu", {{0x10, "t"}, {0x11, "a"}}));
    ASSERT_TRUE(Load("font", {}, true));
    ASSERT_TRUE(Load("hud", {{0x10, "t"}}));
    Scaleform::TextureNode* t = coordinator->GetTextureNode("t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->refCount, 2u);
    EXPECT_EQ(t->uid, 0x10u);
    EXPECT_EQ(coordinator->pTextures.Size(), 2);

    // Take also empties the log, so the comparison below sees only what LoadTextures sends.
    player().Take();
    coordinator->LoadTextures();
    // The font movie comes first because the font library is filled from it before the other
    // movies are made. A SetFontMap goes ahead of "menu" and of "hud", but not ahead of the font
    // movie itself.
    EXPECT_EQ(player().Take(), (Strings{"CreateMovie font flags 0x80001", "CreateFontLib", "SetFontLib set",
                                        "AddFontsFrom font pinned", "SetFontMap 0", "CreateMovie menu flags 0x80001",
                                        "SetFontMap 0", "CreateMovie hud flags 0x80001"}));
    EXPECT_TRUE(t->loaded);
    EXPECT_EQ(state.states, std::vector<Scaleform::eSFPlayerState>{Scaleform::eState_Started});
    // A second LoadTextures makes nothing again but reports the state again.
    coordinator->LoadTextures();
    EXPECT_TRUE(player().Take().empty());
    EXPECT_EQ(state.states.size(), 2u);
}

TEST_F(FlashHost, TheLocalisationCodeChoosesTheFontMap)
{
    // Codes longer than two letters still choose a map ("KO_KR" gives 1), while the single letter
    // "K" falls back to map 0, the same as "US".
    const struct
    {
        const char* code;
        const char* map;
    } cases[] = {{"KO_KR", "SetFontMap 1"}, {"AR", "SetFontMap 2"}, {"RU", "SetFontMap 3"}, {"JA", "SetFontMap 4"},
                 {"GR", "SetFontMap 5"}, {"US", "SetFontMap 0"}, {"K", "SetFontMap 0"}};
    ASSERT_TRUE(Load("menu"));
    for (const auto& c : cases)
    {
        xSTSetLocalizationCode(c.code);
        player().Take();
        // Instantiating the same movie again makes it again, and the font map is sent just before,
        // so a changed code takes effect at the next instantiation.
        coordinator->InstantiateMovie("menu");
        const Strings log = player().Take();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], c.map) << c.code;
        EXPECT_EQ(log[1], "CreateMovie menu flags 0x80001") << c.code;
    }
    // The code is set through a free function, not on the coordinator, so it is put back for the
    // tests that expect SetFontMap 0.
    xSTSetLocalizationCode("US");
}

TEST_F(FlashHost, UnloadingCopiesTheUidsAndReleasesTexturesOneUpdateLater)
{
    // "t" is held by both movies and "a" by "menu" alone, so unloading "menu" must lower one count
    // and remove the other node.
    ASSERT_TRUE(Load("menu", {{0x10, "t"}, {0x11, "a"}}));
    ASSERT_TRUE(Load("hud", {{0x10, "t"}}));
    StartModule();

    Fixtures::ReportCapture reports;
    coordinator->sfIntEnt->UnloadMovie("nothing");
    EXPECT_EQ(coordinator->numRendULMovies, 0u); // an unknown name records nothing
    coordinator->sfIntEnt->UnloadMovie("menu");
    EXPECT_EQ(coordinator->numRendULMovies, 1u);
    // The movie and its file are out of reach as soon as UnloadMovie returns. Only the texture
    // references wait for the module.
    EXPECT_EQ(coordinator->GetMovieByFilename("menu"), nullptr);
    EXPECT_EQ(coordinator->pFileOpener->OpenFile("menu", 0, 0), nullptr);
    // The blob is gone before the clean-up reads the uids.
    std::fill(blobs[0].begin(), blobs[0].end(), 0xEE);

    module->Update(3); // hands the unloaded record over
    // Still two nodes: the first update only moves the record from the render side's list to the
    // update side's, and no reference has been dropped yet.
    EXPECT_EQ(coordinator->pTextures.Size(), 2);
    module->Update(3); // cleans up
    EXPECT_EQ(coordinator->numUpdULMovies, 0u);
    ASSERT_NE(coordinator->GetTextureNode("t"), nullptr);
    // Two references less the one of "menu" leaves 1, while the count of "a" went from 1 to 0 and
    // took its node along.
    EXPECT_EQ(coordinator->GetTextureNode("t")->refCount, 1u);
    EXPECT_EQ(coordinator->GetTextureNode("a"), nullptr);
    // The release raised no report although the blob's own uids had been overwritten by then, so
    // it worked from the copies.
    EXPECT_EQ(reports.text, "");
}

TEST_F(FlashHost, ViewsAreOrderedByDisplayLayerAndAListenerHasOneView)
{
    ASSERT_TRUE(Load("menu"));
    StartModule();
    // Layers 3, 1 and 3 must give the order a, c, b: the higher layer comes first, and within a
    // layer the view played earlier stays ahead.
    auto& a = Listener("a", 3);
    auto& b = Listener("b", 1);
    auto& c = Listener("c", 3);
    for (auto* l : {&a, &b, &c})
        coordinator->PlayMovie("menu", l, "", 4, {0, 0, 640, 480}, false);
    // Listener b has a view already, so this play must add neither a view nor an instance. The
    // order and the CreateInstance count below both check that.
    coordinator->PlayMovie("other", &b, "", 4, {0, 0, 640, 480}, false);
    Strings order;
    for (ViewNode* view : coordinator->pMovieViews)
        order.push_back(static_cast<Fixtures::FakeFlashListener*>(view->curOGAsset)->name);
    EXPECT_EQ(order, (Strings{"a", "c", "b"}));
    EXPECT_EQ(player().Lines("CreateInstance").size(), 3u);

    // What a play does to the new instance, in order.
    const Strings log = player().Lines("menu#1");
    const Strings expected = {"menu#1: SetFSCommandHandler none", "menu#1: SetExternalInterface none",
                              "menu#1: SetBackgroundAlpha 0",       "menu#1: SetMouseCursorCount 4",
                              "menu#1: SetViewScaleMode 0",         "menu#1: SetViewAlignment 0"};
    // Only the first six lines are compared, so whatever a play sends to the instance after them
    // is left open.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(Strings(log.begin(), log.begin() + long(expected.size())), expected);
}

TEST_F(FlashHost, StopMovieMarksTheViewDyingUntilTheUpdateThatFinishesIt)
{
    ASSERT_TRUE(Load("menu"));
    StartModule();
    auto& l = Listener("l");
    coordinator->PlayMovie("menu", &l, "", 4, {0, 0, 640, 480}, false);
    // Runs one update and empties the log, so that the lines of the play do not mix with those of
    // the stop.
    module->Update(3);
    player().Take();

    coordinator->StopMovie(&l);
    EXPECT_TRUE(coordinator->IsDyingMovie(&l));
    EXPECT_FALSE(coordinator->IsDeadMovie(&l));
    // StopMovie tells the listener first and then hides the instance. There is no Release yet: the
    // instance lives until the finishing update.
    EXPECT_EQ(player().Take(), (Strings{"l stopMovie", "menu#1: SetVisible false"}));

    // The finishing update: the listener hears it, the instance goes, and the
    // view is deleted by that update's hand-over.
    coordinator->GetNextMovie(Scaleform::eSFBuffer_Update); // no effect on the walk's start
    coordinator->ResetViewIter(Scaleform::eSFBuffer_Update);
    // A dying view can still be found by its listener, which is what separates dying from dead.
    ViewNode* view = coordinator->GetMovieByAsset(&l);
    ASSERT_NE(view, nullptr);
    module->Update(3);
    EXPECT_EQ(player().Take(), (Strings{"l movieStopped", "menu#1: Release"}));
    EXPECT_TRUE(coordinator->IsDeadMovie(&l));
    EXPECT_FALSE(coordinator->IsDyingMovie(&l));
    EXPECT_TRUE(coordinator->pMovieViews.Empty());
}

TEST_F(FlashHost, StopAllMoviesKeepsPersistentViewsAndHappensOnceUntilAPlay)
{
    Fixtures::StateListener state;
    coordinator->AddListener(&state);
    ASSERT_TRUE(Load("menu"));
    StartModule();
    auto& a = Listener("a");
    auto& keep = Listener("keep");
    coordinator->PlayMovie("menu", &a, "", 4, {0, 0, 640, 480}, false);
    // The last argument makes this view persistent, which is the only difference between the two
    // plays.
    coordinator->PlayMovie("menu", &keep, "", 4, {0, 0, 640, 480}, true);
    player().Take();

    coordinator->StopAllMovies();
    // Unlike StopMovie, this hides, notifies and releases within the call, without waiting for an
    // update. Nothing is logged for the persistent view's instance.
    EXPECT_EQ(player().Take(), (Strings{"menu#1: SetVisible false", "a stopMovie", "menu#1: Release"}));
    EXPECT_EQ(state.states.back(), Scaleform::eState_Unloading);
    coordinator->StopAllMovies();
    // A second call with no play in between sends nothing to the player.
    EXPECT_TRUE(player().Take().empty());
    module->Update(3);
    EXPECT_TRUE(coordinator->IsDeadMovie(&a));
    ASSERT_NE(coordinator->GetMovieByAsset(&keep), nullptr);
    EXPECT_TRUE(coordinator->GetMovieByAsset(&keep)->pMovieUpd);
}

TEST_F(FlashHost, FullPoolsRefuseTheInsertionAndSayItOncePerPool)
{
    Fixtures::ReportCapture reports;
    std::vector<std::pair<uint64_t, std::string>> textures;
    // 520 names are 8 more than the pool's 512. The load still succeeds: a full texture pool
    // refuses the names, not the movie that lists them.
    for (int i = 0; i < 520; ++i)
        textures.emplace_back(uint64_t(i + 1), "tex" + std::to_string(i));
    ASSERT_TRUE(Load("m0", textures));
    EXPECT_EQ(coordinator->pTextures.Size(), Scaleform::Coordinator::kMaxTextures);
    // With "m0" loaded already, m1 to m95 fill the 96 places, and m96 and m97 must be refused.
    for (int i = 1; i < 98; ++i)
        EXPECT_EQ(Load("m" + std::to_string(i)), i < Scaleform::Coordinator::kMaxMovies) << i;
    StartModule();

    // 98 listeners ask for a view of the same movie, and the last two get none.
    for (int i = 0; i < 98; ++i)
        coordinator->PlayMovie("m0", &Listener("v" + std::to_string(i)), "", 4, {0, 0, 640, 480}, false);
    EXPECT_EQ(coordinator->pMovieViews.Size(), Scaleform::Coordinator::kMaxViews);

    auto* first = listeners.front().get();
    // The view is started before the calls are queued, so that the single update further down can
    // deliver them.
    ASSERT_TRUE(StepUntilStarted(first));
    const float value = 1.0f;
    // 130 calls for a queue of 128: the last two are dropped.
    for (int i = 0; i < 130; ++i)
        coordinator->InvokeASFunc(first, "_root.f", 1, &value);
    EXPECT_EQ(coordinator->GetMovieByAsset(first)->pendingEventsList.Size(), ViewNode::kQueueCalls);

    // Each pool refused at least two insertions above, so a count of 1 shows that the report is
    // not repeated.
    EXPECT_EQ(Count(reports.text, "512 texture names already"), 1u) << reports.text;
    EXPECT_EQ(Count(reports.text, "96 movies already"), 1u) << reports.text;
    EXPECT_EQ(Count(reports.text, "96 movie views already"), 1u) << reports.text;
    EXPECT_EQ(Count(reports.text, "holds 128 queued calls"), 1u) << reports.text;

    // The queue empties at the update and takes calls again.
    player().Take();
    module->Update(3);
    // One update delivers the 128 calls that were kept. The two refused ones are lost, not
    // delayed.
    EXPECT_EQ(player().Lines("m0#1: Invoke").size(), 128u);
    coordinator->InvokeASFunc(first, "_root.f", 1, &value);
    EXPECT_EQ(coordinator->GetMovieByAsset(first)->pendingEventsList.Size(), 1);
}

TEST_F(FlashHost, ALongScriptPathIsCutAfter51CharactersAndSaidOnce)
{
    ASSERT_TRUE(Load("menu"));
    StartModule();
    auto& l = Listener("l");
    coordinator->PlayMovie("menu", &l, "", 4, {0, 0, 640, 480}, false);
    ASSERT_TRUE(StepUntilStarted(&l));
    Fixtures::ReportCapture reports;
    // The path has 6 + 60 = 66 characters. Cut to 51 it keeps "_root." and 45 of the x's.
    const std::string path = "_root." + std::string(60, 'x');
    const float v = 2.0f;
    coordinator->InvokeASFunc(&l, path.c_str(), 1, &v);
    // The same call again: it is cut again, but not reported again.
    coordinator->InvokeASFunc(&l, path.c_str(), 1, &v);
    EXPECT_EQ(Count(reports.text, "is cut"), 1u);
    player().Take();
    module->Update(3);
    const Strings invokes = player().Lines("menu#1: Invoke");
    ASSERT_EQ(invokes.size(), 2u);
    EXPECT_EQ(invokes[0], "menu#1: Invoke " + path.substr(0, 51) + " [2]");
}

TEST_F(FlashHost, BroadcastsFromAnotherThreadAndQueuedCallsShareTheLock)
{
    ASSERT_TRUE(Load("menu"));
    StartModule();
    auto& l = Listener("l");
    coordinator->PlayMovie("menu", &l, "", 4, {0, 0, 640, 480}, false);
    // The broadcast queues one call for the only view, so both threads insert into the same queue.
    std::thread saveCheck([&] {
        for (int i = 0; i < 60; ++i)
            coordinator->BroadcastEvent(Scaleform::eSFEvent_CheckSaveFailed);
    });
    const int arg = 1;
    for (int i = 0; i < 60; ++i)
        coordinator->InvokeASFunc(&l, "_root.f", 1, &arg);
    // Joins before reading the size, so that the read does not race with the other thread.
    saveCheck.join();
    // 60 + 60 = 120 stays below the queue's 128 and no update runs in between, so a smaller number
    // would mean that an insertion was lost.
    EXPECT_EQ(coordinator->GetMovieByAsset(&l)->pendingEventsList.Size(), 120);
}

TEST(FlashCoordinator, GetCoordMakesOneCoordinatorWhateverTheThread)
{
    // No fixture here: clearing the pointer forces the threads below to compete for making the
    // coordinator.
    Scaleform::Coordinator::SetCoord(nullptr);
    Scaleform::Coordinator* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own element through the captured reference, so the results need no
    // lock of their own.
    for (auto& s : seen)
        threads.emplace_back([&s] { s = Scaleform::Coordinator::GetCoord(); });
    for (auto& t : threads)
        t.join();
    // Needed because four null pointers would pass the equality check too.
    ASSERT_NE(seen[0], nullptr);
    for (auto* s : seen)
        EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(Scaleform::Coordinator::GetCoord(), seen[0]);
    // Without a player built, the coordinator's player plays nothing.
    EXPECT_FALSE(seen[0]->player->CanPlay());
}

} // namespace

namespace {

TEST_F(FlashHost, TheStateDumpListsMoviesTexturesAndViewsWithTheirLastInput)
{
    ASSERT_TRUE(Load("menu", {{0x1234, "t"}}));
    ASSERT_TRUE(Load("font", {}, true));
    StartModule();
    auto& l = Listener("l");
    coordinator->PlayMovie("menu", &l, "", 4, {0, 0, 640, 480}, false);
    ASSERT_TRUE(StepUntilStarted(&l));
    // The pointer is used only before any further update, which could delete the view.
    ViewNode* view = coordinator->GetMovieByAsset(&l);
    view->SetButtonState(1 << 2, false);
    // The position is measured from the centre: 0, 0 in a 640 x 480 view is dumped as 320, 240.
    view->SetMouseState(1, 0.0f, 0.0f, 1);
    const int n = 1;
    // No update follows before the dump, so this call is still in the queue and shows up as queued
    // 1.
    coordinator->InvokeASFunc(&l, "_root.f", 1, &n);

    const nlohmann::json flash = nlohmann::json::parse(System::BuildStateDump())["flash"];
    EXPECT_EQ(flash["player"]["canPlay"], true);
    EXPECT_EQ(flash["movies"], nlohmann::json::parse(R"([{"name": "menu", "font": false, "instantiated": true},
                                                          {"name": "font", "font": true, "instantiated": true}])"));
    EXPECT_EQ(flash["textures"],
              nlohmann::json::parse(R"([{"name": "t", "uid": "0x1234", "refCount": 1, "bound": false}])"));
    // Stops before indexing the array, which must not be read at 0 when it is empty.
    ASSERT_EQ(flash["views"].size(), 1u);
    const nlohmann::json& v = flash["views"][0];
    EXPECT_EQ(v["movie"], "menu");
    EXPECT_EQ(v["viewnum"], 4);
    EXPECT_EQ(v["queued"], 1);
    EXPECT_EQ(v["flags"]["renderMovie"], true);
    EXPECT_EQ(v["flags"]["firstUpdate"], false);
    // The button bit 1 << 2 set above is dumped as the key code it was turned into, 37.
    EXPECT_EQ(v["lastKey"], nlohmann::json::parse(R"({"type": "keyDown", "code": 37})"));
    EXPECT_EQ(v["lastMouse"], nlohmann::json::parse(R"({"type": "mouseDown", "mouse": 1, "x": 320, "y": 240})"));
}

} // namespace
