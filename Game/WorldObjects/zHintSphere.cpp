// Hint spheres: their range tests, the scene-wide choice of the speaking
// sphere, the hint sequence of levels and repeats, and the sequencer that
// plays a level's lines through the sound module and moves the speaker's jaw.
#include "Game/WorldObjects/zHintSphere.h"

#include "Core/x/xEvent.h"
#include "Core/x/xGameServices.h"
#include "Core/x/xGlobals.h"
#include "Core/x/xOGModel.h"
#include "Engine/System/Game.h"
#include "Engine/System/Globals.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"
#include "Engine/World/EntityManager.h"
#include "Game/Entities/zPlatform.h"
#include "Game/Frame/zGlobals.h"
#include "Game/Frame/zScene.h"
#include "Game/NPC/zNPCBase.h"
#include "Game/NPC/zNPCManager.h"
#include "Game/Players/zCommonPlayer.h"
#include "Game/WorldObjects/zTrigger.h"
#include "Schema/Sext/InteractiveObjects.h"

namespace {

Util::RTTID_CreateRegistration s_hintSphereCreate("HintSphere",
                                                  &xBaseCreateEntry<Sext::zHintSphereAsset, &zHintSphere::Create>);

constexpr uint32_t kHintDeactivate = 0x198EA5A0;
constexpr uint32_t kHintActivate = 0x21A439C7;
constexpr uint32_t kHintRestart = 0xE7F19607;
constexpr float kOutOfRange = 999999.0f;

int HintSphereEventCB(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params)
{
    zHintSphere* sphere = xBaseCast<zHintSphere>(to);
    return sphere ? sphere->HandleEvent(from, event, params) : 0;
}

// The result points into the model itself, so it should not be kept. Null, for a missing player or
// model, counts as out of range in inRange.
const xVec3* PlayerPosition(const zPlayer* player)
{
    const World::xOGModel* model = player ? player->Model() : nullptr;
    return model ? &model->Mat.pos : nullptr;
}

// The player index is a field of the player, not its place in the list, so the list has to be
// searched. Null also comes back when the player found is not a zCommonPlayer.
zCommonPlayer* PlayerWithIndex(int playerIndex)
{
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        zPlayer* player = zPlayerAt(i);
        if (player && player->playerIndex == playerIndex)
            return dynamic_cast<zCommonPlayer*>(player);
    }
    return nullptr;
}

xVec3 Vec(const Sext::vec3& v)
{
    return {v.x.get(), v.y.get(), v.z.get()};
}

// The centre an attached sphere follows: an NPC's position, a player's or a
// platform's model position, the origin for another kind; false when the uid
// names nothing loaded (such a sphere is never in range).
bool AttachCentre(uint64_t uid, xVec3& centre)
{
    xBase* object = uid ? zSceneFindObject(uid) : nullptr;
    if (!object)
        return false;
    // Zeroed first, so a player or platform without a model also ends up at the origin and still
    // counts as found.
    centre = {};
    if (const zNPCBase* npc = zNPCBaseOf(object))
        npc->GetPosition(centre);
    else if (object->typeID == zPlayer::kType || object->typeID == zPlatform::kType)
    {
        if (const World::xOGModel* model = static_cast<xEnt*>(object)->Model())
            centre = model->Mat.pos;
    }
    return true;
}

} // namespace

// ---- Lines -----------------------------------------------------------------------------------

int zHintSoundAsset::GetSpeakingPlayerIndex() const
{
    if (System::gSoundReadyToExit || !event)
        return -1;
    int32_t character = -1;
    // The event names its speaker by character number. The range is checked before the cast to
    // ePlayerName, and the loop then turns the character into the index of the player who has it
    // now; -1 means nobody present speaks the line.
    if (event->getProperty("CHAR", &character, true) != Audio::OK || character < 0 || character > 3)
        return -1;
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        const zPlayer* player = zPlayerAt(i);
        if (player && player->eName == static_cast<ePlayerName>(character))
            return player->playerIndex;
    }
    return -1;
}

// ---- Sequencer -------------------------------------------------------------------------------

