// RiDir::ChatRow: one message of the chat transcript as the transcript lays it out: its kind,
// its text and the slot it takes (the gap above it plus its widgets' height, estimated until
// its widgets have been laid out once).
//
// RiDir::ChatRowPiece: a stretch of a row's text that one widget shows. A message of up to
// ChatTranscriptView::pieceBytes is one piece; a longer one is cut into pieces of about that
// size (at a line break where one lies near the cut, else at a space, else between two
// characters), so that only the pieces in sight are ever wrapped and measured, and a reply of
// megabytes costs a layout no more than a screenful of text does.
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
    // Every piece of the row has been measured.
    bool measured = false;
    double top = 0.0;
    // The row's pieces in the transcript's piece list: firstPiece up to firstPiece + pieceCount.
    int32_t firstPiece = 0;
    int32_t pieceCount = 0;
};

class ChatRowPiece : public Vx::Lang::Object {
    VX_OBJECT(ChatRowPiece, "RiDir.ChatRowPiece", Vx::Lang::Object)
public:
    ChatRowPiece(int32_t row, Vx::Ref<Vx::Lang::String> text, bool first, bool last, int32_t joinAfter)
        : row(row), text(std::move(text)), first(first), last(last), joinAfter(joinAfter) {}

    // The index of the row it belongs to.
    int32_t row;
    Vx::Ref<Vx::Lang::String> text;
    // The row's first piece has the row gap and the top padding above it, the last the bottom
    // padding below it; the pieces between continue the text without a seam.
    bool first;
    bool last;
    // What separated this piece from the next one in the row's text (a WrappedTextView join
    // kind); a line break for the last piece.
    int32_t joinAfter;
    // Height of the piece's slot (for the first piece, the row gap included), estimated or
    // measured, and its y in row coordinates.
    double height = 0.0;
    double estimateWidth = -1.0;
    bool measured = false;
    double top = 0.0;
};

}  // namespace RiDir
