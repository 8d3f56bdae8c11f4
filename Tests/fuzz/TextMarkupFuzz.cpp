// Fuzzes the markup of a laid-out text: the input is one text (tags, inserts
// of every kind, UTF-8 of every length) laid out in a box with word,
// character or no wrapping, drawn to a string and laid out again through the
// cache. No tag's data, insert, jot or line may be written past its pool.
#include "Core/x/xTextBox.h"
#include "Platform/OS/OS.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        OSSetReportSink([](const char*, void*) {}, nullptr);
        return true;
    }();
    (void)quiet;
    if (size < 1 || size > 4096)
        return 0;
    // The first byte picks the box; the rest is the text, terminated.
    std::unique_ptr<char[]> text(new char[size]);
    std::memcpy(text.get(), data + 1, size - 1);
    text[size - 1] = '\0';
    const uint32_t flags = uint32_t(data[0]) & 0xBF;
    const xfont font = xfont::create(0, 0.02f, 0.03f, 0, {255, 255, 255, 255}, {0, 0, 1, 1}, {0, 0, 0, 255}, 2, 2);
    xtextbox box = xtextbox::create(font, {0.1f, 0.1f, 0.3f, 0.5f}, flags, 0.01f, 0, 0, 0, 0, 0);
    box.set_text(text.get(), size - 1);
    xtextbox::layout& l = box.temp_layout(false);
    char shown[512];
    l.RenderToString(box, 0, -1, shown, sizeof shown);
    l.render(box, true, 0, -1);
    float w = 0, h = 0;
    l.get_max_bounds(w, h);
    box.temp_layout(true);
    xtextbox::clear_layout_cache();
    return 0;
}
