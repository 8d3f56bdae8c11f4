// qx run as a user runs it, headless with --deterministic on the demo root, while
// other threads keep every core busy: the same arguments give a byte-identical
// state dump, and the first domain becomes active on the same frame.
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Threads that spin on every core until destroyed.
class BusyCores
{
public:
    BusyCores()
    {
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyCores()
    {
        stop_ = true;
        for (std::thread& thread : threads_)
            thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

class DeterministicRun : public ::testing::Test
{
protected:
    // The state dump of a deterministic run of `frames` frames on the demo root.
    std::string Dump(int frames)
    {
        const std::string file = (dir.path / "state.json").string();
        std::remove(file.c_str());
        const Fixtures::ProgramRun run = Fixtures::RunProgram({"-path=" + Fixtures::DemoRootPath(), "--headless",
                                                               "--deterministic", "--frames=" + std::to_string(frames),
                                                               "--dump-state=" + file});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        return text.str();
    }

    // The frame on which the first domain ("common") reached ACTIVE in that
    // dump, or -1.
    static int ActiveSince(const std::string& dump)
    {
        const std::string active = R"("name":"common","status":"ACTIVE",)";
        const size_t at = dump.find(active);
        const size_t since = at == std::string::npos ? at : dump.find(R"("since":)", at);
        return since == std::string::npos ? -1 : std::atoi(dump.c_str() + since + 8);
    }

    Fixtures::TempDir dir;
};

TEST_F(DeterministicRun, RunsOnABusyMachineGiveTheSameDumpAndTheSameActivationFrame)
{
    BusyCores busy;
    const std::string first = Dump(300);
    const std::string second = Dump(300);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second) << "the two dumps differ";

    // The dump names the frame on which the first domain became active. The last frame of
    // a run is its shut-down frame, which starts no activation: a run of that many
    // frames is not active yet, and a run of one frame more is, since that frame.
    const int frame = ActiveSince(first);
    ASSERT_GT(frame, 1) << "the first domain never became active, or was active at once:\n" << first;
    EXPECT_EQ(ActiveSince(Dump(frame)), -1) << "a run of " << frame << " frames was already active";
    EXPECT_EQ(ActiveSince(Dump(frame + 1)), frame) << "a run of " << frame + 1 << " frames was not active since " << frame;
}

} // namespace
