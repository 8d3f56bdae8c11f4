// The game window's module: a window only for windowed runs, opened before the
// controllers start and pumped before they are sampled.
#include "Engine/System/Module.h"
#include "Engine/System/ModuleManager.h"
#include "Platform/OS/HostOptions.h"
#include "Platform/Window/Window.h"
#include "Tests/fixtures/RegisteredModule.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Takes the registered window module alone through a full life under the given options, and notes
// whether a window existed while it was started.
class GameWindowModuleTest : public ::testing::Test
{
protected:
    void Run(const Host::Options& options)
    {
        // Set ahead of Startup, where the module decides whether to open a window; the defaults
        // are put back at the end because the options are global.
        Host::SetOptions(options);
        System::Module* module = Fixtures::RegisteredModule("System::GameWindowModule");
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(System::ModuleManager::Create(&module, 1));
        System::ModuleManager::Startup();
        // Read between Startup and Shutdown, since the window is gone afterwards.
        opened = Platform::WindowGet() != nullptr;
        System::ModuleManager::Shutdown();
        System::ModuleManager::Destroy();
        Host::SetOptions(Host::Options());
    }
    bool opened = false;
};

TEST_F(GameWindowModuleTest, HeadlessRunsOpenNoWindow)
{
    Run(Host::Options());
    EXPECT_FALSE(opened);
}

TEST_F(GameWindowModuleTest, AWindowedRunOpensTheWindowUntilShutdown)
{
    // SDL's dummy driver creates windows without a display, so the test also runs on a machine
    // that has none; the 1 replaces a value already set.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    Host::Options options;
    options.headless = false;
    options.windowWidth = 400;
    options.windowHeight = 300;
    Run(options);
    EXPECT_TRUE(opened);
    EXPECT_EQ(Platform::WindowGet(), nullptr);
}

TEST(GameWindowModule, OpensBeforeAndIsPumpedBeforeTheControllers)
{
    System::Module* window = Fixtures::RegisteredModule("System::GameWindowModule");
    System::Module* pads = Fixtures::RegisteredModule("IO::ConsolePadDeviceModule");
    ASSERT_NE(window, nullptr);
    ASSERT_NE(pads, nullptr);
    // The controllers are handed over first, so the window can only come out ahead through its
    // declared relations.
    System::Module* modules[] = {pads, window};
    ASSERT_TRUE(System::ModuleManager::Create(modules, 2));
    for (System::Module::EventType e : {System::Module::EVENT_STARTUP, System::Module::EVENT_STEP_BEGIN})
    {
        // The stage is added to this product, so the bare product is the event's stage 0.
        const int binding = e * System::Module::STAGE_COUNT;
        ASSERT_EQ(System::ModuleManager::GetSubscriberCount(binding), 2);
        EXPECT_EQ(System::ModuleManager::GetSubscriber(binding, 0), window) << System::Module::EventName(e);
    }
    const int shutdown = System::Module::EVENT_SHUTDOWN * System::Module::STAGE_COUNT;
    // Last of the two: the window outlives the controllers that need it.
    EXPECT_EQ(System::ModuleManager::GetSubscriber(shutdown, 1), window);
    System::ModuleManager::Destroy();
}

} // namespace
