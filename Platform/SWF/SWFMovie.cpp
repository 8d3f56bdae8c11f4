// Movie instances: timelines, display lists, advancing at the frame rate,
// dotted paths and the host's variables.
#include "Platform/SWF/SWFMovie.h"

#include "Platform/OS/OS.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace SWF {

// --- Matrices and colour transforms -------------------------------------------------------------

Matrix Matrix::operator*(const Matrix& m) const
{
    // The product applies m first and this matrix second, so a parent goes on the left of its
    // child. If this one scales by 2 and m moves by 10, the result moves by 20.
    Matrix r;
    r.a = a * m.a + c * m.b;
    r.b = b * m.a + d * m.b;
    r.c = a * m.c + c * m.d;
    r.d = b * m.c + d * m.d;
    r.tx = a * m.tx + c * m.ty + tx;
    r.ty = b * m.tx + d * m.ty + ty;
    return r;
}

Matrix Matrix::Inverse() const
{
    const float det = a * d - b * c;
    // Written as a negated comparison so that a NaN determinant is caught too. A matrix that
    // cannot be inverted yields a default Matrix, not infinities.
    if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det))
        return Matrix();
    Matrix r;
    r.a = d / det;
    r.b = -b / det;
    r.c = -c / det;
    r.d = a / det;
    // The translation is undone through the inverted linear part: with a scale of 2 and a move of
    // 10, the inverse has a scale of 0.5 and a move of -5.
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    return r;
}

CxForm CxForm::operator*(const CxForm& inner) const
{
    CxForm r;
    for (int i = 0; i < 4; ++i)
    {
        r.mul[i] = mul[i] * inner.mul[i];
        r.add[i] = mul[i] * inner.add[i] + add[i];
    }
    return r;
}

Rgba CxForm::Apply(Rgba c) const
{
    const float in[4] = {float(c.r), float(c.g), float(c.b), float(c.a)};
    uint8_t out[4];
    // Clamping comes before the cast, since an out-of-range float has no defined uint8_t value.
    // Fractions are cut off, not rounded.
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(std::clamp(in[i] * mul[i] + add[i], 0.0f, 255.0f));
    return {out[0], out[1], out[2], out[3]};
}

// --- Values -----------------------------------------------------------------------------------------

ScriptValue ScriptValue::From(const GFxValue& v)
{
    ScriptValue s;
    // The type is kept whatever it is, but only booleans, numbers and strings bring a value along.
    // A null string pointer becomes an empty string.
    s.type = v.GetType();
    if (s.type == GFxValue::VT_Boolean)
        s.b = v.GetBool();
    else if (s.type == GFxValue::VT_Number)
        s.n = v.GetNumber();
    else if (s.type == GFxValue::VT_String)
        s.s = v.GetString() ? v.GetString() : "";
    return s;
}

// --- Sprites ----------------------------------------------------------------------------------------

SpriteInstance::SpriteInstance(MovieInstance& movie, const Character* def, uint16_t id, SpriteInstance* parent,
                               const Timeline* timeline, unsigned nesting)
    : CharacterInstance(movie, def, id, parent), timeline(timeline), nesting(nesting)
{
}

// Searches in depth order, so if several children share a name the one at the lowest depth is
// found.
CharacterInstance* SpriteInstance::FindChild(std::string_view childName) const
{
    for (const auto& child : displayList)
    {
        if (child->name == childName)
            return child.get();
    }
    return nullptr;
}

// The binary search depends on the list being sorted by depth with at most one instance at each
// depth. Apply keeps it so.
CharacterInstance* SpriteInstance::AtDepth(uint16_t at) const
{
    const auto it = std::lower_bound(displayList.begin(), displayList.end(), at,
                                     [](const std::unique_ptr<CharacterInstance>& c, uint16_t d) { return c->depth < d; });
    return it != displayList.end() && (*it)->depth == at ? it->get() : nullptr;
}

