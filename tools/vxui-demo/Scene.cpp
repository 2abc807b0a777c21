/*
 * Keeps scenes in one list, appended to by registrations and searched by name from the front, so
 * the first of two equal names wins.
 */
#include "tools/vxui-demo/Scene.h"

#include <cstring>

namespace VxUiDemo {

namespace {

std::vector<Scene>& registry() {
    static std::vector<Scene> all;
    return all;
}

}  // namespace

const std::vector<Scene>& scenes() { return registry(); }

const Scene* findScene(const char* name) {
    for (const Scene& scene : registry())
        if (std::strcmp(scene.name, name) == 0) return &scene;
    return nullptr;
}

SceneRegistration::SceneRegistration(const char* name, SceneBody body) {
    registry().push_back(Scene{name, body});
}

}  // namespace VxUiDemo
