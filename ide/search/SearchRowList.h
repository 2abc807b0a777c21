// RiDir::SearchRowList: the result list of the workspace search. It holds no results of its
// own: it shows the rows of its SearchApp's parallel row lists, binding only the rows in view
// to a small pool of SearchRow views. File and hit rows light up under the mouse and open
// their file (a hit at the match) when clicked; plain rows (hint, summary) do neither.
#pragma once

#include <cstdint>

#include "toolkit/controls/RecyclingListView.h"
#include "toolkit/graphics/Font.h"

namespace RiDir {

class SearchApp;
class SearchRow;

class SearchRowList : public Vx::Uix::RecyclingListView {
    VX_OBJECT(SearchRowList, "RiDir.SearchRowList", Vx::Uix::RecyclingListView)
public:
    SearchRowList() = default;

    Vx::Ref<Vx::Uix::View> createRow() override;
    void bindRow(const Vx::Ref<Vx::Uix::View>& row, int32_t index) override;
    void activate(SearchRow& row);

    // The app that owns this list; a non-owning back link.
    SearchApp* searchApp = nullptr;
    uint8_t hitPen = 1;
    uint8_t filePen = 1;
    uint8_t plainPen = 1;
    uint8_t hoverPen = 0;
    Vx::Ref<Vx::Uix::Font> rowFont;
};

}  // namespace RiDir
