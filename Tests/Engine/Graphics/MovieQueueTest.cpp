// The movie queue: a movie queued after others were played never takes a waiting
// movie's data; a full queue refuses; skippable after the first viewing; the
// start countdown.
#include "Engine/Graphics/MovieQueue.h"
#include "Tests/fixtures/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Ignores its argument and reports the end at once, because these tests look at queue entries and
// not at playback.
Graphics::movieEndCode QueuedMovieEnds(Graphics::MovieData*)
{
    return Graphics::eMovieEnd;
}

// Fixes every other argument, so a test varies only the name and whether the movie can be skipped.
void QueueNamed(const char* name, Graphics::movieSkippable skippable = Graphics::eNotSkippable)
{
    Graphics::RenderMovie(QueuedMovieEnds, name, 0, true, skippable, nullptr, nullptr, 0, nullptr, nullptr);
}

class MovieQueue : public ::testing::Test
{
protected:
    // The queue and the record of first viewings outlive a test object. Without both calls a later
    // test could find waiting movies, or a number already counted as seen.
    void TearDown() override
    {
        Graphics::ClearMovieQueue();
        Graphics::ResetFirstTimeMovieStatus();
    }

    static std::string Names()
    {
        std::string out;
        // Index 0 is the front of the queue, and the null returned past the last waiting movie
        // ends the loop. The name is read for at most 12 characters, so a missing terminator can't
        // run the read on.
        for (int i = 0; Graphics::MovieData* movie = Graphics::GetMovie(i); ++i)
            out += (out.empty() ? "" : " ") + std::string(movie->movie, strnlen(movie->movie, 12));
        return out;
    }
};

TEST_F(MovieQueue, AMovieQueuedAfterOthersPlayedKeepsTheWaitingOnesIntact)
{
    QueueNamed("a100");
    QueueNamed("b200");
    // One movie is left waiting, so a slot chosen by that count alone would be b200's, and c300
    // would overwrite it.
    Graphics::PopMovie();
    QueueNamed("c300");
    EXPECT_EQ(Names(), "b200 c300");
    // Around the end of the eight slots too.
    for (const char* name : {"d", "e", "f", "g", "h", "i"})
        QueueNamed(name);
    // Eight are waiting here, b200 to i. Four pops leave f g h i, and the next four names fill the
    // queue again, thirteen queued in all.
    for (int i = 0; i < 4; ++i)
        Graphics::PopMovie();
    for (const char* name : {"j", "k", "l", "m"})
        QueueNamed(name);
    EXPECT_EQ(Names(), "f g h i j k l m");
}

TEST_F(MovieQueue, PoppingAnEmptyQueueChangesNothing)
{
    EXPECT_EQ(Graphics::PopMovie(), nullptr);
    EXPECT_FALSE(Graphics::HasMovie());
    EXPECT_FALSE(Graphics::IsMovieFullScreen());
    QueueNamed("a100");
    QueueNamed("b200");
    // The popped entry's name must still be readable after it has left the queue.
    EXPECT_STREQ(Graphics::PopMovie()->movie, "a100");
    EXPECT_STREQ(Graphics::PopMovie()->movie, "b200");
    EXPECT_EQ(Graphics::PopMovie(), nullptr);
    QueueNamed("c300");
    EXPECT_EQ(Names(), "c300") << "the queue goes on where it was";
}

TEST_F(MovieQueue, AFullQueueRefusesWithAReport)
{
    // The temporary string dies after each call, yet Names() reads the names later, so the queue
    // has to keep its own copy.
    for (int i = 0; i < Graphics::kMovieQueueSize; ++i)
        QueueNamed(("m" + std::to_string(i)).c_str());
    Fixtures::ReportCapture report;
    QueueNamed("late");
    EXPECT_NE(report.text.find("\"late\""), std::string::npos) << report.text;
    EXPECT_EQ(Names(), "m0 m1 m2 m3 m4 m5 m6 m7");
}

TEST_F(MovieQueue, SkippableAfterTheFirstViewingAndTheStartCountdown)
{
    // Order matters: the rows share one record of viewings, so the second V123 is skippable only
    // because the first came before it.
    const struct
    {
        const char* name;
        Graphics::movieSkippable skippable;
        bool expected;
    } cases[] = {
        {"V123", Graphics::eSkippableAfterFirstViewing, false}, // "123" at characters 2-4: the first time
        {"V123", Graphics::eSkippableAfterFirstViewing, true},  // and later
        {"x042", Graphics::eSkippableAfterFirstViewing, false}, // first viewing of 42
        {"y042", Graphics::eSkippableAfterFirstViewing, true},  // 42 again, another first letter
        {"x043", Graphics::eSkippableAfterFirstViewing, false},
        {"x4a2", Graphics::eSkippableAfterFirstViewing, false}, // no number: never
        {"x4a2", Graphics::eSkippableAfterFirstViewing, false},
        {"n001", Graphics::eNotSkippable, false},
        {"s001", Graphics::eAlwaysSkippable, true},
    };
    for (const auto& c : cases)
    {
        QueueNamed(c.name, c.skippable);
        Graphics::MovieData* movie = Graphics::GetMovie(0);
        EXPECT_EQ(movie->skippable, c.expected) << c.name;
        EXPECT_EQ(Graphics::GetMovieStartCountdown(movie), 1) << c.name;
        Graphics::DoMovieStartCountdown(movie);
        // The countdown starts at 1, so the second call is the one that would take it to -1.
        Graphics::DoMovieStartCountdown(movie);
        EXPECT_EQ(Graphics::GetMovieStartCountdown(movie), 0) << "never below 0";
        Graphics::PopMovie();
    }
    // Both names below were already viewed in the table, so only the reset can make them
    // unskippable again.
    Graphics::ResetFirstTimeMovieStatus();
    for (const char* name : {"x042", "V123"})
    {
        QueueNamed(name, Graphics::eSkippableAfterFirstViewing);
        EXPECT_FALSE(Graphics::GetMovie()->skippable) << name << ": a first viewing again after the reset";
        Graphics::PopMovie();
    }
}

} // namespace
