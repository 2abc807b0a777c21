// RiDir::ChatRow: one message of the chat transcript as the transcript lays it out: its kind,
// its text and the slot it takes (the gap above it plus its widget's height, estimated until
// its widget has been laid out once).
#pragma once

#include <cstdint>

#include "foundation/lang/String.h"

namespace RiDir {

class ChatRow : public Vx::Lang::Object {
    VX_OBJECT(ChatRow, "RiDir.ChatRow", Vx::Lang::Object)
public:
    static constexpr int32_t USER = 0;
    static constexpr int32_t ASSISTANT = 1;
    // Any other kind is shown like a system row.
    static constexpr int32_t SYSTEM = 2;

    ChatRow(int32_t kind, Vx::Ref<Vx::Lang::String> text) : kind(kind), text(std::move(text)) {}
    bool isUser() const noexcept { return kind == USER; }

    int32_t kind;
    Vx::Ref<Vx::Lang::String> text;
    double height = 0.0;
    // The width `height` was estimated at; -1 when no usable width was known.
    double estimateWidth = -1.0;
    bool measured = false;
    double top = 0.0;
};

}  // namespace RiDir
