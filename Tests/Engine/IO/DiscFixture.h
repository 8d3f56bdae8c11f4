// Tests of the file input run on a fake drive that they fill and steer; reports
// are collected so that a test can see what was shown.
#pragma once

#include "Engine/TRC/DiscError.h"
#include "Platform/Disc/FakeDrive.h"
#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace Fixtures {

class FakeDiscTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TRC::shutdown = false;
        TRC::doForcedDVDCheck = false;
        // A run of the whole engine earlier in this process leaves the console-
        // requirement module's error screen installed; these tests see the
        // wrapper's own reports.
        TRC::SetDiscErrorScreen(nullptr);
        Disc::SetDrive(&drive);
        OSSetReportSink(
            [](const char* text, void* self) {
                FakeDiscTest* test = static_cast<FakeDiscTest*>(self);
                std::lock_guard<std::mutex> lock(test->reportLock);
                test->reports += text;
            },
            this);
    }

    void TearDown() override
    {
        OSSetReportSink(nullptr, nullptr);
        Disc::SetDrive(nullptr);
        TRC::shutdown = false;
        TRC::doForcedDVDCheck = false;
    }

    std::string Reports()
    {
        std::lock_guard<std::mutex> lock(reportLock);
        return reports;
    }

    Disc::FakeDrive drive;
    std::mutex reportLock;
    std::string reports;
};

} // namespace Fixtures