void zHintSoundSourceManager::Init(Sext::zHintSphereAsset* hintAsset)
{
    // The old lines must be stopped and unregistered while their array still exists, since
    // assigning the new one below destroys it.
    SceneExit();
    asset = hintAsset;
    int count = 0;
    // Counted beforehand so that the array is allocated once and its elements never move;
    // playerActiveSound keeps pointers into it.
    for (const auto& level : asset->HintLevels)
        for (const auto& set : level.Hints)
            count += int(set.Sounds.size());
    soundAssetList = count ? std::make_unique<zHintSoundAsset[]>(size_t(count)) : nullptr;
    soundAssetCount = count;
    int n = 0;
    int levelNumber = 0;
    for (const auto& level : asset->HintLevels)
    {
        ++levelNumber;
        for (const auto& set : level.Hints)
        {
            // Looked up once for the whole set. If the character is not among the players at this
            // moment, its lines get -1 and are not matched to it later.
            const int player = getPlayerIndex(set.Player.get());
            int element = 0;
            for (const auto& line : set.Sounds)
            {
                // Lines are stored in playing order, with each set in one unbroken run, and Update
                // relies on that to find the next line. A first level with sets of 2 and 3 lines
                // fills places 0 to 1 and 2 to 4, with elements numbered 1 to 2 and 1 to 3.
                zHintSoundAsset& sound = soundAssetList[size_t(n++)];
                sound.hintLevel = levelNumber;
                sound.player = player;
                sound.element = ++element;
                sound.Delay = line.Delay.get();
                // A line without a source name stays blank (it plays nothing).
                if (line.Source.sourceString.Get())
                    sound.Init(line.Source);
            }
        }
    }
    for (zHintSoundAsset*& slot : playerActiveSound)
        slot = nullptr;
    isPlaying = false;
    timer = 0.0f;
    nowPlaying = nextToPlay = -1;
}

int zHintSoundSourceManager::getPlayerIndex(unsigned char kind)
{
    int name = -1;
    switch (kind)
    {
    case 1: name = PLAYER_TUMBELZUNT; break;
    case 2: name = PLAYER_GRUMWICK; break;
    case 4: name = 9; break;
    case 5: name = 10; break;
    // Every other kind, 3 included, belongs to no player.
    default: return -1;
    }
    const zCommonPlayer* player = GetPlayerByName(nullptr, static_cast<ePlayerName>(name));
    return player ? player->playerIndex : -1;
}

void zHintSoundSourceManager::Play(int level, int playerIndex)
{
    isPlaying = true;
    timer = 0.0f;
    nowLevel = level;
    nowPlayer = playerIndex;
    for (zHintSoundAsset*& slot : playerActiveSound)
        slot = nullptr;
    nowPlaying = -1;
    // Only the first line of the level and player is looked up; Update walks on from there.
    for (int i = 0; i < soundAssetCount; ++i)
    {
        if (soundAssetList[size_t(i)].Equal(level, playerIndex))
        {
            nowPlaying = i;
            break;
        }
    }
    // Run at once so that a line without a delay starts in this same call. If no line matched and
    // nothing is still sounding, this call also sets isPlaying back to false.
    Update(Globals::dt);
}

void zHintSoundSourceManager::StopJaw(int playerIndex)
{
    if (zCommonPlayer* player = PlayerWithIndex(playerIndex))
        player->jawFlapper.Stop();
}

// Returns true while the sequence is going on: first waiting out a line's delay, then starting it,
// and after the last one waiting for it to fall silent. At most one line is started per call.
bool zHintSoundSourceManager::Update(float dt)
{
    // Done before anything else, so a jaw also stops while the next line is still waiting for its
    // delay.
    for (int i = 0; i < kPlayerSlots; ++i)
    {
        if (playerActiveSound[i] && !HintIsPlaying(playerActiveSound[i]))
        {
            StopJaw(i);
            playerActiveSound[i] = nullptr;
        }
    }
    if (nowPlaying >= 0)
    {
        zHintSoundAsset& line = soundAssetList[size_t(nowPlaying)];
        // With a delay of 1 second and steps of 0.25, four calls wait and the fifth plays.
        if (timer < line.Delay)
        {
            timer += dt;
            return true;
        }
        line.Play();
        const int speaker = line.GetSpeakingPlayerIndex();
        if (speaker >= 0 && speaker < kPlayerSlots)
        {
            playerActiveSound[speaker] = &line;
            if (zCommonPlayer* player = PlayerWithIndex(speaker))
                player->jawFlapper.Start();
        }
        // Despite its name this holds the line started last. The end of the sequence is judged by
        // it, and Stop uses it to know what to silence.
        nextToPlay = nowPlaying;
        const int following = nowPlaying + 1;
        // The run ends at the end of the array or at the first line of another level or player.
        nowPlaying = following < soundAssetCount && soundAssetList[size_t(following)].Equal(nowLevel, nowPlayer)
                         ? following
                         : -1;
        // The next line's delay is counted from the start of this one, not from its end, so a
        // short delay lets the two overlap.
        timer = 0.0f;
        return true;
    }
    if (nextToPlay >= 0 && HintIsPlaying(&soundAssetList[size_t(nextToPlay)]))
    {
        timer += dt;
        return true;
    }
    isPlaying = false;
    nextToPlay = -1;
    return false;
}