// Takes one instance from the movie's allowance for the new character and returns null if none is
// left. A new sprite has not run its first frame yet: Apply starts it once it is in the list.
std::unique_ptr<CharacterInstance> SpriteInstance::Create(uint16_t characterId)
{
    if (!movie.TakeInstance())
        return nullptr;
    const Character* character = movie.Data().Find(characterId);
    if (character && character->kind == Character::Sprite)
    {
        // The root has nesting 0 and each sprite inside adds one, which ends the recursion of a
        // sprite that places itself. The instance already taken is given back, since nothing is
        // made.
        if (nesting + 1 >= kMaxSpriteNesting)
        {
            movie.GiveInstance();
            movie.ReportNesting();
            return nullptr;
        }
        return std::make_unique<SpriteInstance>(movie, character, characterId, this, &character->sprite->timeline,
                                                nesting + 1);
    }
    // A character of another kind draws as it is; a missing one draws nothing.
    return std::make_unique<CharacterInstance>(movie, character, characterId, this);
}

// Destroys the instance and its subtree but leaves the movie's count alone. Callers must give the
// count back first, while the subtree can still be walked.
void SpriteInstance::Remove(uint16_t at)
{
    const auto it = std::lower_bound(displayList.begin(), displayList.end(), at,
                                     [](const std::unique_ptr<CharacterInstance>& c, uint16_t d) { return c->depth < d; });
    if (it != displayList.end() && (*it)->depth == at)
        displayList.erase(it);
}

namespace {

// Instances of a subtree, so that removing it gives their count back.
unsigned CountInstances(const CharacterInstance& instance)
{
    // The instance counts itself plus everything below it, so a sprite holding two shapes counts
    // as 3.
    unsigned count = 1;
    if (const SpriteInstance* sprite = const_cast<CharacterInstance&>(instance).AsSprite())
        for (const auto& child : sprite->displayList)
            count += CountInstances(*child);
    return count;
}

} // namespace

// Carries out one timeline command: remove, place, replace or change in place. The order matters,
// as a replacement must be made and given the old placement before the old instance is destroyed.
void SpriteInstance::Apply(const PlaceCommand& command)
{
    if (command.remove)
    {
        if (CharacterInstance* old = AtDepth(command.depth))
        {
            for (unsigned n = CountInstances(*old); n > 0; --n)
                movie.GiveInstance();
        }
        Remove(command.depth);
        return;
    }
    CharacterInstance* target = AtDepth(command.depth);
    // A new instance is needed unless the command is a move and the same character already sits at
    // that depth. A move that names a character for an empty depth therefore places it.
    const bool placeNew = command.flags & PlaceCommand::HasCharacter &&
                          (!(command.flags & PlaceCommand::Move) || !target || target->id != command.characterId);
    bool reused = false;
    if (placeNew)
    {
        // Replaying a timeline from its start keeps each instance the same
        // placement would make again (same depth, same character).
        std::unique_ptr<CharacterInstance> made;
        if (replaySource && !(command.flags & PlaceCommand::Move))
        {
            for (auto& old : *replaySource)
            {
                // Entries already taken over are null, so one old instance cannot be used twice. A
                // reused one keeps its place in the count, and a reused sprite keeps its current
                // frame.
                if (old && old->depth == command.depth && old->id == command.characterId)
                {
                    made = std::move(old);
                    reused = true;
                    break;
                }
            }
        }
        if (!made)
            made = Create(command.characterId);
        // Creation can fail at the instance or nesting limit. Returning before anything is removed
        // leaves the current occupant of the depth as it was.
        if (!made)
            return;
        if (target && command.flags & PlaceCommand::Move)
        {
            // A replaced character keeps the placement it does not change.
            made->matrix = target->matrix;
            made->cxform = target->cxform;
            made->ratio = target->ratio;
            made->name = target->name;
            made->clipDepth = target->clipDepth;
            made->blend = target->blend;
        }
        if (target)
        {
            // The count is given back for the whole old subtree before Remove destroys it.
            for (unsigned n = CountInstances(*target); n > 0; --n)
                movie.GiveInstance();
            Remove(command.depth);
        }
        made->depth = command.depth;
        // The position is looked up after the removal, which may have shifted the entries.
        // Inserting there keeps the list sorted.
        const auto at = std::lower_bound(displayList.begin(), displayList.end(), command.depth,
                                         [](const std::unique_ptr<CharacterInstance>& c, uint16_t d) {
                                             return c->depth < d;
                                         });
        // The target now points at the new instance, so the flags below act on it. They override
        // only the properties the command carries.
        target = displayList.insert(at, std::move(made))->get();
    }
    if (!target)
        return; // a move of an empty depth
    if (command.flags & PlaceCommand::HasMatrix)
        target->matrix = command.matrix;
    if (command.flags & PlaceCommand::HasCxForm)
        target->cxform = command.cxform;
    if (command.flags & PlaceCommand::HasRatio)
        target->ratio = command.ratio;
    if (command.flags & PlaceCommand::HasName)
        target->name = command.name;
    if (command.flags & PlaceCommand::HasClipDepth)
        target->clipDepth = command.clipDepth;
    if (command.flags & PlaceCommand::HasBlend)
        target->blend = command.blend;
    // Points into the command itself, which belongs to the movie data, so that data must outlive
    // the instance.
    if (command.flags & PlaceCommand::HasClipActions)
        target->clipActions = &command.clipActions;
    // The first frame runs only now, when the sprite is in the list with its name and depth set. A
    // reused sprite is left at the frame it had reached.
    if (placeNew && !reused)
    {
        if (SpriteInstance* sprite = target->AsSprite())
            sprite->Initialise();
    }
}

