// RiDir::AminetRowList: the recycling list that shows one page of Aminet files, each as an
// AminetRow of three texts: the name (a click downloads the file), the Aminet folder with the
// size, and the description on one line (a click opens the detail page). Only the visible rows
// exist; they are bound again while the list scrolls. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/collections/List.h"
#include "ide/aminet/AminetFile.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/RecyclingListView.h"
#include "toolkit/text/Label.h"

namespace RiDir {

class AminetView;

class AminetRow : public Vx::Uix::Panel {
    VX_OBJECT(AminetRow, "RiDir.AminetRow", Vx::Uix::Panel)
public:
    AminetRow() = default;
    // The file last bound into the row; -1 before the first bind.
    int32_t fileIndex = -1;
    Vx::Ref<Vx::Uix::Label> nameLabel;
    Vx::Ref<Vx::Uix::Label> pathLabel;
    Vx::Ref<Vx::Uix::Label> descLabel;
};

class AminetRowList : public Vx::Uix::RecyclingListView {
    VX_OBJECT(AminetRowList, "RiDir.AminetRowList", Vx::Uix::RecyclingListView)
public:
    AminetRowList();

    Vx::Ref<Vx::Uix::View> createRow() override;
    void bindRow(const Vx::Ref<Vx::Uix::View>& row, int32_t index) override;

    // Applies the pens to every pooled row and repaints.
    void restyleRows();
    void stylePens(AminetRow& row);
    // Every run of blanks, tabs, line feeds and carriage returns as one blank, trimmed. With a
    // bound, the line stops at its first maxBytes bytes (at a character's end) and "..." stands
    // for the rest; the text past that point is not read.
    static Vx::Ref<Vx::Lang::String> oneLine(const Vx::Ref<Vx::Lang::String>& text, size_t maxBytes = SIZE_MAX);
    // A row shows its description on one visual line: no row is wide enough for more than this,
    // and a longer text (archives come with megabytes of it) would cost every bind and paint.
    static constexpr size_t maxRowTextBytes = 1024;
    void onNameClicked(AminetRow& row);
    void onDescClicked(AminetRow& row);

    Vx::Ref<Vx::Collections::List<Vx::Ref<AminetFile>>> files;
    // Not owned: the view owns the list.
    AminetView* owner = nullptr;
    uint8_t descPen = 1;
    uint8_t pathPen = 1;
    uint8_t namePen = 1;
    uint8_t rowBackgroundPen = 0;
    uint8_t hoverPen = 0;
};

}  // namespace RiDir
