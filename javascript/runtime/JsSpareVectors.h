// Vx::Js::JsSpareVectors<T>: a thread's spare vector storage, which short-lived lists of the
// engine (call arguments, scope bindings) take and give back instead of allocating anew.
//
// An engine can go after its thread's own objects: one kept by an object that lives to the end
// of the thread or of the process (a form the IDE still shows when it quits). From then on the
// pool is gone and there is none to give back to.
#pragma once

#include <vector>

namespace Vx::Js {

template <typename T>
class JsSpareVectors {
public:
    // The thread's pool; null once the thread has destroyed it.
    static std::vector<std::vector<T>>* pool() {
        if (gone()) return nullptr;
        thread_local Holder holder;
        return &holder.lists;
    }

private:
    struct Holder {
        std::vector<std::vector<T>> lists;
        ~Holder() { gone() = true; }
    };
    // Trivially destructible, so it can still be read after the pool's destruction.
    static bool& gone() {
        thread_local bool flag = false;
        return flag;
    }
};

}  // namespace Vx::Js