// A frame holds only changes to the list left by the frame before, so frames must be run in order.
// An index out of range does nothing.
void SpriteInstance::RunFrame(int frame)
{
    if (frame < 0 || frame >= FrameCount())
        return;
    for (const PlaceCommand& command : timeline->frames[size_t(frame)].commands)
        Apply(command);
    currentFrame = frame;
}

void SpriteInstance::Initialise()
{
    // A negative currentFrame means that no frame has run, so calling this again has no effect.
    // Sprites placed by frame 0 are initialised in turn through Apply.
    if (currentFrame < 0 && FrameCount() > 0)
        RunFrame(0);
}

void SpriteInstance::GotoFrame(int frame)
{
    if (FrameCount() == 0)
        return;
    // Frames count from 0 and the request is limited to the timeline: frame 99 of a 10-frame
    // sprite becomes 9.
    frame = std::clamp(frame, 0, FrameCount() - 1);
    if (frame == currentFrame)
        return;
    if (frame < currentFrame)
    {
        // Back: the timeline is replayed from its first frame into an empty
        // list, taking over the instances it places again.
        std::vector<std::unique_ptr<CharacterInstance>> previous = std::move(displayList);
        displayList.clear();
        currentFrame = -1;
        // Points at a local list, so it must be cleared before this method returns. While it is
        // set, Apply looks there before making a new instance.
        replaySource = &previous;
        for (int f = 0; f <= frame; ++f)
            RunFrame(f);
        replaySource = nullptr;
        // What is left was not placed again by the replay. Its count is given back here, and the
        // instances themselves go when the local list is destroyed.
        for (const auto& old : previous)
            if (old)
                for (unsigned n = CountInstances(*old); n > 0; --n)
                    movie.GiveInstance();
        return;
    }
    // Going forward runs the frames in between as well, since each holds only changes: from frame
    // 3 to 6 runs 4, 5 and 6.
    for (int f = currentFrame + 1; f <= frame; ++f)
        RunFrame(f);
}

bool SpriteInstance::GotoLabel(std::string_view label)
{
    const auto it = timeline->labels.find(std::string(label));
    if (it == timeline->labels.end())
        return false;
    GotoFrame(it->second);
    return true;
}