bool zHintSoundSourceManager::HintIsPlaying(const zHintSoundAsset* line) const
{
    unsigned int state = 0;
    // Loading counts as playing; otherwise a line that has not begun to sound yet would be taken
    // for finished and its jaw stopped.
    return line && line->event && !System::gSoundReadyToExit && line->event->getState(&state) == Audio::OK &&
           (state & (Audio::EVENT_STATE_LOADING | Audio::EVENT_STATE_PLAYING | Audio::EVENT_STATE_CHANNELSACTIVE)) !=
               0;
}

void zHintSoundSourceManager::Stop()
{
    // Has to come before the indices are cleared, as nextToPlay is the only record of which line
    // to stop.
    if (nextToPlay >= 0)
        soundAssetList[size_t(nextToPlay)].Stop(false);
    isPlaying = false;
    timer = 0.0f;
    nowPlaying = nextToPlay = -1;
    for (int i = 0; i < kPlayerSlots; ++i)
    {
        if (playerActiveSound[i])
            StopJaw(i);
        playerActiveSound[i] = nullptr;
    }
}

void zHintSoundSourceManager::SceneExit()
{
    for (int i = 0; i < soundAssetCount; ++i)
    {
        zHintSoundAsset& line = soundAssetList[size_t(i)];
        line.SceneExit();
        // The array and its count are kept, so this can run again over the same lines, as when
        // Init follows a scene exit. The lookup keeps a line from being unregistered twice.
        if (zSoundAsset_Find(&line))
            zSoundAsset_Unregister(&line);
    }
    for (zHintSoundAsset*& slot : playerActiveSound)
        slot = nullptr;
    isPlaying = false;
    nowPlaying = nextToPlay = -1;
}

int zHintSoundSourceManager::SpeakingPlayer() const
{
    // When several players speak at once, the lowest index is reported.
    for (int i = 0; i < kPlayerSlots; ++i)
    {
        if (playerActiveSound[i])
            return i;
    }
    return -1;
}

// ---- Sphere ----------------------------------------------------------------------------------

World::Entity* zHintSphere::Create(World::EntityHandleBase* handle, Sext::zHintSphereAsset* asset)
{
    zHintSphere* sphere = xBaseNew<zHintSphere>(handle);
    if (sphere)
        sphere->Init(asset);
    return sphere;
}

void zHintSphere::Init(Sext::zHintSphereAsset* hintAsset)
{
    xBaseInit(this, &hintAsset->base);
    asset = hintAsset;
    eventFunc = HintSphereEventCB;
    linkArray = &asset->EventLinksNew;
    isFirstPlay = true;
}

void zHintSphere::Setup()
{
    // Building the lines looks players up by character, so it is done here and not in Init; the
    // players have to be present by now.
    soundSource.Init(asset);
    ResetTimer();
    isActive = asset->isActive.get();
}

void zHintSphere::Reset()
{
    xBaseReset(this, &asset->base);
    if (soundSource.isPlaying && !xglobals->NoSoundFX)
        soundSource.Stop();
    ResetTimer();
    isActive = asset->isActive.get();
}

void zHintSphere::DebugReset()
{
    const World::EntityManager* manager = World::GetEntityManager();
    if (auto* found = static_cast<Sext::zHintSphereAsset*>(manager ? manager->FindAssetOfType(id, typeID) : nullptr))
        asset = found;
    // The links lie inside the record, so the pointer must follow when the record is replaced.
    linkArray = &asset->EventLinksNew;
    Reset();
}

void zHintSphere::SceneExit()
{
    soundSource.SceneExit();
}

void zHintSphere::ResetTimer()
{
    insideTimer = timeoutTimer = 0.0f;
    currentLevel = currentRepeat = 0;
    // A sphere at rest counts as finished, which is what lets Rewind start it.
    isFinish = true;
}

void zHintSphere::Rewind()
{
    // Only a sphere that has never played or has finished is rewound; one in the middle of its
    // hints is left as it is.
    if (xglobals->NoSoundFX || !AllowHintspherePlay || !xBaseIsEnabled(this) || !(isFirstPlay || isFinish))
        return;
    ResetTimer();
    isActive = true;
    isFirstPlay = isFinish = false;
}

