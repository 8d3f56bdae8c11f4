// Text-box objects and their active list.
#include "Game/UI/ztextbox.h"

#include "Core/x/xGameServices.h"
#include "Core/x/xText.h"
#include "Core/x/xUtil.h"
#include "Engine/System/StateDump.h"
#include "Engine/Util/RTTID.h"

namespace {

// Events.
constexpr uint32_t kTextBoxEventReset = 0xA8B93047;
constexpr uint32_t kTextBoxEventReset2 = 0x2DE3146B;
constexpr uint32_t kTextBoxEventShow = 0x27858BA2;
constexpr uint32_t kTextBoxEventHide = 0xAE72E9E5;
constexpr uint32_t kTextBoxEventSetText = 0x2E646593;
constexpr uint32_t kTextBoxEventAddText = 0x6575BFCE;
constexpr uint32_t kTextBoxEventClearText = 0x3D2D81AE;
constexpr uint32_t kTextBoxEventBackdropOn = 0x39A97AB8;
constexpr uint32_t kTextBoxEventBackdropOff = 0x81B9C856;

Util::RTTID_CreateRegistration s_textBoxCreate("text_box",
                                               &xBaseCreateEntry<Sext::text_box, &ztextbox::Create>);

// The "blahblah" tag reads as nothing.
void ParseBlahBlah(xtextbox::jot&, const xtextbox&, const xtextbox&, const xtextbox::split_tag&) {}

// The 8 is the length of the name, so the two change together.
const xtextbox::tag_type kTextBoxTags[] = {{{"blahblah", 8}, &ParseBlahBlah, nullptr, nullptr}};

} // namespace

// Head of a doubly linked list threaded through next and prev; the head's prev is null.
ztextbox* ztextbox::head_active = nullptr;

World::Entity* ztextbox::Create(World::EntityHandleBase* handle, Sext::text_box* record)
{
    ztextbox* box = xBaseNew<ztextbox>(handle);
    if (box)
        box->load(*record);
    return box;
}

// Keeps pointers into the record (asset, linkArray), so the record has to outlive the box. The
// flag and links are cleared without unlinking, so the box must not be in the active list at this
// point.
void ztextbox::load(const Sext::text_box& record)
{
    xBaseInit(this, &record.base);
    baseType = kType;
    asset = &record;
    eventFunc = &ztextbox_cb_dispatch;
    linkArray = const_cast<Sext::LinkAsset*>(&record.EventLinksNew);
    const basic_rect<float> screen{0, 0, 1, 1};
    tb = xtextbox::create(xfont::create(0, 0, 0, 0, {255, 255, 255, 255}, screen, {0, 0, 0, 255}, 0, 0), screen, 0, 0,
                          0, 0, 0, 0, 0);
    tb.context = this;
    flag.active = false;
    next = prev = nullptr;
    // Comes last because it reads asset and writes the shadow into tb.font, both set above.
    reset();
}

void ztextbox::reset()
{
    deactivate();
    // Emptied here because set_text returns early for key 0 and would leave the old texts in
    // place.
    segments_size = 0;
    flag.dirty = true;
    flag.show_backdrop = true;
    if (asset)
    {
        set_text(asset->text.get());
        // The shadow of the record's own fields (offsets 128, 132 and 136).
        tb.font.shadowColor = xColor::FromRGBA(asset->shadowColor.get());
        tb.font.shadowOffsetX = asset->shadowOffsetX.get();
        tb.font.shadowOffsetY = asset->shadowOffsetY.get();
    }
}

// Pushes the box at the head. With A shown first and B second the list runs B, A. Showing A again
// changes nothing: linking a listed box a second time would tie the list into a loop.
void ztextbox::activate()
{
    if (flag.active)
        return;
    flag.active = true;
    prev = nullptr;
    next = head_active;
    if (head_active)
        head_active->prev = this;
    head_active = this;
}

void ztextbox::deactivate()
{
    if (!flag.active)
        return;
    flag.active = false;
    // The test of head_active matters after init has emptied the list: a box still flagged active
    // must not put its stale next back as the head.
    if (prev)
        prev->next = next;
    else if (head_active == this)
        head_active = next;
    if (next)
        next->prev = prev;
    next = prev = nullptr;
}

// A non-zero key without a string still empties the box, because the count is cleared before the
// lookup's result is tested.
void ztextbox::set_text(uint32_t id)
{
    if (id == 0)
        return;
    const char* text = xTextFindString(id);
    segments_size = 0;
    flag.dirty = true;
    if (text)
        add_text(text);
}

void ztextbox::add_text(const char* text)
{
    if (!text)
        return;
    if (segments_size >= kMaxSegments)
    {
        static xReportOnce once;
        once("ztextbox 0x%016llX: a box holds %d texts; a further text is dropped\n",
             static_cast<unsigned long long>(id), kMaxSegments);
        return;
    }
    // Only the pointer is stored, so the characters must stay valid until the segments are
    // replaced or cleared.
    segments[segments_size++] = text;
    flag.dirty = true;
}

void ztextbox::add_text(uint32_t textID)
{
    if (textID == 0)
        return;
    if (const char* text = xTextFindString(textID))
        add_text(text);
}