void SpriteInstance::AdvanceFrame()
{
    // A single-frame sprite is not replayed, so its children carry on undisturbed. Children are
    // ticked below even when this sprite is stopped.
    if (playing && FrameCount() > 1)
    {
        // After the last frame the sprite loops through GotoFrame, which keeps the instances that
        // frame 0 places again.
        if (currentFrame + 1 >= FrameCount())
            GotoFrame(0);
        else
            RunFrame(currentFrame + 1);
    }
    // The children of this frame tick after it (those placed now have shown
    // their first frame already and tick from the next one on).
    std::vector<SpriteInstance*> sprites;
    for (const auto& child : displayList)
        if (SpriteInstance* sprite = child->AsSprite())
            sprites.push_back(sprite);
    for (SpriteInstance* sprite : sprites)
        sprite->AdvanceFrame();
}

// --- Movie instances -------------------------------------------------------------------------

MovieInstance::MovieInstance(MovieDefImpl* movieDef)
{
    // The reference keeps the definition alive, and with it the timelines and characters that the
    // instances point into.
    movieDef->AddRef();
    def = movieDef;
    // The root has no character of its own and runs the movie's main timeline. It is made
    // directly, not through Create, so it is not part of the instance count.
    root = std::make_unique<SpriteInstance>(*this, nullptr, 0, nullptr, &def->Data().root, 0);
    root->name = "_root";
}

MovieInstance::~MovieInstance() = default;

const MovieData& MovieInstance::Data() const
{
    return def->Data();
}

bool MovieInstance::TakeInstance()
{
    // A true result must be matched later by one GiveInstance, or the allowance shrinks for good.
    // Reaching the limit is reported once per movie instance.
    if (instanceCount >= kMaxInstances)
    {
        if (!reportedInstances)
            Report("the movie places more instances than the player keeps: the rest are not placed");
        reportedInstances = true;
        return false;
    }
    ++instanceCount;
    return true;
}

void MovieInstance::Report(const char* text)
{
    def->Report(text);
}

void MovieInstance::ReportNesting()
{
    if (!reportedNesting)
        Report("a sprite nests deeper than the player follows (does it place itself?): cut there");
    reportedNesting = true;
}

// Returns the time left until the next frame is due, in the same unit as dt, or 0 for a movie
// without a frame rate. The first call also places the first frame, whatever dt is.
float MovieInstance::Advance(float dt, unsigned catchUpFrames)
{
    const float rate = Data().frameRate;
    if (!started)
    {
        started = true;
        root->Initialise();
        // Placing the first frame may have created the owners that earlier sticky sets were
        // waiting for.
        ApplySticky();
    }
    if (!(rate > 0))
        return 0; // a movie without a frame rate shows its first frame only
    const float frameTime = 1.0f / rate;
    // Negative, infinite and NaN times are ignored, because a bad value added to pending would
    // stay there.
    if (dt > 0 && std::isfinite(dt))
        pending += dt;
    // One frame for each frame time passed, at most 1 + catchUpFrames; time
    // beyond that is dropped so that a long stall does not run on later.
    unsigned frames = 0;
    // At 10 frames a second, a dt of 0.35 with one catch-up frame runs two frames and leaves 0.15.
    // The remainder below cuts that to 0.05, which is also the time returned.
    while (pending >= frameTime && frames < 1 + catchUpFrames)
    {
        pending -= frameTime;
        root->AdvanceFrame();
        // Applied after each frame, not once at the end, because a later frame may remove the
        // instance a value is meant for.
        ApplySticky();
        ++frames;
    }
    if (pending >= frameTime)
        pending = std::fmod(pending, frameTime);
    return frameTime - pending;
}

void MovieInstance::SetFSCommandHandler(GFxFSCommandHandler* handler)
{
    // The movie takes its own reference to the handler; passing null leaves none set.
    if (handler)
        handler->AddRef();
    fsCommandHandler = handler;
}

