// Vx::Script::ScriptKind: the run-time kinds of script values.
#pragma once

#include <cstdint>

namespace Vx::Script {

// Integer tags that a ScriptValue carries to say which payload it holds. Its accessors compare
// against them before answering, and a default-constructed value has the tag VOID.
class ScriptKind {
public:
    static constexpr int32_t VOID = 0;
    static constexpr int32_t NULL_ = 1;
    static constexpr int32_t BOOL = 2;
    static constexpr int32_t INT = 3;
    static constexpr int32_t LONG = 4;
    static constexpr int32_t DOUBLE = 5;
    static constexpr int32_t STRING = 6;
    static constexpr int32_t INSTANCE = 7;
    static constexpr int32_t LIST = 8;
    static constexpr int32_t MAP = 9;
    static constexpr int32_t WRAPPED = 10;
};

}  // namespace Vx::Script
