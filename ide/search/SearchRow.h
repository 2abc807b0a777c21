// RiDir::SearchRow: one pooled row view of the search results: a panel holding one label, and
// the index of the result row it shows (-1 until first bound).
#pragma once

#include <cstdint>

#include "toolkit/controls/Panel.h"
#include "toolkit/text/Label.h"

namespace RiDir {

class SearchRow : public Vx::Uix::Panel {
    VX_OBJECT(SearchRow, "RiDir.SearchRow", Vx::Uix::Panel)
public:
    SearchRow() = default;

    int32_t boundIndex = -1;
    Vx::Ref<Vx::Uix::Label> label;
};

}  // namespace RiDir
