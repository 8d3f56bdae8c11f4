// The one line of the stand-ins, or their texts a line each.
#include "Engine/System/StandInReport.h"

#include "Platform/OS/HostOptions.h"
#include "Platform/OS/OS.h"

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace System {
namespace {

struct StandInNames
{
    std::mutex lock;
    std::vector<std::string> names; // in the order first noted
    size_t reported = 0;            // names said so far
    bool summarised = false;
};

StandInNames s_standIns;

constexpr const char* kVerboseHint = "(--verbose lists their duties)";

// Adds the names of a ", "-separated list not noted yet; true when one was new.
bool Note(std::string_view list)
{
    bool added = false;
    while (!list.empty())
    {
        const size_t comma = list.find(", ");
        const std::string_view name = list.substr(0, comma);
        const auto& names = s_standIns.names;
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
        {
            s_standIns.names.emplace_back(name);
            added = true;
        }
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 2);
    }
    return added;
}

// The names not said yet, joined.
std::string Unsaid()
{
    std::string text;
    for (size_t i = s_standIns.reported; i < s_standIns.names.size(); ++i)
        text += (text.empty() ? "" : ", ") + s_standIns.names[i];
    s_standIns.reported = s_standIns.names.size();
    return text;
}

} // namespace

void ReportStandIn(const char* names, const char* format, ...)
{
    if (Host::GetOptions().verbose)
    {
        va_list args;
        va_start(args, format);
        OSVReport(format, args);
        va_end(args);
        return;
    }
    std::lock_guard<std::mutex> guard(s_standIns.lock);
    if (Note(names ? names : "") && s_standIns.summarised)
        OSReport("qx: not built yet, also: %s %s\n", Unsaid().c_str(), kVerboseHint);
}

void ReportStandInSummary()
{
    if (Host::GetOptions().verbose)
        return;
    std::lock_guard<std::mutex> guard(s_standIns.lock);
    if (s_standIns.summarised)
        return;
    s_standIns.summarised = true;
    if (s_standIns.names.size() > s_standIns.reported)
        OSReport("qx: not built yet: %s %s\n", Unsaid().c_str(), kVerboseHint);
}

void ResetStandInReport()
{
    std::lock_guard<std::mutex> guard(s_standIns.lock);
    s_standIns.names.clear();
    s_standIns.reported = 0;
    s_standIns.summarised = false;
}

} // namespace System
