// Vx::Uix::TextSelRange: a selection span of text positions (line, column in UTF-16 units),
// start first. The editor keeps its own anchor and caret; the selection across several text
// views answers with this record.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"

namespace Vx::Uix {

class TextSelRange final : public Lang::Object {
    VX_OBJECT(TextSelRange, "Vx.Uix.TextSelRange", Lang::Object)
public:
    TextSelRange(int32_t startLine, int32_t startCol, int32_t endLine, int32_t endCol) noexcept
        : startLine(startLine), startCol(startCol), endLine(endLine), endCol(endCol) {}

    int32_t startLine;
    int32_t startCol;
    int32_t endLine;
    int32_t endCol;
};

}  // namespace Vx::Uix
