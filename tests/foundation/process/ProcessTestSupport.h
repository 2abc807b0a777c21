// Shared helpers of the process tests: a scratch folder and a reader that drains a child.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "foundation/process/Process.h"

namespace ProcessTest {

inline Vx::Ref<Vx::Lang::String> str(const std::string& text) {
    return Vx::Lang::String::fromUtf8(text);
}

inline Vx::Ref<Vx::Lang::Array<Vx::Ref<Vx::Lang::String>>> argv(
    std::initializer_list<std::string> args) {
    auto array =
        Vx::Lang::Array<Vx::Ref<Vx::Lang::String>>::create(static_cast<int32_t>(args.size()));
    uint32_t i = 0;
    for (const std::string& arg : args) array->set(i++, str(arg));
    return array;
}

// A fresh folder under /tmp, removed with its contents at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/vx-process-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~ScratchFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Reads the child's output until `wanted` appears (or, with none, until the child is done).
inline std::string drain(Vx::Lang::RunningProcess& child, const std::string& wanted = "",
                         int timeoutMillis = 20000) {
    std::string output;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!wanted.empty() && output.find(wanted) != std::string::npos) break;
        // A child that is done may still have output waiting: that is read before the end.
        bool done = wanted.empty() && !child.isAlive();
        auto bytes = child.tryReadOutputBytes();
        if (bytes->length() > 0)
            output.append(reinterpret_cast<const char*>(bytes->data()), bytes->length());
        else if (done)
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return output;
}

}  // namespace ProcessTest
