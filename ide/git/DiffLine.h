// RiDir::DiffLine: one row of the side-by-side diff: the HEAD line on the left, the working
// line on the right, and what each cell is. Rows carry no line numbers; a view counts the rows
// whose kind on a side is not KIND_NONE. Rows never change once made.
//
// The line diff places the rows it makes, and their texts, in slabs (Json::JsonSlab) rather
// than taking each from malloc; a row made with make<DiffLine> has a record of its own.
#pragma once

#include <cstdint>
#include <new>

#include "foundation/json/JsonSlab.h"
#include "foundation/lang/String.h"

namespace RiDir {

class DiffLine : public Vx::Lang::Object {
    VX_OBJECT(DiffLine, "RiDir.DiffLine", Vx::Lang::Object)
public:
    // The kinds of a cell; one set serves both sides.
    static constexpr int32_t KIND_NONE = 0;     // no line on this side (its text is "")
    static constexpr int32_t KIND_SAME = 1;     // unchanged, on both sides of the row
    static constexpr int32_t KIND_REMOVED = 2;  // only in HEAD (left)
    static constexpr int32_t KIND_ADDED = 3;    // only in the working copy (right)

    DiffLine(Vx::Ref<Vx::Lang::String> leftText, Vx::Ref<Vx::Lang::String> rightText, int32_t leftKind,
             int32_t rightKind)
        : leftText(std::move(leftText)), rightText(std::move(rightText)), leftKind(leftKind),
          rightKind(rightKind) {}
    // A row placed `slabOffset` bytes into its slab.
    DiffLine(Vx::Ref<Vx::Lang::String> leftText, Vx::Ref<Vx::Lang::String> rightText, int32_t leftKind,
             int32_t rightKind, uint32_t slabOffset)
        : leftText(std::move(leftText)), rightText(std::move(rightText)), leftKind(leftKind),
          rightKind(rightKind), slabOffset_(slabOffset) {}

    static void* operator new(std::size_t bytes) { return ::operator new(bytes); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
    static void operator delete(DiffLine* p, std::destroying_delete_t) noexcept {
        Vx::Json::JsonSlab::destroy(p, p->slabOffset_);
    }

    const Vx::Ref<Vx::Lang::String> leftText;
    const Vx::Ref<Vx::Lang::String> rightText;
    const int32_t leftKind;
    const int32_t rightKind;

private:
    // The distance from the slab the row lives in; 0 for a record of its own.
    const uint32_t slabOffset_ = 0;
};

}  // namespace RiDir
