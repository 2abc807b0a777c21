// RiDir::FolderCard: one recent workspace on the Welcome tab, a framed box with the folder's
// name over its full path.
//
// A press of the primary button opens the folder at once (no release is awaited). The card
// follows the pointer itself: besides its own enter and exit it listens to every mouse move of
// the window while attached, because the pointer can leave it through the edge of the scroll
// view that holds it without the card seeing an exit.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/view/MouseEventListener.h"
#include "toolkit/view/View.h"

namespace RiDir {

class FolderCard : public Vx::Uix::View {
    VX_OBJECT(FolderCard, "RiDir.FolderCard", Vx::Uix::View)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using OpenAction = Vx::Lang::Function<bool(const StringRef&)>;

    static constexpr double paddingX = 10.0;
    static constexpr double paddingY = 6.0;
    static constexpr double lineGap = 2.0;

    FolderCard(const StringRef& name, const StringRef& path);

    // The path font falls back to the window's default font, the name font to the path font.
    Vx::Ref<Vx::Uix::Font> getNameFont() const;
    Vx::Ref<Vx::Uix::Font> getPathFont() const;
    // The line's font size, 10 without a font.
    double nameHeight() const;
    double pathHeight() const;

    double minWidth() override;
    double minHeight() override;
    void onAttach(const Vx::Ref<Vx::Uix::ViewContext>& context) override;
    void onDetach() override;
    void paint(Vx::Uix::Graphics& g) override;
    void onMouseEnter() override;
    void onMouseExit() override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;

    StringRef name;
    StringRef path;
    Vx::Ref<Vx::Uix::Font> pathFont;
    Vx::Ref<Vx::Uix::Font> nameFont;
    uint8_t backgroundPen = 0;
    uint8_t hoverPen = 0;
    uint8_t namePen = 1;
    uint8_t pathPen = 1;
    uint8_t borderPen = 1;
    OpenAction onClick;
    bool hovered = false;
    Vx::Ref<Vx::Uix::MouseEventListener> windowMouseListener;

private:
    void setHovered(bool now);
    void onWindowMouseEvent(const Vx::Ref<Vx::Uix::MouseEvent>& event);
};

}  // namespace RiDir
