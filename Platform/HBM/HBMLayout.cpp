// The home-button menu's layout files: a line format of our own, read with
// every value checked, since the file comes from the game's disc.
#include "Platform/HBM/HBMLayout.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace HBM {

// ParseLayout takes the index of the matching name as the button's number, so the order has to
// follow LayoutButton.
const char* const kLayoutButtonNames[LAYOUT_BUTTONS] = {"close", "menu", "reset"};

namespace {

// A line's words: bare words, or texts in double quotes (no quote inside).
struct LayoutLine
{
    // The longest valid line, a button, has 7 words; the eighth place lets a line with one word
    // too many reach ParseLayout's own check and its clearer message.
    std::string words[8];
    bool quoted[8] = {};
    int count = 0;
};

// Appends to `out`, which has to come in empty. A quote also ends a bare word, so close"Close"
// gives two words. Empty quotes count as a word, marked as quoted.
bool SplitLayoutLine(const std::string& line, LayoutLine* out, std::string* why)
{
    size_t i = 0;
    while (i < line.size())
    {
        if (line[i] == ' ' || line[i] == '\t')
        {
            ++i;
            continue;
        }
        if (out->count == 8)
        {
            *why = "too many words";
            return false;
        }
        std::string& word = out->words[out->count];
        if (line[i] == '"')
        {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
            {
                *why = "a text without its closing quote";
                return false;
            }
            word = line.substr(i + 1, end - i - 1);
            out->quoted[out->count] = true;
            i = end + 1;
        }
        else
        {
            const size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '"')
                ++i;
            word = line.substr(start, i - start);
        }
        ++out->count;
    }
    return true;
}

// Sets `text` only when every check has passed.
bool LayoutText(const LayoutLine& line, int index, std::string* text, std::string* why)
{
    if (!line.quoted[index])
    {
        *why = "a text must be in double quotes";
        return false;
    }
    const std::string& word = line.words[index];
    if (word.size() > kLayoutTextMax)
    {
        *why = "a text longer than " + std::to_string(kLayoutTextMax) + " bytes";
        return false;
    }
    // Read as unsigned char, so bytes from 0x80 up, which the font's encoding may use, pass. As
    // signed values they would be negative and fail the test against 0x20.
    for (unsigned char c : word)
    {
        if (c < 0x20 || c == 0x7F)
        {
            *why = "a control character in a text";
            return false;
        }
    }
    *text = word;
    return true;
}

// Accepts a bare decimal number within lo..hi, both included.
bool LayoutNumber(const LayoutLine& line, int index, int lo, int hi, int* value, std::string* why)
{
    const std::string& word = line.words[index];
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(word.c_str(), &end, 10);
    // *end catches trailing characters as in "12x", errno a number too large for long, and the
    // empty test a word without digits, for which strtol would give 0. The range is checked on the
    // long, before the cast to int could cut it.
    if (line.quoted[index] || word.empty() || *end || errno || n < lo || n > hi)
    {
        *why = "\"" + word + "\" is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
    }
    *value = static_cast<int>(n);
    return true;
}

} // namespace

// The menu and reset buttons stand side by side, x from -270 to -30 and from 30 to 270, with the
// close button centred below them.
Layout DefaultLayout()
{
    Layout layout;
    layout.title = "HOME Menu";
    layout.buttons[LAYOUT_CLOSE] = {"Close", 0, -150, 240, 56};
    layout.buttons[LAYOUT_MENU] = {"Console Menu", -150, 20, 240, 80};
    layout.buttons[LAYOUT_RESET] = {"Reset", 150, 20, 240, 80};
    return layout;
}

// Scores each button that lies that way and takes the lowest. Going right from the default menu
// button, reset scores 300 + 2 * 0 = 300 and close 150 + 2 * 170 = 490, so reset wins.
int FocusToward(const Layout& layout, int from, int dx, int dy)
{
    const LayoutBox& at = layout.buttons[from];
    int best = from;
    long bestScore = 0;
    for (int b = 0; b < LAYOUT_BUTTONS; ++b)
    {
        const long ox = layout.buttons[b].x - at.x, oy = layout.buttons[b].y - at.y;
        const long along = ox * dx + oy * dy;        // how far that way
        const long aside = std::labs(ox * dy - oy * dx); // how far off to the side
        // A button level with this one or behind it does not count, so the focus does not wrap
        // around.
        if (b == from || along <= 0)
            continue;
        // Off to the side counts double: straight ahead wins over a nearer
        // button at a slant.
        const long score = along + 2 * aside;
        // best == from means none was found yet, and bestScore is not meaningful until then. On
        // equal scores the lower number stays: up from the default close button, menu and reset
        // both score 470 and menu is taken.
        if (best == from || score < bestScore)
        {
            best = b;
            bestScore = score;
        }
    }
    return best;
}

