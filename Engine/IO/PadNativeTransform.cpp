// Button bindings of the console's controllers and the button and stick
// transforms that turn their samples into the input record.
#include "Engine/IO/PadNative.h"

#include <cmath>

namespace IO {

namespace {

// Turns raw controller samples into the button flags, pressures and stick records of the input
// record, driven by tables of bindings. Digital and Analog build the table rows, each naming a
// destination button and its source. Both TransformButtons overloads hand over to one template
// that walks a table and writes one pressure per row; they differ in the word size of the button
// bits. Flags are added here and not cleared, so the caller must reset them before a new poll.
// TransformSticks uses no table and works on stick positions alone.
constexpr ConsoleButtonBinding Digital(PadButtonIndex dst, int bit)
{
    return {BUTTON_DIGITAL, dst, -1, bit};
}
// An analog value; `bit` is the end-stop click, which the analog rule does not read.
constexpr ConsoleButtonBinding Analog(PadButtonIndex dst, int value, int bit)
{
    return {BUTTON_ANALOG, dst, value, bit};
}

// Bit (bit mod the word size) of word (bit / the word size).
template <class Word>
bool GetFlag(const Word* words, int bit)
{
    // With 32-bit words bit 35 is bit 3 of word 1; with 16-bit words it is bit 3 of word 2.
    constexpr int kBits = static_cast<int>(sizeof(Word) * 8);
    return (words[bit / kBits] >> (bit % kBits)) & 1u;
}

// Should two rows name the same destination, their flags combine but the pressure is that of the
// later row. The destination index must be valid even in a BUTTON_NONE row, because its pressure
// is still cleared.
template <class Word>
void Transform(PadInput& input, const Word* words, const float* analog, const ConsoleButtonBinding* bindings,
               int count, float lo, float hi)
{
    for (int i = 0; i < count; ++i)
    {
        const ConsoleButtonBinding& b = bindings[i];
        float& pressure = input.pressure[b.dstIndex];
        const int bit = 1 << b.dstIndex;
        // Only digital and both-type bindings name a bit; the half types keep
        // their middle value in srcFlagShift.
        const bool named = b.type == BUTTON_DIGITAL || b.type == BUTTON_BOTH;
        const bool flag = named && GetFlag(words, b.srcFlagShift);

        if (b.type == BUTTON_DIGITAL)
        {
            if (flag)
                input.flags |= bit;
            pressure = flag ? 1.0f : 0.0f;
            // Leaving here keeps a digital row's source index of -1 away from the analog array, so
            // a table of digital rows needs no analog values.
            continue;
        }
        // A both-type row needs its bit first and then still has to pass the analog threshold
        // below.
        if (b.type == BUTTON_NONE || (b.type == BUTTON_BOTH && !flag))
        {
            pressure = 0.0f;
            continue;
        }

        float v = analog[b.srcIndex];
        // A half type measures the distance from the middle, doubled: with middle 8, a bottom-half
        // reading of 6 gives 4 and a reading of 8 or more gives 0.
        const float middle = static_cast<float>(b.srcFlagShift);
        if (b.type == BUTTON_ANALOG_BOTTOMHALF)
            v = v > middle ? 0.0f : 2.0f * (middle - v);
        else if (b.type == BUTTON_ANALOG_TOPHALF)
            v = v < middle ? 0.0f : 2.0f * (v - middle);
        // With lo 0.2 and hi 0.8, a value of 0.5 sets the flag at pressure 0.5. Equal limits never
        // reach the division, since a value above lo is then also at least hi.
        if (v > lo)
        {
            input.flags |= bit;
            pressure = v >= hi ? 1.0f : (v - lo) / (hi - lo);
        }
        else
            pressure = 0.0f;
    }
}

} // namespace

const ConsoleButtonBinding PadNative::baseButtonMap[13] = {
    Digital(PAD_BUTTON_INDEX_A, 11),     Digital(PAD_BUTTON_INDEX_B, 10),     Digital(PAD_BUTTON_INDEX_L1, 14),
    Digital(PAD_BUTTON_INDEX_L2, 13),    Digital(PAD_BUTTON_INDEX_HOME, 15),  Digital(PAD_BUTTON_INDEX_R1, 9),
    Digital(PAD_BUTTON_INDEX_R2, 8),     Digital(PAD_BUTTON_INDEX_SELECT, 12), Digital(PAD_BUTTON_INDEX_START, 4),
    Digital(PAD_BUTTON_INDEX_UP, 3),     Digital(PAD_BUTTON_INDEX_RIGHT, 1),  Digital(PAD_BUTTON_INDEX_DOWN, 2),
    Digital(PAD_BUTTON_INDEX_LEFT, 0),
};

// L1 and R1 follow analog values 0 and 1, so their flags come from the lo threshold and not from
// bits 13 and 9.
const ConsoleButtonBinding PadNative::classicButtonMap[15] = {
    Digital(PAD_BUTTON_INDEX_A, 4),      Digital(PAD_BUTTON_INDEX_B, 6),      Digital(PAD_BUTTON_INDEX_C, 5),
    Digital(PAD_BUTTON_INDEX_D, 3),      Analog(PAD_BUTTON_INDEX_L1, 0, 13),  Digital(PAD_BUTTON_INDEX_L2, 7),
    Digital(PAD_BUTTON_INDEX_HOME, 11),  Analog(PAD_BUTTON_INDEX_R1, 1, 9),   Digital(PAD_BUTTON_INDEX_R2, 2),
    Digital(PAD_BUTTON_INDEX_SELECT, 12), Digital(PAD_BUTTON_INDEX_START, 10), Digital(PAD_BUTTON_INDEX_UP, 0),
    Digital(PAD_BUTTON_INDEX_RIGHT, 15), Digital(PAD_BUTTON_INDEX_DOWN, 14),  Digital(PAD_BUTTON_INDEX_LEFT, 1),
};

const ConsoleButtonBinding PadNative::baseForJustHomeButtonMap[2] = {
    Digital(PAD_BUTTON_INDEX_HOME, 15),
    Digital(PAD_BUTTON_INDEX_B, 10),
};

const ConsoleButtonBinding PadNative::classicJustForHomeButtonMap[2] = {
    Digital(PAD_BUTTON_INDEX_HOME, 11),
    Digital(PAD_BUTTON_INDEX_B, 6),
};

// R2 and SELECT both read bit 4, so one press raises both.
const ConsoleButtonBinding PadNative::gamecubeButtonMap[13] = {
    Digital(PAD_BUTTON_INDEX_A, 8),      Digital(PAD_BUTTON_INDEX_B, 9),      Digital(PAD_BUTTON_INDEX_C, 11),
    Digital(PAD_BUTTON_INDEX_D, 10),     Analog(PAD_BUTTON_INDEX_L1, 0, 6),   Analog(PAD_BUTTON_INDEX_R1, 1, 5),
    Digital(PAD_BUTTON_INDEX_R2, 4),     Digital(PAD_BUTTON_INDEX_START, 12), Digital(PAD_BUTTON_INDEX_UP, 3),
    Digital(PAD_BUTTON_INDEX_RIGHT, 1),  Digital(PAD_BUTTON_INDEX_DOWN, 2),   Digital(PAD_BUTTON_INDEX_LEFT, 0),
    Digital(PAD_BUTTON_INDEX_SELECT, 4),
};

const ConsoleButtonBinding PadNative::gamecubeButtonMapForJustB[1] = {
    Digital(PAD_BUTTON_INDEX_B, 9),
};

void PadNative::TransformButtons(PadInput& input, const uint32_t* words, const float* analog,
                                 const ConsoleButtonBinding* bindings, int count, float lo, float hi)
{
    Transform(input, words, analog, bindings, count, lo, hi);
}

void PadNative::TransformButtons(PadInput& input, const uint16_t* words, const float* analog,
                                 const ConsoleButtonBinding* bindings, int count, float lo, float hi)
{
    Transform(input, words, analog, bindings, count, lo, hi);
}

// `max` must be above zero, as it divides. With max 100, a deflection of (30, 40) has length 50
// and gives the offset (0.3, 0.4) with magnitude 0.5.
void PadNative::TransformSticks(PadStick* sticks, const Math::Vector2* sources, int count, float centre, float,
                                float max, float deadLo, float deadHi)
{
    for (int i = 0; i < count; ++i)
    {
        const float dx = sources[i].data[0] - centre;
        const float dy = sources[i].data[1] - centre;
        const float len = std::sqrt(dx * dx + dy * dy);
        float ox = 0.0f, oy = 0.0f;
        // The dead zone is a rectangle: both axes must lie strictly inside it. Leaving it on one
        // axis lets the other axis's small value through too.
        const bool dead = dx > deadLo && dx < deadHi && dy > deadLo && dy < deadHi;
        if (!dead)
        {
            // Beyond `max` the deflection is a unit vector; within, it is scaled so
            // that `max` reads as full.
            const float scale = len > max ? 1.0f / len : 1.0f / max;
            ox = dx * scale;
            oy = dy * scale;
        }
        PadStick& s = sticks[i];
        s.off = Math::Vector2{{ox, oy}};
        const float m = std::sqrt(ox * ox + oy * oy);
        // A stick at rest has no direction; the threshold keeps the division away from zero.
        s.dir = m <= 0.0001f ? Math::vec2Zero : Math::Vector2{{ox / m, oy / m}};
        s.mag = m;
        s.ang = std::atan2(oy, ox);
    }
}

} // namespace IO
