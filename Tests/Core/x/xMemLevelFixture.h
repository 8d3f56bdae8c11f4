// A test fixture that runs each test on a memory level of its own, popped at the
// end, and collects what the test reports.
#pragma once

#include "Core/x/xMemMgr.h"
#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <string>

class xMemLevelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (gxMemWatermark.numWatermarks == 0)
            xMemInit();
        levelsBefore = gxMemWatermark.numWatermarks;
        level = xMemPushBase();
        OSSetReportSink([](const char* text, void* self) { static_cast<xMemLevelTest*>(self)->report += text; }, this);
    }
    void TearDown() override
    {
        OSSetReportSink(nullptr, nullptr);
        if (gxMemWatermark.numWatermarks > level)
            xMemPopBase(level);
        EXPECT_EQ(gxMemWatermark.numWatermarks, levelsBefore);
    }

    int levelsBefore = 0;
    int level = 0;
    std::string report; // every OSReport line of the test
};