// Fills a local layout and copies it out only at the end, so a bad file leaves `layout` untouched.
// The first fault sets `why`, which ends the loop.
bool ParseLayout(const void* data, size_t size, Layout* layout, std::string* error)
{
    const char* text = static_cast<const char*>(data);
    Layout read;
    bool seenHeader = false, seenTitle = false;
    bool seenButton[LAYOUT_BUTTONS] = {};
    int lineNumber = 0;
    std::string why;
    for (size_t pos = 0; pos < size && why.empty();)
    {
        const char* newline = static_cast<const char*>(std::memchr(text + pos, '\n', size - pos));
        const size_t end = newline ? size_t(newline - text) : size;
        std::string line(text + pos, end - pos);
        // Steps over the newline. A last line without one ends at size, and pos then passes it and
        // stops the loop.
        pos = end + 1;
        ++lineNumber;
        // Files with CR LF line ends read the same.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A zero byte would end the string early for strtol and the font calls, which would then
        // see less than was checked here.
        if (line.find('\0') != std::string::npos)
        {
            why = "a zero byte";
            break;
        }
        LayoutLine words;
        if (!SplitLayoutLine(line, &words, &why))
            break;
        // A bare word is never empty, so its first character can be read. Blank lines and comments
        // may also stand before the header.
        if (words.count == 0 || (!words.quoted[0] && words.words[0][0] == '#'))
            continue;
        // A quoted first word becomes an empty key, so "title" in quotes is not taken for the
        // keyword.
        const std::string& key = words.quoted[0] ? std::string() : words.words[0];
        if (!seenHeader)
        {
            if (key != "qxhbm" || words.count != 2 || words.words[1] != "1")
                why = "the file does not start with \"qxhbm 1\"";
            seenHeader = true;
        }
        else if (key == "title")
        {
            if (seenTitle || words.count != 2)
                why = seenTitle ? "a second title" : "a title is one text";
            else if (LayoutText(words, 1, &read.title, &why))
                seenTitle = true;
        }
        else if (key == "button")
        {
            int button = -1;
            for (int b = 0; b < LAYOUT_BUTTONS && words.count > 1; ++b)
                if (!words.quoted[1] && words.words[1] == kLayoutButtonNames[b])
                    button = b;
            // Index 0 only gives the reference something to bind to when the name is unknown;
            // nothing is written through it then.
            LayoutBox& box = read.buttons[button < 0 ? 0 : button];
            if (button < 0)
                why = "a button is close, menu or reset";
            else if (seenButton[button])
                why = "a second " + words.words[1] + " button";
            else if (words.count != 7)
                why = "a button is NAME \"TEXT\" X Y WIDTH HEIGHT";
            else if (LayoutText(words, 2, &box.label, &why) &&
                     LayoutNumber(words, 3, -kLayoutHalfWidth, kLayoutHalfWidth, &box.x, &why) &&
                     LayoutNumber(words, 4, -kLayoutHalfHeight, kLayoutHalfHeight, &box.y, &why) &&
                     LayoutNumber(words, 5, 1, 2 * kLayoutHalfWidth, &box.w, &why) &&
                     LayoutNumber(words, 6, 1, 2 * kLayoutHalfHeight, &box.h, &why))
                seenButton[button] = true;
        }
        else
            why = "\"" + key + "\" is not a title or a button";
    }
    if (why.empty())
    {
        // Faults found from here on concern the whole file; 0 keeps a line number out of their
        // message.
        lineNumber = 0;
        if (!seenHeader)
            why = "the file is empty";
        else if (!seenTitle)
            why = "no title";
        for (int b = 0; b < LAYOUT_BUTTONS && why.empty(); ++b)
            if (!seenButton[b])
                why = std::string("no ") + kLayoutButtonNames[b] + " button";
    }
    if (!why.empty())
    {
        *error = lineNumber ? "line " + std::to_string(lineNumber) + ": " + why : why;
        return false;
    }
    *layout = read;
    return true;
}

} // namespace HBM
