// The state dump's "flash" section: the player's state, the loaded movies,
// the textures they name and every movie view with its flags, its queue and
// the last input it was sent.
#include "Engine/Scaleform/Coordinator.h"
#include "Engine/Scaleform/ScaleformModule.h"
#include "Engine/System/StateDump.h"

namespace Scaleform {

namespace {

// One callback, registered under the section's name, writes a single JSON object from the
// coordinator's lists while holding the coordinator's lock. The player's state comes first, then
// an array each for movies, textures and views, with every Begin matched by its End in the same
// order. Two small helpers turn enum values into words and answer "?" for values they do not know,
// so an odd value cannot break the dump.
const char* FlashStateName(eSFPlayerState state)
{
    switch (state)
    {
    case eState_Stopped:
        return "stopped";
    case eState_Started:
        return "started";
    case eState_Unloading:
        return "unloading";
    }
    return "?";
}

// The table is indexed by the event type itself, so its order must follow the enum. The unsigned
// cast turns a negative type into a large number, which fails the range test along with 7 and
// above.
const char* FlashEventName(GFxEvent::EventType type)
{
    static const char* const names[] = {"none", "mouseMove", "mouseDown", "mouseUp", "mouseWheel", "keyDown", "keyUp"};
    return unsigned(type) < 7 ? names[type] : "?";
}

void WriteFlash(System::JsonWriter& out)
{
    Coordinator* coordinator = Coordinator::GetCoord();
    // Held until the function returns, so that code taking the same lock cannot change the lists
    // or the nodes halfway through the walk.
    System::CriticalSectionScope lock(coordinator->Lock());
    out.BeginObject();
    out.Key("player");
    out.BeginObject();
    out.Key("canPlay");
    out.Bool(coordinator->player->CanPlay());
    out.Key("state");
    out.String(FlashStateName(scaleformModule.curState));
    out.Key("enabled");
    out.Bool(coordinator->sfEnabled);
    out.EndObject();

    out.Key("movies");
    out.BeginArray();
    for (MovieNode* movie : coordinator->pMovieDefs)
    {
        out.BeginObject();
        out.Key("name");
        out.String(movie->Name());
        out.Key("font");
        out.Bool(movie->assetFont != 0);
        out.Key("instantiated");
        // False for a movie that is registered but has no data behind it yet.
        out.Bool(movie->data.Get() != nullptr);
        out.EndObject();
    }
    out.EndArray();

    out.Key("textures");
    out.BeginArray();
    for (TextureNode* texture : coordinator->pTextures)
    {
        out.BeginObject();
        out.Key("name");
        out.String(texture->pFilename);
        out.Key("uid");
        out.Hex(texture->uid);
        out.Key("refCount");
        out.Int(texture->refCount);
        out.Key("bound");
        // A texture can be listed by name with no texture object attached; this tells the two
        // apart.
        out.Bool(texture->texPtr != nullptr);
        out.EndObject();
    }
    out.EndArray();

    out.Key("views");
    out.BeginArray();
    for (ViewNode* view : coordinator->pMovieViews)
    {
        out.BeginObject();
        out.Key("movie");
        out.String(view->movieName);
        out.Key("instance");
        // A view can exist without a running instance, in which case its flags and queue are still
        // written.
        out.Bool(view->pMovieUpd.Get() != nullptr);
        out.Key("viewnum");
        out.Int(view->viewnum);
        out.Key("rect");
        out.BeginArray();
        for (int v : {view->left, view->top, view->width, view->height})
            out.Int(v);
        out.EndArray();
        // The names become the JSON keys, so a new flag needs only one more pair here; the loop
        // below writes whatever the table holds.
        const struct
        {
            const char* name;
            bool value;
        } flags[] = {
            {"destroyed", view->destroyed},     {"refreshViewport", view->refreshViewport},
            {"refreshNextFrame", view->refreshNextFrame}, {"renderMovie", view->renderMovie},
            {"paused", view->paused},           {"pauseCaughtUp", view->pauseCaughtUp},
            {"loaded", view->loaded},           {"cleared", view->cleared},
            {"firstUpdate", view->firstUpdate}, {"pausedByTRC", view->pausedByTRC},
            {"persist", view->persist},         {"loadPage", view->loadPage},
            {"viewportOffsetEnabled", view->viewportOffsetEnabled},
        };
        out.Key("flags");
        out.BeginObject();
        for (const auto& flag : flags)
        {
            out.Key(flag.name);
            out.Bool(flag.value);
        }
        out.EndObject();
        out.Key("queued");
        // The number of calls still waiting; a paused or undrawn view keeps them, so this can grow
        // from dump to dump.
        out.Int(view->pendingEventsList.Size());
        out.Key("lastKey");
        out.BeginObject();
        out.Key("type");
        out.String(FlashEventName(view->lastKeyEvent.type));
        out.Key("code");
        out.Int(view->lastKeyEvent.keyCode);
        out.EndObject();
        out.Key("lastMouse");
        out.BeginObject();
        out.Key("type");
        out.String(FlashEventName(view->lastMouseEvent.type));
        out.Key("mouse");
        out.Int(view->lastMouseEvent.mouseIndex);
        out.Key("x");
        out.Float(view->lastMouseEvent.x);
        out.Key("y");
        out.Float(view->lastMouseEvent.y);
        out.EndObject();
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
}

// Constructed at static initialisation, which hands the dump the section's name and its writer
// without a call from elsewhere.
System::StateDumpSection s_flashSection("flash", WriteFlash);

} // namespace

} // namespace Scaleform
