/*
 * Builds the body of the About dialog and closes that dialog on request. The constructor puts
 * together the whole view tree, with texts from the static helpers, but leaves the logo empty,
 * because a bitmap can be made only once there is a window. onAttach fills the logo in later. The
 * host calls setDialog after construction, which links the dialog and names its key button;
 * closeDialog uses that link once and clears it.
 */
#include "ide/settings/AboutView.h"

#include <cstdio>
#include <string>

#include "foundation/imaging/PngLoader.h"
#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/Runtime.h"
#include "ide/dialogs/ModalDialog.h"
#include "ide/program/Program.h"
#include "ide/settings/AppStyler.h"
#include "ide/settings/Pens.h"
#include "toolkit/controls/BitmapView.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/ScrollView.h"
#include "toolkit/controls/Separator.h"
#include "toolkit/controls/SeparatorOrientation.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/graphics/Bitmap.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/view/ViewContext.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::View;

namespace {

Ref<View> heading(const Ref<String>& text, uint8_t background) {
    auto label = Vx::make<Vx::Uix::Label>(text);
    label->textPen = Pens::resolvePen(AppPen::textBright);
    label->backgroundPen = background;
    label->growX = 1;
    return label;
}

// The caller passes the resolved background pen but a logical text colour, which is resolved here.
Ref<View> wrapped(const Ref<String>& text, uint8_t background, AppPen pen) {
    auto view = Vx::make<Vx::Uix::WrappedTextView>();
    view->setText(text);
    view->textPen = Pens::resolvePen(pen);
    view->backgroundPen = background;
    view->opaque = false;
    view->setPadding(0.0);
    view->growX = 1;
    return view;
}

Ref<View> rule() {
    auto line = Vx::make<Vx::Uix::Separator>(Vx::Uix::SeparatorOrientation::Horizontal);
    line->thickness = 1.0;
    line->pen = Pens::resolvePen(AppPen::border);
    line->setPadding(0.0, 4.0);
    line->growX = 1;
    return line;
}

}  // namespace

AboutView::AboutView() {
    VX_FRAME();
    uint8_t background = Pens::resolvePen(AppPen::sidebarBg);
    backgroundPen = background;
    drawBorder = false;
    growX = 1;
    growY = 1;
    setColors(rampStart, rampEnd);
    setRamp(Pens::resolveLogical(Pens::firstFreePen), rampBands);

    auto outer = Vx::make<Vx::Uix::VStack>(0.0);
    outer->growX = 1;
    outer->growY = 1;
    setChild(outer);

    auto content = Vx::make<Vx::Uix::VStack>(6.0);
    content->setPadding(16.0, 14.0);
    content->growX = 1;
    // Starts without a bitmap; onAttach sets one if the image loads. The preferred size is fixed
    // here and does not come from the image, which is scaled to fit with its proportions kept.
    logoView = Vx::make<Vx::Uix::BitmapView>(nullptr);
    logoView->preferredWidth = 380.0;
    logoView->preferredHeight = 140.0;
    logoView->scaleToFit = true;
    logoView->maintainAspectRatio = true;
    content->addChild(logoView);
    content->addChild(heading(VX_STR("Ostrel Dovra"), background));
    content->addChild(wrapped(versionLine(), background, AppPen::muted));
    content->addChild(rule());
    content->addChild(wrapped(VX_STR("Ostrel Dovra, its foundation library and its widget toolkit are written in "
                                     "C++ and compiled natively for each platform it runs on."),
                              background, AppPen::text));
    content->addChild(rule());
    content->addChild(wrapped(VX_STR("Ostrel Dovra was made with the help of the following software "
                                     "(each under its own license):"),
                              background, AppPen::text));
    for (auto& line : libraries()) content->addChild(wrapped(line, background, AppPen::muted));
    content->addChild(rule());

    auto scroll = Vx::make<Vx::Uix::ScrollView>();
    scroll->growX = 1;
    scroll->growY = 1;
    scroll->backgroundPen = background;
    // The colour ramp belongs to this view, behind the scroll area, so the area is set not to fill
    // its own background.
    scroll->fillBackground = false;
    scroll->transparent = true;
    scroll->thumbPen = Pens::resolvePen(AppPen::muted);
    scroll->trackPen = Pens::resolvePen(AppPen::statusBg);
    scroll->thumbActivePen = Pens::resolvePen(AppPen::accent);
    scroll->setChild(content);
    outer->addChild(scroll);

    // The button row goes into the outer stack and not into the scrolled content, so Close stays
    // in place while the text scrolls.
    auto row = Vx::make<Vx::Uix::HStack>(0.0);
    row->setPadding(16.0, 10.0);
    row->growX = 1;
    // An empty view that grows takes up the spare width and pushes the button to the right end of
    // the row.
    auto spring = Vx::make<View>();
    spring->growX = 1;
    row->addChild(spring);
    auto close = AppStyler().styleButton(Vx::make<Vx::Uix::Button>(VX_STR("Close"), [this](const Ref<View>&) {
        closeDialog();
        return true;
    }));
    // Has to follow styleButton, which sets a padding of its own and would overwrite this one.
    close->setPadding(14.0, 5.0);
    close->growX = 0;
    close->growY = 0;
    closeButton = close;
    row->addChild(close);
    outer->addChild(row);
}

