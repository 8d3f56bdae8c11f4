// The home-button menu's layout files, checked as the menu reads them.
#include "Tools/HBM/HomeMenuLayoutWriter.h"

#include <iconv.h>

#include <stdexcept>

namespace Tools {

// Turns a layout into the menu's text form, then runs that text through the menu's own parser, so
// a layout it refuses ends in an exception and not in a file. The title and labels are copied byte
// for byte, so HomeMenuText has to convert them beforehand. HomeMenuLayoutFile gives the name to
// store the result under.
std::string WriteHomeMenuLayout(const HBM::Layout& layout)
{
    std::string text = "qxhbm 1\ntitle \"" + layout.title + "\"\n";
    for (int b = 0; b < HBM::LAYOUT_BUTTONS; ++b)
    {
        const HBM::LayoutBox& box = layout.buttons[b];
        text += std::string("button ") + HBM::kLayoutButtonNames[b] + " \"" + box.label + "\" " +
                std::to_string(box.x) + " " + std::to_string(box.y) + " " + std::to_string(box.w) + " " +
                std::to_string(box.h) + "\n";
    }
    HBM::Layout check;
    std::string error;
    if (!HBM::ParseLayout(text.data(), text.size(), &check, &error))
        throw std::runtime_error("the home menu's layout is refused: " + error);
    return text;
}

std::string HomeMenuText(const std::string& utf8, bool japanese)
{
    iconv_t convert = iconv_open(japanese ? "SHIFT_JIS" : "CP1252", "UTF-8");
    if (convert == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no conversion from UTF-8 to the console font's encoding");
    // Either encoding takes at most two bytes for a character and UTF-8 at least one, so the
    // output cannot run out of room and a failure points to the input.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* to = out.data();
    size_t toLeft = out.size();
    const bool converted = iconv(convert, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1);
    // Closed before the result is tested, so the throw below does not leak the descriptor.
    iconv_close(convert);
    if (!converted)
        throw std::runtime_error("\"" + utf8 + "\" has a character the console font cannot show");
    // iconv counts toLeft down as it writes; the unused tail is cut off here.
    out.resize(out.size() - toLeft);
    return out;
}

std::string HomeMenuLayoutFile(const std::string& language)
{
    static const char* const kLanguages[] = {"ENG", "GER", "FRA", "SPA", "ITA", "NED", "CHN", "KOR"};
    if (language == "JPN")
        return "homeBtn.arc";
    for (const char* known : kLanguages)
        if (language == known)
            return "homeBtn_" + language + ".arc";
    return {};
}

} // namespace Tools
