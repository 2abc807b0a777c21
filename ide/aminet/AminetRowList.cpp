/*
 * Builds, fills and restyles the rows of a recycling list of Aminet files and passes clicks on to
 * the owning view. createRow makes a blank row once, bindRow then gives it a file, and the row's
 * stored index is how a later click finds that file. The pens are plain fields of the list, so a
 * change shows in existing rows only after restyleRows.
 */
#include "ide/aminet/AminetRowList.h"

#include <algorithm>
#include <string_view>

#include "foundation/lang/StringBuilder.h"
#include "ide/aminet/AminetView.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/VStack.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::Label;

namespace {

Ref<Label> aminetRowLabel(uint8_t pen, uint8_t background) {
    auto label = Vx::make<Label>(String::empty());
    label->textPen = pen;
    label->backgroundPen = background;
    label->setPadding(0.0);
    return label;
}

}  // namespace

AminetRowList::AminetRowList() : files(Vx::make<Vx::Collections::List<Ref<AminetFile>>>()) {}

Ref<Vx::Uix::View> AminetRowList::createRow() {
    VX_FRAME();
    auto row = Vx::make<AminetRow>();
    row->backgroundPen = rowBackgroundPen;
    row->drawBorder = false;
    row->setPadding(4.0, 3.0);
    row->growX = 1;
    row->growY = 0;
    auto column = Vx::make<Vx::Uix::VStack>(2.0);
    column->growX = 1;
    auto line = Vx::make<Vx::Uix::HStack>(8.0);
    line->growX = 1;
    // The callbacks hold a plain pointer, since a reference to the row kept inside its own label
    // would be a cycle that never frees it.
    AminetRow* self = row.get();
    row->nameLabel = aminetRowLabel(namePen, rowBackgroundPen);
    row->nameLabel->onClick = [this, self](const Ref<Vx::Uix::View>&) {
        onNameClicked(*self);
        return true;
    };
    line->addChild(row->nameLabel);
    row->pathLabel = aminetRowLabel(pathPen, rowBackgroundPen);
    row->pathLabel->growX = 1;
    line->addChild(row->pathLabel);
    column->addChild(line);
    row->descLabel = aminetRowLabel(descPen, rowBackgroundPen);
    row->descLabel->growX = 1;
    row->descLabel->onClick = [this, self](const Ref<Vx::Uix::View>&) {
        onDescClicked(*self);
        return true;
    };
    column->addChild(row->descLabel);
    row->setChild(column);
    // Sets the hover pens too, which aminetRowLabel leaves alone.
    stylePens(*row);
    return row;
}

void AminetRowList::bindRow(const Ref<Vx::Uix::View>& view, int32_t index) {
    VX_FRAME();
    auto* row = dynamic_cast<AminetRow*>(view.get());
    if (!row) VX_FAIL(VX_STR("Can't cast View to AminetRow"));
    // An index outside the page leaves the row's earlier texts and fileIndex as they were.
    if (index < 0 || index >= files->getSize()) return;
    const Ref<AminetFile>& file = files->get(index);
    row->fileIndex = index;
    row->nameLabel->setText(file->name);
    Ref<String> where = file->path ? file->path : String::empty();
    // Two blanks part folder and size, as in "util/misc  12K"; without a size the folder stands
    // alone.
    if (file->size && !file->size->isEmpty()) where = where + "  " + file->size;
    row->pathLabel->setText(where);
    row->descLabel->setText(oneLine(file->description, maxRowTextBytes));
}

void AminetRowList::restyleRows() {
    for (const Ref<Vx::Uix::View>& child : *getChildren())
        if (auto* row = dynamic_cast<AminetRow*>(child.get())) stylePens(*row);
    requestRepaintTree();
}

void AminetRowList::stylePens(AminetRow& row) {
    row.backgroundPen = rowBackgroundPen;
    // A hovered link shows in the hover pen as its background, the toolkit's hover form.
    if (row.nameLabel) {
        row.nameLabel->textPen = namePen;
        row.nameLabel->backgroundPen = rowBackgroundPen;
        row.nameLabel->hoverEnabled = true;
        row.nameLabel->hoverBackgroundPen = hoverPen;
    }
    if (row.pathLabel) {
        row.pathLabel->textPen = pathPen;
        row.pathLabel->backgroundPen = rowBackgroundPen;
    }
    if (row.descLabel) {
        row.descLabel->textPen = descPen;
        row.descLabel->backgroundPen = rowBackgroundPen;
        row.descLabel->hoverEnabled = true;
        row.descLabel->hoverBackgroundPen = hoverPen;
    }
}

// Blanks are only remembered in gap and written before the next character, which drops them at
// both ends. The dots come on top of maxBytes: "ab  cd" with a bound of 4 gives "ab c...", 7
// bytes.
Ref<String> AminetRowList::oneLine(const Ref<String>& text, size_t maxBytes) {
    if (!text) return String::empty();
    std::string_view bytes = text->view();
    std::string out;
    bool gap = false;
    for (size_t at = 0; at < bytes.size();) {
        char c = bytes[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            gap = true;
            at++;
            continue;
        }
        // One whole character: its lead byte tells its length.
        auto lead = static_cast<unsigned char>(c);
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A character cut off at the end of the text claims more bytes than remain; the limit
        // keeps the position inside the text.
        length = std::min(length, bytes.size() - at);
        size_t blank = gap && !out.empty() ? 1 : 0;
        // The pending blank counts too, so a blank is never written without the character after
        // it.
        if (out.size() + blank + length > maxBytes) {
            out += "...";
            break;
        }
        if (blank) out += ' ';
        gap = false;
        out.append(bytes.substr(at, length));
        at += length;
    }
    return String::fromUtf8(out);
}

void AminetRowList::onNameClicked(AminetRow& row) {
    // The index is checked again because files may have been replaced by a shorter page since the
    // row was bound. The view's destructor clears owner, after which a click does nothing.
    if (!owner || row.fileIndex < 0 || row.fileIndex >= files->getSize()) return;
    const Ref<AminetFile>& file = files->get(row.fileIndex);
    owner->downloadFile(file->path, file->name);
}

void AminetRowList::onDescClicked(AminetRow& row) {
    if (!owner || row.fileIndex < 0 || row.fileIndex >= files->getSize()) return;
    const Ref<AminetFile>& file = files->get(row.fileIndex);
    owner->showDetail(file->path, file->name);
}

}  // namespace RiDir