void AboutView::setDialog(const Ref<ModalDialog>& hosting) {
    dialog = hosting.get();
    // The constructor has already made closeButton, so it can be handed over at any time after
    // construction. A null dialog just clears the link.
    if (dialog) dialog->setKeyButton(closeButton);
}

void AboutView::closeDialog() {
    VX_FRAME();
    // The local reference is taken before the link is cleared, so the dialog can still be closed.
    // With the link cleared first, a second call, even one made during the closing, finds null and
    // does nothing. No member is used after the close call, which may let go of this view.
    Ref<ModalDialog> hosting(dialog);
    dialog = nullptr;
    if (hosting) Program::closeModalWindow(hosting);
}

void AboutView::onAttach(const Ref<Vx::Uix::ViewContext>& context) {
    VX_FRAME();
    GradientView::onAttach(context);
    if (logoLoaded || !logoView) return;
    Vx::Uix::Window* window = getWindow();
    // Leaves logoLoaded false, so a later attach with a window tries again.
    if (!window) return;
    // Set before loading, so a missing or broken image is not looked for again at each attach.
    logoLoaded = true;
    Ref<Vx::Imaging::Image> image = loadLogo();
    if (!image) return;
    try {
        logoView->setBitmap(Vx::Uix::Bitmap::fromImage(image, window));
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // A failed conversion costs only the logo: the error is printed and the dialog stays
        // usable. The message is escaped before it goes into the log line.
        std::printf("[about] logo conversion failed: %s\n",
                    Vx::Lang::LogLine::escape(e.exception()->getMessage()->view()).c_str());
        std::fflush(stdout);
    }
}

AboutView::StringRef AboutView::versionLine() {
    VX_FRAME();
    StringRef version = Vx::Lang::Runtime::getPackageVersion(VX_STR("vx-ide"));
    // With no package version and the platform "linux-x64", the result is "Version (unknown)  --
    // Linux x86-64 build". Without a platform, the text ends after the version.
    std::string line = "Version " + (version ? version->toStdString() : std::string("(unknown)"));
    StringRef platform = Vx::Lang::Runtime::getPlatform();
    if (platform && !platform->isEmpty()) line += "  --  " + platformName(platform)->toStdString() + " build";
    return String::fromUtf8(line);
}

AboutView::StringRef AboutView::platformName(const StringRef& platform) {
    static const struct {
        const char* name;
        const char* shown;
    } names[] = {
        {"amigaos", "AmigaOS"},         {"amigaos-sim", "AmigaOS (simulated)"},
        {"morphos-ppc", "MorphOS"},     {"macos-arm", "macOS (Apple silicon)"},
        {"mac-sim", "macOS (headless)"}, {"linux-x64", "Linux x86-64"},
        {"linux-ppc32", "Linux PowerPC"}, {"linux-ppc64", "Linux PowerPC 64"},
        {"aros-arm64", "AROS ARM64"},   {"aros-x64", "AROS x86-64"},
    };
    if (!platform) return String::empty();
    // The whole name must match, so "amigaos-sim" does not end up as plain "AmigaOS". A name not
    // in the table is shown as it is.
    for (const auto& entry : names)
        if (platform->view() == entry.name) return String::fromUtf8(entry.shown);
    return platform;
}

Ref<AboutView::TextList> AboutView::libraries() {
    VX_FRAME();
    auto list = Vx::make<TextList>();
    list->add(VX_STR("AmiSSL -- TLS on AmigaOS, an OpenSSL port"));
    list->add(VX_STR("OpenSSL -- TLS on MorphOS, macOS, Linux and Windows"));
    list->add(VX_STR("libpng -- PNG decoding (png.library on MorphOS)"));
    list->add(VX_STR("zlib -- the compression libpng is built on (z.library on MorphOS)"));
    // The condition is tested at run time, and a null platform gets the SDL2 line too, as
    // isAmigaFamily returns false for it.
    if (!isAmigaFamily(Vx::Lang::Runtime::getPlatform()))
        list->add(VX_STR("SDL2 and SDL2_ttf -- window, input and font rendering on the desktop builds"));
    list->add(VX_STR("LhA -- unpacks the archives the extension installer downloads on AmigaOS"));
    list->add(VX_STR("An Amiga emulator -- where this is tested for AmigaOS"));
    list->add(VX_STR("A headless Amiga emulator -- how the automated AmigaOS runs happen"));
    list->add(VX_STR("AmigaOS, MorphOS and AROS -- the systems this was written for"));
    return list;
}

bool AboutView::isAmigaFamily(const StringRef& platform) {
    // Matching by prefix takes in variants such as "amigaos-sim" and "morphos-ppc".
    return platform && (platform->startsWith(VX_STR("amigaos")) || platform->startsWith(VX_STR("morphos")));
}

// Gives null both for a missing file and for one that fails to load, so onAttach has a single case
// to handle and leaves the logo view empty.
Ref<Vx::Imaging::Image> AboutView::loadLogo() {
    StringRef path = VX_STR("images/ostrel-dovra.png");
    try {
        if (!Vx::IO::File(path).exists()) return nullptr;
        return Vx::Imaging::Png::PngLoader::load(path);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return nullptr;
    }
}

}  // namespace RiDir
