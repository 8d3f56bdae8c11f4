// Text-box objects: their texts from the string table, the events that set,
// add and clear them, and the active list.
#include "Game/UI/ztextbox.h"

#include "Engine/Util/StringHash.h"
#include "Tests/fixtures/TextWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ztextboxTest {

using Fixtures::TextWorld;

// Event numbers as the boxes receive them. Add and set take a text key, show may take one, and
// hide and clear are sent without.
constexpr uint32_t kShow = 0x27858BA2, kHide = 0xAE72E9E5, kAddText = 0x6575BFCE, kClearText = 0x3D2D81AE,
                   kSetText = 0x2E646593;

// Sends one event to the box. A key travels as the four bytes of its hash, big-endian; without a
// key the event has neither parameters nor size.
void Send(ztextbox* box, uint32_t event, const char* key = nullptr)
{
    if (key)
    {
        // This buffer ends with the block, so the box must handle the event before zEntEvent
        // returns. The tests count on that too, checking the box right after Send.
        unsigned char params[4];
        Endian::StoreBig(params, Util::StringHashBB(key));
        zEntEvent(nullptr, 0, box, event, reinterpret_cast<Sext::EventAny*>(params), sizeof params, FE_NO);
    }
    else
    {
        zEntEvent(nullptr, 0, box, event, nullptr, 0, FE_NO);
    }
}

// Copies the texts in use into strings, so that comparisons go by content and not by pointer.
std::vector<std::string> Segments(const ztextbox* box)
{
    return {box->segments, box->segments + box->segments_size};
}

std::vector<ztextbox*> Active()
{
    // Follows the links from the static head, so the box shown last comes first.
    std::vector<ztextbox*> list;
    for (ztextbox* b = ztextbox::head_active; b; b = b->next)
        list.push_back(b);
    return list;
}

struct TextBoxWorld : TextWorld
{
    TextBoxWorld() : TextWorld(Texts{{"FIRST", "first"}, {"SECOND", "second"}, {"TITLE", "title"}}) { ztextbox::init(); }
    // The head is static and outlasts the world. Clearing it here, before the base class is torn
    // down, keeps this test's boxes out of the next test's list.
    ~TextBoxWorld() { ztextbox::head_active = nullptr; }

    // Each box starts with the one text "title", which is also what a reset brings back.
    ztextbox* Box(uint64_t uid)
    {
        return Add<ztextbox>(uid, "text_box",
                             {{"text", {{"key", "TITLE"}}},
                              {"shadowColor", 0x11223344},
                              {"shadowOffsetX", 3},
                              {"shadowOffsetY", 4}});
    }
};

TEST(ztextbox, TheRecordsTextAndShadowAndTheEventsThatChangeTheText)
{
    TextBoxWorld world;
    ztextbox* box = world.Box(0x100);
    ASSERT_NE(box, nullptr) << world.reports;
    EXPECT_EQ(Segments(box), std::vector<std::string>{"title"});
    EXPECT_EQ(box->tb.font.shadowColor, xColor::FromRGBA(0x11223344));
    EXPECT_EQ(box->tb.font.shadowOffsetX, 3.0f);
    EXPECT_EQ(box->tb.font.shadowOffsetY, 4.0f);
    EXPECT_EQ(box->tb.context, box);

    // The record's own text is still in the box, and without this clear it would stand ahead of
    // the two added.
    Send(box, kClearText);
    Send(box, kAddText, "FIRST");
    Send(box, kAddText, "SECOND");
    EXPECT_EQ(Segments(box), (std::vector<std::string>{"first", "second"}));
    Send(box, kAddText, "MISSING");
    EXPECT_EQ(box->segments_size, 2) << "a missing key adds nothing";
    Send(box, kSetText, "FIRST");
    EXPECT_EQ(Segments(box), std::vector<std::string>{"first"});
    // Set empties the box before it looks for the new text, so a missing key costs the old one,
    // whereas add leaves what was there.
    Send(box, kSetText, "MISSING");
    EXPECT_EQ(box->segments_size, 0) << "set to a missing key: no text";

    // The box is empty by now, so 16 of the 20 texts fit and four are dropped with a report.
    for (int i = 0; i < 20; ++i)
        box->add_text("x");
    EXPECT_EQ(box->segments_size, ztextbox::kMaxSegments) << "the surplus is dropped";
    EXPECT_NE(world.reports.find("holds 16 texts"), std::string::npos) << world.reports;
}

TEST(ztextbox, TheActiveListHoldsEachShownBoxOnceMostRecentFirst)
{
    TextBoxWorld world;
    ztextbox* a = world.Box(0x100);
    ztextbox* b = world.Box(0x200);
    ASSERT_TRUE(a && b);
    Send(a, kShow);
    Send(b, kShow);
    // The second show of a leaves it in its place: the list stays b, a and does not become a, b.
    Send(a, kShow);
    EXPECT_EQ(Active(), (std::vector<ztextbox*>{b, a})) << "showing a shown box does not add it twice";
    Send(b, kHide);
    // Hiding a box that is already off the list changes nothing, and a stays linked.
    Send(b, kHide);
    EXPECT_EQ(Active(), std::vector<ztextbox*>{a});
    Send(b, kShow, "SECOND");
    EXPECT_EQ(Active(), (std::vector<ztextbox*>{b, a}));
    EXPECT_EQ(Segments(b), std::vector<std::string>{"second"}) << "show with a key sets the text";
    b->reset();
    EXPECT_EQ(Active(), std::vector<ztextbox*>{a}) << "a reset hides";
    EXPECT_EQ(Segments(b), std::vector<std::string>{"title"});
}

} // namespace ztextboxTest
