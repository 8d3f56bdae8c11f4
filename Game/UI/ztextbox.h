// Text-box objects ("Text Box", type text_box): the texts of an on-screen box
// (string-table texts, up to 16 segments) and the events that show, hide,
// set, add and clear them. Shown boxes are kept in an active list, most
// recently shown first, which the scene update walks; the objects themselves
// lay out and draw nothing.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xScene.h"
#include "Core/x/xTextBox.h"
#include "Schema/Sext/Interface.h"

#include <cstdint>

class ztextbox : public World::xOGEntity
{
public:
    static constexpr uint32_t kType = 204;
    static constexpr int kMaxSegments = 16;

    explicit ztextbox(World::EntityHandleBase* handle) : xOGEntity(handle) {}

    static World::Entity* Create(World::EntityHandleBase* handle, Sext::text_box* record);
    void load(const Sext::text_box& record);
    // Hidden, no segments, then the record's text (a key hash) and shadow.
    void reset();
    void activate();
    void deactivate();
    // The text of a key hash replaces the segments (0: nothing changes).
    void set_text(uint32_t id);
    // A further segment; a seventeenth is dropped (reported once).
    void add_text(const char* text);
    void add_text(uint32_t id);
    void clear_text();

    void DumpState(System::JsonWriter& json) const override;

    // Every scene start: the active list emptied and the "blahblah" tag registered.
    static void init();
    // Walks the active list; nothing else.
    static void update_all(xScene& scene, float dt);
    // The drawing step: each shown box's texts laid out in its record's box
    // and drawn, over the picture with the overlay texts.
    static void render_all();
    // Lays the segments out in the record's box and draws them.
    void render();
    xtextbox box_of_record() const;
    static ztextbox* head_active;

    struct
    {
        bool active;
        bool dirty;
        bool show_backdrop;
    } flag{};
    const Sext::text_box* asset = nullptr;
    xtextbox tb{};
    xtextbox drawn{}; // the box drawn this frame (its layout refers to it)
    const char* segments[kMaxSegments] = {};
    int segments_size = 0;
    ztextbox* next = nullptr;
    ztextbox* prev = nullptr;
};

int ztextbox_cb_dispatch(xBase* from, xBase* to, uint32_t event, Sext::EventAny* params);

// The active boxes for the state dump.
void ztextboxDumpState(System::JsonWriter& json);