// Resetting the count is enough: the old pointers stay in the array, but readers stop at
// segments_size.
void ztextbox::clear_text()
{
    segments_size = 0;
    flag.dirty = true;
}

int ztextbox_cb_dispatch(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    auto* box = static_cast<ztextbox*>(to);
    uint32_t parameter = 0;
    const bool given = zEntEventParam(params, 0, parameter);
    switch (event)
    {
    case kTextBoxEventReset:
    case kTextBoxEventReset2: box->reset(); break;
    case kTextBoxEventShow:
        // With a key the text is swapped before the box appears; without one the box shows the
        // texts it already has.
        if (given && parameter != 0)
            box->set_text(parameter);
        box->activate();
        break;
    case kTextBoxEventHide: box->deactivate(); break;
    case kTextBoxEventSetText:
        if (given)
            box->set_text(parameter);
        break;
    case kTextBoxEventAddText:
        if (given)
            box->add_text(parameter);
        break;
    case kTextBoxEventClearText: box->clear_text(); break;
    case kTextBoxEventBackdropOn: box->flag.show_backdrop = true; break;
    case kTextBoxEventBackdropOff: box->flag.show_backdrop = false; break;
    default: break;
    }
    return 1;
}

void ztextbox::init()
{
    // Drops the list without visiting the boxes, so their own flags and links stay as they were.
    head_active = nullptr;
    xtextbox::register_tags(kTextBoxTags, std::size(kTextBoxTags));
}

// The text box of a record: its bounds, sizes, colour, justification and
// line spacing; every font type draws with the default font.
xtextbox ztextbox::box_of_record() const
{
    // Works on a copy, so tb keeps the context and shadow set by load and reset while the record's
    // fields are read anew on each call.
    xtextbox box = tb;
    if (!asset)
        return box;
    const Sext::text_box& r = *asset;
    const basic_rect<float> screen{0, 0, 1, 1};
    box.font = xfont::create(0, r.size.width.get(), r.size.height.get(), r.space.width.get(),
                             xColor::FromRGBA(r.color.get()), screen, tb.font.shadowColor, tb.font.shadowOffsetX,
                             tb.font.shadowOffsetY);
    // The insets shrink the box from each side: with x 0.1, w 0.8 and 0.05 left and right, the
    // text area starts at 0.15 and is 0.7 wide.
    box.bounds = {r.bounds.x.get() + r.inset.left.get(), r.bounds.y.get() + r.inset.top.get(),
                  r.bounds.w.get() - r.inset.left.get() - r.inset.right.get(),
                  r.bounds.h.get() - r.inset.top.get() - r.inset.bottom.get()};
    // The two numberings differ: a record value of 1 is centre, flag 2, while 2 is right, flag 1.
    // Values other than 1 and 2 fall back to left or top.
    const int32_t xj = int32_t(r.xjustify.get()), yj = int32_t(r.yjustify.get());
    // The record's justification (left, centre, right; top, centre, bottom)
    // in the box's flag bits (left 0, right 1, centre 2; top 0, bottom 4, centre 8).
    const uint32_t x = xj == 1 ? uint32_t(XTB_JUSTIFY_CENTER) : xj == 2 ? uint32_t(XTB_JUSTIFY_RIGHT) : 0u;
    const uint32_t y = yj == 1 ? uint32_t(XTB_JUSTIFY_MIDDLE) : yj == 2 ? uint32_t(XTB_JUSTIFY_BOTTOM) : 0u;
    // The mask lets only the wrap bits through, so other bits of the record's flags cannot disturb
    // the justification.
    box.flags = x | y | (r.flags.get() & XTB_WRAP_MASK);
    box.line_space = r.space.height.get();
    box.draw_depth = 0;
    return box;
}

void ztextbox::update_all(xScene&, float)
{
    // The boxes change nothing as time passes: the walk is all there is.
    int shown = 0;
    for (const ztextbox* box = head_active; box; box = box->next)
        ++shown;
    (void)shown;
}

void ztextbox::render_all()
{
    // The list starts with the box shown last, so a box shown earlier is drawn after it.
    for (ztextbox* box = head_active; box; box = box->next)
        box->render();
}

void ztextbox::render()
{
    if (segments_size == 0)
        return;
    drawn = box_of_record();
    drawn.set_text(segments, nullptr, static_cast<unsigned long>(segments_size));
    xtextbox::layout& l = drawn.temp_layout(true);
    l.render(drawn, true, 0, -1);
    flag.dirty = false;
}

// Writes keys only; the caller must have opened the JSON object, as ztextboxDumpState does.
void ztextbox::DumpState(System::JsonWriter& json) const
{
    json.Key("active");
    json.Bool(flag.active);
    json.Key("segments");
    json.BeginArray();
    for (int i = 0; i < segments_size; ++i)
        json.String(segments[i]);
    json.EndArray();
}

void ztextboxDumpState(System::JsonWriter& json)
{
    json.Key("activeTextBoxes");
    json.BeginArray();
    for (const ztextbox* box = ztextbox::head_active; box; box = box->next)
    {
        json.BeginObject();
        json.Key("uid");
        json.Hex(box->id);
        box->DumpState(json);
        json.EndObject();
    }
    json.EndArray();
}
