// RiDir::AboutView: the body of the About dialog: the logo, the product name, a version line
// naming the build's platform, how the IDE is made, and the software it uses, over a colour
// ramp, with a "Close" button that closes the hosting dialog.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/imaging/Image.h"
#include "foundation/lang/String.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/GradientView.h"

namespace Vx::Uix {
class BitmapView;
}  // namespace Vx::Uix

namespace RiDir {

class ModalDialog;

class AboutView : public Vx::Uix::GradientView {
    VX_OBJECT(AboutView, "RiDir.AboutView", Vx::Uix::GradientView)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using TextList = Vx::Collections::List<StringRef>;

    static constexpr uint32_t rampStart = 0x202022;
    static constexpr uint32_t rampEnd = 0x4A4A50;
    static constexpr int32_t rampBands = 12;

    AboutView();

    void setDialog(const Vx::Ref<ModalDialog>& dialog);
    void closeDialog();
    // The logo is looked for once, at the first attach to a window.
    void onAttach(const Vx::Ref<Vx::Uix::ViewContext>& context) override;

    static StringRef versionLine();
    static StringRef platformName(const StringRef& platform);
    static Vx::Ref<TextList> libraries();
    static bool isAmigaFamily(const StringRef& platform);
    static Vx::Ref<Vx::Imaging::Image> loadLogo();

    // Non-owning: the dialog holds this view, so it lives as long as the view is shown.
    ModalDialog* dialog = nullptr;
    // What Return presses in the dialog.
    Vx::Ref<Vx::Uix::Button> closeButton;
    Vx::Ref<Vx::Uix::BitmapView> logoView;
    bool logoLoaded = false;
};

}  // namespace RiDir
