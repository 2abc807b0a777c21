// Vx::Js::JsShapeTable: the shape transitions of the inline objects of one runtime.
//
// Objects that received the same keys in the same order from a fresh state share a shape id;
// ids count up from 1 in order of first use. One table per runtime, so runtimes running on
// different threads never touch a shared table.
//
// Objects are mostly given their keys by the same few strings (a literal's names, the keys a
// JSON document repeats), so a small cache of recent transitions keyed by the shape and the
// key string's identity answers most of them without building the table's text key. A cache
// entry holds its string, so the identity it was stored under cannot pass to another string.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "foundation/lang/String.h"

namespace Vx::Js {

class JsShapeTable {
public:
    // The shape reached from `shape` by adding `name` (0 is the shape of a fresh object, -1 that
    // of an object that lost a key).
    int32_t transition(int32_t shape, const Ref<Lang::String>& name) {
        Recent& recent = recent_[slotOf(shape, name.get())];
        if (recent.name.get() == name.get() && recent.shape == shape && recent.name) return recent.next;
        return transitionSlow(shape, name, recent);
    }
    int32_t size() const noexcept { return static_cast<int32_t>(transitions_.size()); }

private:
    struct Recent {
        Ref<Lang::String> name;
        int32_t shape = 0;
        int32_t next = 0;
    };
    static constexpr size_t recentCount = 256;
    static size_t slotOf(int32_t shape, const Lang::String* name) noexcept {
        uint64_t mixed = (reinterpret_cast<uintptr_t>(name) >> 4) ^
                         (static_cast<uint64_t>(static_cast<uint32_t>(shape)) * 0x9E3779B97F4A7C15ull);
        return static_cast<size_t>((mixed ^ (mixed >> 29)) & (recentCount - 1));
    }
    int32_t transitionSlow(int32_t shape, const Ref<Lang::String>& name, Recent& recent);

    std::unordered_map<std::string, int32_t> transitions_;
    int32_t nextShapeId_ = 1;
    Recent recent_[recentCount];
};

}  // namespace Vx::Js
