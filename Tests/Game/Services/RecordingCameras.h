// Camera services for tests: every call the viewports make of their camera
// managers, as "op viewport".
#pragma once

#include "Game/Frame/zViewport.h"
#include "Game/Services/zCam.h"

#include <string>
#include <vector>

namespace Fixtures {

// Installed while it lives.
class RecordingCameras : public zCamServices
{
public:
    // Installs the object under construction, so a test only has to declare one. With two alive at
    // once the later would replace the earlier, and destroying either would leave null installed.
    RecordingCameras() { zCamSetServices(this); }
    ~RecordingCameras() override { zCamSetServices(nullptr); }

    void SceneEnter(zCam& cam, zScene&) override { Note("enter", cam); }
    void SceneExit(zCam& cam) override { Note("exit", cam); }
    void SceneSetup(zCam& cam) override { Note("setup", cam); }
    void Reset(zCam& cam, bool start) override { Note(start ? "reset-start" : "reset", cam); }
    void Update(zCam& cam, float) override { Note("update", cam); }
    void AddPlayerTarget(zCam& cam, int player) override { Note("add" + std::to_string(player), cam); }
    void RemovePlayerTarget(zCam& cam, int player) override { Note("remove" + std::to_string(player), cam); }
    void SetStartOrientation(zCam& cam, uint64_t id) override { Note("orientation" + std::to_string(id), cam); }
    void AttachConsoleCamera(zCam& cam) override { Note("attach", cam); }
    // No camera is passed, so the entry carries no viewport number and goes straight into the log.
    void StopAllPools() override { calls.push_back("stop-pools"); }
    void SetDepthOfField(zCam& cam, const zCamDepthOfField& dof) override
    {
        Note("dof" + std::to_string(dof.enabled) + " " + std::to_string(dof.blur), cam);
    }
    void SetPrimaryFlags(zCam& cam, int flags, bool on) override
    {
        Note("flags" + std::to_string(flags) + (on ? "+" : "-"), cam);
    }

    // Viewports other than 0 have no stored camera and get null, even after a TransitionTo on
    // them.
    xCam* GetActiveCamera(int viewport) override { return viewport == 0 ? active : nullptr; }
    void TransitionTo(int viewport, xCam* camera) override
    {
        // The transition is logged for whichever viewport is named, but only one on viewport 0
        // changes what GetActiveCamera returns afterwards.
        calls.push_back("transition " + std::to_string(viewport));
        if (viewport == 0)
            active = camera;
    }

    std::vector<std::string> calls;
    xCam* active = nullptr; // viewport 0's game camera

private:
    // Finds the viewport by comparing addresses, so an update of viewport 1's camera becomes
    // "update 1". A camera that is no viewport's own, such as a copy, leaves no entry.
    void Note(const std::string& op, const zCam& cam)
    {
        for (int i = 0; i < zViewportNS::kViewportCount; ++i)
        {
            if (&cam == &zViewportGetCamera(i))
                calls.push_back(op + " " + std::to_string(i));
        }
    }
};

} // namespace Fixtures
