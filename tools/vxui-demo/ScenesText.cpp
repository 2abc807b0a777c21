// The text widgets' scenes:
// - "labels": labels with a leading bitmap and text, a badge, truncation (with emoji) and
//   hover buttons; clicks on the buttons, the leading parts and the labels print "[demo] ".
// - "textfield": a plain field, a masked one, one of at most 8 characters and a read-only
//   one; Return or Tab submits (and is consumed) ("[demo] submit NAME: TEXT"), Escape prints "[demo] escape".
// - "wrappedtext": a wrapped text view of several paragraphs (with emoji) that can be
//   selected with the mouse, copied with Ctrl+C and selected whole with Ctrl+A; a click
//   without a drag prints "[demo] click text".
#include <cstdio>
#include <string>

#include "foundation/imaging/Image.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/ViewGroup.h"
#include "toolkit/window/Window.h"
#include "tools/vxui-demo/Scene.h"

namespace {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using namespace Vx::Uix;

Ref<String> str(const std::string& utf8) { return String::fromUtf8(utf8); }

// Children stacked top to bottom at their natural height, 20 pixels in, 8 apart, each as
// wide as `columnWidth`.
class Column : public ViewGroup {
    VX_OBJECT(Column, "VxUiDemo.Column", ViewGroup)
public:
    explicit Column(double columnWidth) : columnWidth_(columnWidth) {}
    void layoutChildren() override {
        double top = 20;
        for (int32_t i = 0; i < getChildren()->getSize(); i++) {
            const Ref<View>& child = getChildren()->get(i);
            // Width first: a wrapped text knows its height only once wrapped at it.
            child->layout(20, top, columnWidth_, child->height);
            double h = child->minHeight();
            child->layout(20, top, columnWidth_, h);
            top += h + 8;
        }
    }
    void paint(Graphics& g) override {
        g.setForegroundPen(8);
        g.fillRect(0, 0, width - 1, height - 1);
    }

private:
    double columnWidth_;
};

void useDemoFont(const Ref<Window>& window) {
    window->font = Font::loadFont(str("DejaVu Sans"), 14);
}

// A square of one colour, as an icon.
Ref<Bitmap> swatch(uint32_t color, uint16_t size) {
    auto image = Vx::Imaging::Image::createARGB(size, size);
    for (uint32_t i = 0; i < image->pixelColors->length(); i++) (*image->pixelColors)[i] = color;
    return Bitmap::fromImage(image, nullptr);
}

Ref<Label> demoLabel(const std::string& text, const char* name) {
    auto label = make<Label>(str(text));
    label->setPadding(4, 2);
    label->backgroundPen = 2;
    label->onClick = [name](const Ref<View>&) {
        std::printf("[demo] click %s\n", name);
        return true;
    };
    return label;
}

VXUI_SCENE("labels") {
    useDemoFont(window);
    auto column = make<Column>(360.0);

    column->addChild(demoLabel("A plain label", "plain"));

    auto truncated = demoLabel("A long caption with emoji \xF0\x9F\x98\x80\xF0\x9F\x98\x81 that is cut to fit the room the label has", "truncated");
    truncated->truncate = true;
    column->addChild(truncated);

    auto leading = demoLabel("with leading parts", "leading");
    leading->leadingBitmap = swatch(0xFF3060C0u, 14);
    leading->leadingText = str("Icon:");
    leading->leadingTextPen = 3;
    leading->onLeadingBitmapClick = [](const Ref<Label>&) {
        std::printf("[demo] click leading bitmap\n");
        return true;
    };
    leading->onLeadingTextClick = [](const Ref<Label>&) {
        std::printf("[demo] click leading text\n");
        return true;
    };
    column->addChild(leading);

    auto row = demoLabel("src/main.c (hover me)", "row");
    row->hoverEnabled = true;
    row->hoverBackgroundPen = 15;
    row->badgeText = str("M");
    row->badgePen = 4;
    row->trailingText = str("+");
    row->primaryButtonPen = 6;
    row->secondaryTrailingText = str("-");
    row->secondaryButtonPen = 9;
    row->onPrimaryButtonClick = [](const Ref<Label>&) {
        std::printf("[demo] click primary button\n");
        return true;
    };
    row->onSecondaryButtonClick = [](const Ref<Label>&) {
        std::printf("[demo] click secondary button\n");
        return true;
    };
    column->addChild(row);

    auto icon = demoLabel("", "icon");
    icon->leadingBitmap = swatch(0xFF30A040u, 16);
    icon->hoverEnabled = true;
    icon->hoverLeadingBitmap = swatch(0xFFC03030u, 16);
    column->addChild(icon);

    window->setRootView(column);
}

Ref<TextField> demoField(const char* name) {
    auto field = make<TextField>();
    field->backgroundPen = 2;
    field->focusedBackgroundPen = 2;
    field->placeholderPen = 7;
    field->onSubmit = [name](const Ref<String>& text) {
        std::printf("[demo] submit %s: %s\n", name, text->cString());
        return true;
    };
    field->onEscape = [name] {
        std::printf("[demo] escape %s\n", name);
        return true;
    };
    return field;
}

VXUI_SCENE("textfield") {
    useDemoFont(window);
    auto column = make<Column>(300.0);
    auto plain = demoField("plain");
    plain->setPlaceholder(str("Type here"));
    column->addChild(plain);
    auto masked = demoField("password");
    masked->masked = true;
    masked->setText(str("secret"));
    column->addChild(masked);
    auto shortField = demoField("short");
    shortField->maxLength = 8;
    shortField->setPlaceholder(str("At most 8 characters"));
    column->addChild(shortField);
    auto readOnly = demoField("readonly");
    readOnly->readOnly = true;
    readOnly->setText(str("Read only \xF0\x9F\x98\x80"));
    column->addChild(readOnly);
    window->setRootView(column);
}

VXUI_SCENE("wrappedtext") {
    useDemoFont(window);
    auto column = make<Column>(420.0);
    auto view = make<WrappedTextView>();
    view->backgroundPen = 2;
    view->selectionBackgroundPen = 15;
    view->lineSpacing = 2;
    view->setPadding(6, 4);
    view->setText(str(
        "Wrapped text follows the width of its view, breaking lines at spaces.\n"
        "\n"
        "A word wider than the view is split: Supercalifragilisticexpialidocious-pneumonoultramicroscopic.\n"
        "Emoji \xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82 stay whole when wrapped, selected "
        "or copied."));
    view->onClick = [](const Ref<View>&) {
        std::printf("[demo] click text\n");
        return true;
    };
    column->addChild(view);
    window->setRootView(column);
}

}  // namespace