void MovieInstance::SetExternalInterface(GFxExternalInterface* handler)
{
    if (handler)
        handler->AddRef();
    externalInterface = handler;
}

// Follows the path one dotted step at a time from the root and returns null as soon as a step
// fails. An empty path gives the root itself.
CharacterInstance* MovieInstance::Find(std::string_view path) const
{
    CharacterInstance* at = root.get();
    bool first = true;
    while (true)
    {
        const size_t dot = path.find('.');
        const std::string_view part = path.substr(0, dot);
        // These names mean the root only as the first step; further along they are looked up as
        // ordinary child names.
        if (first && (part == "_root" || part == "_level0"))
            at = root.get();
        else if (part == "_parent")
            at = at->parent;
        else if (part == "this" || part.empty())
        {
            if (part.empty() && !path.empty())
                return nullptr; // an empty step (".." or a leading dot)
        }
        else
        {
            // Only sprites have children, so a step below a shape or a text finds nothing.
            SpriteInstance* sprite = at->AsSprite();
            at = sprite ? sprite->FindChild(part) : nullptr;
        }
        if (!at)
            return nullptr;
        first = false;
        if (dot == std::string_view::npos)
            return at;
        path.remove_prefix(dot + 1);
    }
}

CharacterInstance* MovieInstance::FindOwner(std::string_view path, std::string_view* variable) const
{
    // The last dot separates owner from variable: "menu.title.text" gives the variable "text" on
    // "menu.title". A path without a dot names a variable of the root.
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
    {
        *variable = path;
        return root.get();
    }
    *variable = path.substr(dot + 1);
    // The variable is a view into the caller's path, so the path must stay alive while it is used.
    return Find(path.substr(0, dot));
}

bool MovieInstance::IsAvailable(const char* path)
{
    if (!path)
        return false;
    // The path may name an instance or a variable already set on one, and either counts as
    // available.
    if (Find(path))
        return true;
    std::string_view variable;
    CharacterInstance* owner = FindOwner(path, &variable);
    return owner && owner->variables.count(variable) != 0;
}

bool MovieInstance::SetVariable(const char* path, const GFxValue& value, SetVarType kind)
{
    if (!path)
        return false;
    std::string_view variable;
    CharacterInstance* owner = FindOwner(path, &variable);
    if (!owner || variable.empty())
    {
        // A sticky value is kept until its owner appears, but the result is still false because
        // nothing has been set yet. Other kinds are dropped.
        if (kind == SV_Sticky)
            KeepSticky(path, ScriptValue::From(value));
        return false;
    }
    owner->variables[std::string(variable)] = ScriptValue::From(value);
    return true;
}

bool MovieInstance::SetVariableArray(SetArrayType type, const char* path, unsigned index, const void* data,
                                     unsigned count, SetVarType kind)
{
    // Null data is accepted when count is 0, which stands for an empty array.
    if (!path || (!data && count))
        return false;
    // The elements are converted before the target is touched, so an unsupported type fails
    // without changing any variable.
    ScriptValue elements;
    elements.isArray = true;
    for (unsigned i = 0; i < count; ++i)
    {
        ScriptValue e;
        switch (type)
        {
        case SA_Int:
            e.type = GFxValue::VT_Number;
            e.n = static_cast<const int*>(data)[i];
            break;
        case SA_Double:
            e.type = GFxValue::VT_Number;
            e.n = static_cast<const double*>(data)[i];
            break;
        case SA_Float:
            e.type = GFxValue::VT_Number;
            e.n = static_cast<const float*>(data)[i];
            break;
        case SA_String:
        {
            const char* text = static_cast<const char* const*>(data)[i];
            // A null entry in a string array becomes a null value, unlike an empty string, which
            // stays a string.
            e.type = text ? GFxValue::VT_String : GFxValue::VT_Null;
            e.s = text ? text : "";
            break;
        }
        case SA_Value:
            e = ScriptValue::From(static_cast<const GFxValue*>(data)[i]);
            break;
        default:
            return false; // wide strings: the host never sets them
        }
        elements.elements.push_back(std::move(e));
    }
    std::string_view variable;
    CharacterInstance* owner = FindOwner(path, &variable);
    if (!owner || variable.empty())
    {
        // Only a set from index 0 can wait, because ApplySticky later replaces the whole variable
        // and has no offset to apply.
        if (kind == SV_Sticky && index == 0)
            KeepSticky(path, std::move(elements));
        return false;
    }
    ScriptValue& target = owner->variables[std::string(variable)];
    // A variable that held a single value loses it and becomes an array.
    if (!target.isArray)
    {
        target = ScriptValue();
        target.isArray = true;
    }
    // The array grows but does not shrink: writing 3 elements at index 3 of a 4-element array
    // makes it 6 long and keeps the first 3. The sum is done in size_t so that it does not wrap at
    // the range of unsigned.
    if (target.elements.size() < size_t(index) + count)
        target.elements.resize(size_t(index) + count);
    for (unsigned i = 0; i < count; ++i)
        target.elements[index + i] = std::move(elements.elements[i]);
    return true;
}