int zHintSphere::HandleEvent(xBase*, uint32_t event, Sext::EventAny*)
{
    switch (event)
    {
    case eEventEnable: baseFlags |= XBASE_ENABLED; break;
    case eEventDisable:
        baseFlags &= ~XBASE_ENABLED;
        // Enabling the sphere again does not undo this: it stays silent until it is activated,
        // restarted, rewound or reset.
        isActive = false;
        break;
    // Level and repeat are kept, so a later activation goes on from the same place, whereas a
    // restart begins again before the first level.
    case kHintDeactivate: isActive = false; break;
    case kHintActivate: isActive = true; break;
    case kHintRestart:
        ResetTimer();
        isActive = true;
        break;
    case eEventReset: Reset(); break;
    case eEventDebugReset: DebugReset(); break;
    default: break;
    }
    return 1;
}

// The distance given back is squared, and for a box it is measured in the box's own space. It is
// good for comparing players within one sphere, not for comparing spheres with each other.
bool zHintSphere::inRange(const xVec3* pos, float* distance) const
{
    *distance = kOutOfRange;
    if (!xBaseIsEnabled(this) || !pos)
        return false;
    switch (asset->HintType.get())
    {
    case eSphere:
    {
        const float d2 = (*pos - Vec(asset->Sphere.Center)).length2();
        const float radius = asset->Sphere.Radius.get();
        // Written as a negated comparison so that a distance that is not a number also falls
        // outside. The edge itself is outside: with a radius of 5, a squared distance of 25 is
        // rejected.
        if (!(d2 < radius * radius))
            return false;
        *distance = d2;
        return true;
    }
    case eBox:
    {
        const xMat4x3 box = zTriggerPlacement(asset->Box.Transform);
        // A box with an axis of no length holds nothing.
        if (box.left.length2() == 0.0f || box.up.length2() == 0.0f || box.at.length2() == 0.0f)
            return false;
        xVec3 local;
        xMat4x3ToLocal(&local, &box, pos);
        // In its own space the box is a cube from -0.5 to 0.5 on each axis, edges excluded.
        for (float c : {local.x, local.y, local.z})
        {
            if (!(c > -0.5f && c < 0.5f))
                return false;
        }
        *distance = local.length2();
        return true;
    }
    case eAttach:
    {
        xVec3 centre;
        if (!AttachCentre(asset->Attach.AttachToWidget.Get(), centre))
            return false;
        const float d2 = (*pos - centre).length2();
        const float radius = asset->Attach.Radius.get();
        if (!(d2 < radius * radius))
            return false;
        *distance = d2;
        return true;
    }
    default: return false;
    }
}

// Refreshes the range results and the timeout that zHintSphere_Update uses to choose a sphere.
void zHintSphere::UpdateParseOne(float dt)
{
    if (xglobals->NoSoundFX)
        return;
    timeoutTimer += dt;
    const float timeout = asset->timeout.get();
    // A timeout of 0 or less means no limit. The time runs whether or not a player is inside or
    // the sphere is active, and only ResetTimer sets it back.
    if (isActive && timeout > 0.0f && timeoutTimer > timeout)
    {
        isActive = false;
        isFinish = true;
    }
    isPlayerIn = false;
    nearestPlayer = nullptr;
    float nearest = 0.0f;
    for (int i = 0; i < globals.players.numPlayers; ++i)
    {
        zPlayer* player = zPlayerAt(i);
        float distance = kOutOfRange;
        if (!player || !inRange(PlayerPosition(player), &distance))
            continue;
        // The first player in range is taken whatever the distance, so the starting value of
        // nearest is never compared.
        if (!nearestPlayer || distance < nearest)
            nearestPlayer = player, nearest = distance;
        isPlayerIn = true;
    }
}

int zHintSphere::LevelCount() const
{
    return int(asset->HintLevels.size());
}

// Levels are numbered from 1. Level 0 means that no hint has been given yet and must not be passed
// here, as the index would wrap round.
int zHintSphere::LevelRepeat(int level) const
{
    return asset->HintLevels[size_t(level - 1)].Repeat.get();
}

float zHintSphere::LevelDelay(int level) const
{
    return asset->HintLevels[size_t(level - 1)].Delay.get();
}

bool zHintSphere::LastLevelDone() const
{
    const int levels = LevelCount();
    return levels > 0 && currentLevel == levels && currentRepeat >= LevelRepeat(levels);
}

void zHintSphere::Finish()
{
    isActive = false;
    isFinish = true;
    isFirstPlay = false;
}

