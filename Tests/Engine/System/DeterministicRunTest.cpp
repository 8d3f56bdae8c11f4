// qx run as a user runs it, headless with --deterministic on the demo root, while
// other threads keep every core busy: the same arguments give a byte-identical
// state dump, and the first domain becomes active on the same frame.
#include "Tests/fixtures/ProgramRun.h"
#include "Tests/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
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

    bool Active(int frames) { return Dump(frames).find(R"("name":"level01","status":"ACTIVE")") != std::string::npos; }

    // The first frame after which level01 is active, searched between 1 and `last`.
    int FirstActiveFrame(int last)
    {
        if (!Active(last))
            return -1;
        int low = 0; // not active after `low` frames
        int high = last;
        while (high - low > 1)
        {
            const int middle = (low + high) / 2;
            (Active(middle) ? high : low) = middle;
        }
        return high;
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

    const int frame = FirstActiveFrame(300);
    ASSERT_GT(frame, 1) << "level01 never became active, or was active at once";
    EXPECT_FALSE(Active(frame - 1)) << "a second run was active a frame earlier than " << frame;
    EXPECT_TRUE(Active(frame)) << "a second run was not active on frame " << frame;
}

} // namespace
