// vxui-demo scenes: each area registers named scenes in a file of its own
// (tools/vxui-demo/Scenes<Area>.cpp) with
//
//     VXUI_SCENE("name") {
//         auto root = Vx::make<Vx::Uix::ViewGroup>();
//         ...
//         window->setRootView(root);
//     }
//
// The body receives `window` (open, with the demo's screen and palette, dirty tracking on
// once the body returns; the demo lays out and repaints after the body) and `args`, the
// command-line words after the scene's name. A scene prints "[demo] " lines on standard
// output for the callbacks it receives.
#pragma once

#include <vector>

#include "foundation/lang/Ref.h"
#include "foundation/lang/String.h"
#include "toolkit/window/Window.h"

namespace VxUiDemo {

using SceneArgs = std::vector<Vx::Ref<Vx::Lang::String>>;
using SceneBody = void (*)(const Vx::Ref<Vx::Uix::Window>& window, const SceneArgs& args);

struct Scene {
    const char* name;
    SceneBody body;
};

// The registered scenes, in registration order (within a file, the order of the file).
const std::vector<Scene>& scenes();
// The scene of that name, or null.
const Scene* findScene(const char* name);

struct SceneRegistration {
    SceneRegistration(const char* name, SceneBody body);
};

}  // namespace VxUiDemo

#define VXUI_SCENE_JOIN2(A, B) A##B
#define VXUI_SCENE_JOIN(A, B) VXUI_SCENE_JOIN2(A, B)
#define VXUI_SCENE_WITH_ID(NAME, ID)                                                          \
    static void VXUI_SCENE_JOIN(vxuiScene_, ID)(                                              \
        [[maybe_unused]] const ::Vx::Ref<::Vx::Uix::Window>& window,                          \
        [[maybe_unused]] const ::VxUiDemo::SceneArgs& args);                                  \
    static const ::VxUiDemo::SceneRegistration VXUI_SCENE_JOIN(vxuiSceneRegistration_, ID)(   \
        NAME, VXUI_SCENE_JOIN(vxuiScene_, ID));                                               \
    static void VXUI_SCENE_JOIN(vxuiScene_, ID)(                                              \
        [[maybe_unused]] const ::Vx::Ref<::Vx::Uix::Window>& window,                          \
        [[maybe_unused]] const ::VxUiDemo::SceneArgs& args)
#define VXUI_SCENE(NAME) VXUI_SCENE_WITH_ID(NAME, __COUNTER__)
