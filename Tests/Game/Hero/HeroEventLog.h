// The events a watched object receives in the hero's tests, with the first
// sixteen bytes of their parameters where the delivery says how many it has.
#pragma once

#include "Core/x/xBase.h"
#include "Core/x/xGameServices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace HeroTests {

struct Got
{
    xBase* to;
    uint32_t event;
    std::vector<uint8_t> bytes;

    float Float() const { return bytes.size() >= 4 ? Endian::LoadBig<float>(bytes.data()) : NAN; }
    int Short() const { return bytes.size() >= 2 ? Endian::LoadBig<int16_t>(bytes.data()) : -1; }
    int Byte() const { return bytes.empty() ? -1 : bytes[0]; }
};

inline std::vector<Got>& Log()
{
    static std::vector<Got> got;
    return got;
}

// An event function that records what it is sent.
inline int Watch(xBase*, xBase* to, uint32_t event, Sext::EventAny* params)
{
    Got g{to, event, {}};
    const uint32_t readable = zEntEventParamBytes();
    if (params && readable != kEventParamsUnchecked)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(params);
        g.bytes.assign(p, p + std::min<uint32_t>(readable, 16));
    }
    Log().push_back(g);
    return 0;
}

} // namespace HeroTests