// Suppose FirstHintTime is 2 and level 1 has Repeat 2 and Delay 5. The first hint comes once a
// player has been inside for more than 2 seconds and its repeat after more than 5 further seconds.
// Level 2 then also waits 5, because the wait is that of the level being left.
void zHintSphere::UpdateParseTwo(float dt)
{
    const int levels = LevelCount();
    // Leaving the sphere pauses this timer but does not clear it. It also runs while a hint plays,
    // so a delay is counted from the start of the previous hint.
    if (isPlayerIn)
        insideTimer += dt;
    if (soundSource.isPlaying)
    {
        if (!soundSource.Update(dt))
        {
            soundSource.Stop();
            if (LastLevelDone())
                Finish();
        }
        return;
    }
    // A sphere without levels has nothing to wait for.
    if (levels == 0)
        return Finish();
    const float wait = currentLevel == 0 ? asset->FirstHintTime.get() : LevelDelay(currentLevel);
    if (!(insideTimer > wait))
    {
        // Catches a last hint that was cut off or had no line to play, since the branch above
        // finishes the sphere only when a playing sequence ends.
        if (LastLevelDone())
            Finish();
        return;
    }
    if (currentLevel == 0)
        currentLevel = currentRepeat = 1;
    else if (const int repeat = LevelRepeat(currentLevel); currentRepeat < repeat || repeat < 0)
        ++currentRepeat;
    else if (currentLevel < levels)
    {
        ++currentLevel;
        currentRepeat = 1;
    }
    else
        return Finish();
    Play();
    // Cleared even if Play found nothing to say; the level has moved on and its own delay starts
    // now.
    insideTimer = 0.0f;
}

void zHintSphere::Play()
{
    if (!nearestPlayer || currentLevel < 1 || currentLevel > LevelCount())
        return;
    const zCommonPlayer* villain = GetPlayerByName(nullptr, PLAYER_GRUMWICK);
    // The player chosen here selects which set of the level's lines is heard: the villain's if
    // that player exists and has its lowest flag bit set, otherwise the hero's.
    const zCommonPlayer* speaker =
        villain && (villain->flags & 1) ? villain : GetPlayerByName(nullptr, PLAYER_TUMBELZUNT);
    // Without the hero or a shown villain player no variant is chosen.
    if (speaker)
        soundSource.Play(currentLevel, speaker->playerIndex);
}

// Lets at most one sphere advance per update. A sphere that is already speaking keeps its turn
// unless the best candidate may interrupt it; the others, even with a player inside, do not gain
// any waiting time.
void zHintSphere::zHintSphere_Update(float dt)
{
    zScene* scene = globals.sceneCur;
    if (!scene || xglobals->NoSoundFX)
        return;
    zHintSphere* speaking = nullptr;
    zHintSphere* candidate = nullptr;
    scene->ForEach<zHintSphere>(kType, [&](zHintSphere* sphere) {
        if (sphere->soundSource.isPlaying)
            speaking = sphere;
        // On equal priority the sphere met first in the scene's order stays the candidate.
        if (sphere->isPlayerIn && sphere->isActive && xBaseIsEnabled(sphere) &&
            (!candidate || sphere->asset->Priority.get() > candidate->asset->Priority.get()))
            candidate = sphere;
    });
    if (speaking && speaking->isActive && xBaseIsEnabled(speaking))
    {
        // All three conditions are needed, and the priority must be strictly higher: a candidate
        // of 3 does not cut off a speaker of 3, one of 4 can. This also keeps a speaking sphere
        // that is its own candidate from interrupting itself.
        const bool interrupts = candidate && candidate->asset->canInterrupt.get() &&
                                !speaking->asset->isProtected.get() &&
                                speaking->asset->Priority.get() < candidate->asset->Priority.get();
        if (!interrupts)
        {
            if (AllowHintspherePlay)
                speaking->UpdateParseTwo(dt);
            else
                speaking->soundSource.Stop();
            return;
        }
        // No return here, so the interrupting sphere gets its update in this same call.
        speaking->soundSource.Stop();
    }
    if (candidate && AllowHintspherePlay)
        candidate->UpdateParseTwo(dt);
}

void zHintSphere::DumpState(System::JsonWriter& json) const
{
    json.Key("level");
    json.Int(currentLevel);
    json.Key("repeat");
    json.Int(currentRepeat);
    json.Key("isActive");
    json.Bool(isActive);
    json.Key("isFinish");
    json.Bool(isFinish);
    json.Key("playerIn");
    json.Bool(isPlayerIn);
    json.Key("playing");
    json.Bool(soundSource.isPlaying);
    json.Key("speaker");
    // Written as null when nobody speaks, which keeps silence apart from player 0.
    if (const int speaker = soundSource.SpeakingPlayer(); speaker >= 0)
        json.Int(speaker);
    else
        json.Null();
}