// A later sticky set of the same path replaces the one waiting, so that a host
// setting a missing path every frame does not grow the list.
void MovieInstance::KeepSticky(const char* path, ScriptValue value)
{
    for (auto& [waiting, pendingValue] : sticky)
    {
        // Paths are compared as written, so "_root.a" and "a" wait as separate entries.
        if (waiting == path)
        {
            pendingValue = std::move(value);
            return;
        }
    }
    sticky.emplace_back(path, std::move(value));
}

void MovieInstance::ApplySticky()
{
    // The index moves on only when an entry stays, since erasing shifts the next one into its
    // place. An applied value leaves the list, so it is set once and not again on later frames.
    for (size_t i = 0; i < sticky.size();)
    {
        std::string_view variable;
        CharacterInstance* owner = FindOwner(sticky[i].first, &variable);
        if (owner && !variable.empty())
        {
            owner->variables[std::string(variable)] = std::move(sticky[i].second);
            sticky.erase(sticky.begin() + long(i));
        }
        else
            ++i;
    }
}

bool MovieInstance::Invoke(const char* path, GFxValue*, const GFxValue*, unsigned)
{
    // Functions are made by movie scripts, which this player does not run yet:
    // no path names a function.
    if (!reportedInvoke)
    {
        // The path is cut at 100 characters so that the whole message fits the buffer. Only the
        // first call is reported; later ones just return false.
        char text[160];
        std::snprintf(text, sizeof text, "no script function \"%.100s\" (movie scripts are not run)", path ? path : "");
        Report(text);
    }
    reportedInvoke = true;
    return false;
}

int MovieInstance::HandleEvent(const GFxEvent&)
{
    // The subset has no buttons and no scripts to take input.
    return 0;
}

namespace {

struct VisitContext
{
    void (*visit)(void*, const GFxDisplayEntry&);
    void* context;
};

// Reports each child before its own children, in depth order. The visitor must not change the
// display lists, because the walk is still iterating over them.
void VisitSprite(const SpriteInstance& sprite, unsigned level, const VisitContext& out)
{
    for (const auto& child : sprite.displayList)
    {
        GFxDisplayEntry entry;
        entry.depth = child->depth;
        entry.character = child->id;
        // The name points into the instance and the entry is a local, so a visitor that wants to
        // keep either must copy it.
        entry.name = child->name.c_str();
        entry.visible = child->visible;
        entry.level = level;
        out.visit(out.context, entry);
        if (const SpriteInstance* inner = child->AsSprite())
            VisitSprite(*inner, level + 1, out);
    }
}

} // namespace

void MovieInstance::VisitDisplayList(void (*visit)(void*, const GFxDisplayEntry&), void* context) const
{
    // The root itself is not reported; its direct children are level 0.
    VisitSprite(*root, 0, {visit, context});
}

} // namespace SWF
