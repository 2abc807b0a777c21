// Vx::Uix::TextField: the single-line text input of the toolkit.
//
// The field keeps one String, a caret, a selection (anchor `selectionStart`, moving end
// `selectionEnd`) and a horizontal scroll offset. It edits with the toolkit's key codes,
// places the caret and selects with the mouse, copies and pastes through the window's
// clipboard and reports Tab, Return and Escape to callbacks of its owner; it has no change
// notification (owners read getText when they need it). While attached it watches every mouse
// press of the window, so that a press anywhere outside takes its focus away.
//
// Positions count UTF-16 units. Text outside the Basic Multilingual Plane can enter through
// paste or setText; the caret, the selection ends, hit positions and the maxLength cut are
// kept on character boundaries (a surrogate pair is stepped over and deleted whole), so that
// measuring a prefix never cuts a pair. A masked field shows one "*" per unit, so its display
// positions are the text's positions.
#pragma once

#include <cstdint>

#include "foundation/lang/Function.h"
#include "foundation/lang/String.h"
#include "toolkit/graphics/BorderPens.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/view/MouseEventListener.h"
#include "toolkit/view/View.h"

namespace Vx::Uix {

class Graphics;

class TextField : public View {
    VX_OBJECT(TextField, "Vx.Uix.TextField", View)
public:
    using SubmitHandler = Lang::Function<bool(const Ref<Lang::String>&)>;
    using EscapeHandler = Lang::Function<bool()>;

    // Caret keys extend the selection while Shift is held (true) or only in selectMode (false).
    static bool shiftSelects;
    // Period of the pulsing caret, in milliseconds.
    static int64_t spinnerPeriodMs;
    // The placeholder pen every new field starts with: an application sets its dim pen once,
    // so that an empty field never reads as filled in, whoever builds it.
    static uint8_t defaultPlaceholderPen;

    TextField();

    Ref<Lang::String> text;
    int32_t cursorPosition = 0;
    int32_t selectionStart = 0;
    int32_t selectionEnd = 0;
    bool selectMode = false;
    Ref<Font> font;
    double scrollOffset = 0.0;
    bool dragging = false;
    int32_t dragAnchor = 0;
    int32_t maxLength = 255;
    Ref<Lang::String> placeholder;
    bool readOnly = false;
    bool masked = false;
    bool spinnerCursor = false;
    SubmitHandler onSubmit;
    EscapeHandler onEscape;
    uint8_t textPen = 1;
    uint8_t backgroundPen = 0;
    uint8_t focusedBackgroundPen = 0;
    uint8_t placeholderPen = defaultPlaceholderPen;
    uint8_t selectionPen = 3;
    uint8_t cursorPen = 3;
    uint8_t cursorTextPen = 2;
    uint8_t selectedTextPen = 2;
    Ref<BorderPens> borderPens;
    Ref<BorderPens> focusedBorderPens;
    Ref<BorderPens> innerBorderPens;
    Ref<BorderPens> focusedInnerBorderPens;
    Ref<MouseEventListener> windowMouseListener;

    double minWidth() override;
    double minHeight() override;
    void setDefaultPadding() override;
    void setDefaultBorder() override;
    void onAttach(const Ref<ViewContext>& context) override;
    void onDetach() override;
    void paint(Graphics& g) override;
    bool isFocusable() override;
    bool onKeyboardEvent(int32_t type, int32_t code, int32_t character) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
    // Ctrl+A, Ctrl+C, Ctrl+V and (in the select-mode style) Ctrl+B are the field's own.
    bool claimsControlKey(int32_t code, int32_t character) override;
    // The Edit menu's commands do what the field's keys do: copy, paste, select all and the
    // select mode. The field has no cut, undo or redo key, so it offers none of them.
    bool canCopy() override;
    bool canPaste() override;
    bool canSelectAll() override;
    bool canToggleSelectMode() override;
    bool editCopy() override;
    bool editPaste() override;
    bool editSelectAll() override;
    bool editToggleSelectMode() override;

    const Ref<Lang::String>& getText() const noexcept { return text; }
    void setText(const Ref<Lang::String>& value);
    const Ref<Lang::String>& getPlaceholder() const noexcept { return placeholder; }
    void setPlaceholder(const Ref<Lang::String>& value);
    int32_t getCursorPosition() const noexcept { return cursorPosition; }
    void setCursorPosition(int32_t position);
    void moveCursor(int32_t position, bool extend);
    void clearSelection();
    bool hasSelection() const noexcept { return selectionStart != selectionEnd; }
    int32_t getSelectionStart() const noexcept { return selectionStart; }
    int32_t getSelectionEnd() const noexcept { return selectionEnd; }
    // Stores both ends as given; the caller keeps them within 0..length.
    void setSelection(int32_t start, int32_t end);
    void selectAll();
    bool isSelecting();
    void setFocused(bool flag);
    bool isFocused();
    Ref<Font> getUsedFont() const;

    void insertText(const Ref<Lang::String>& s);
    void deleteBackward();
    void deleteForward();
    void copySelectedText();
    void pasteText();
    void updateScrollOffset();
    // The caret index nearest to x, measured from the start of the text.
    int32_t getPositionFromX(double px);

    // The text as measured and drawn: the text, or one "*" per unit when masked.
    Ref<Lang::String> displayText() const;
    // Half the height of the pulsing caret bar for a bar of height h at this moment.
    double spinnerHalfHeight(double h) const;
    // The same at the given time in epoch milliseconds.
    static double spinnerHalfHeightAt(double h, int64_t nowMs);

private:
    // Ctrl+B in the select-mode style: on, both selection ends at the caret; off, no selection.
    void toggleSelectMode();
    // The selection ends ordered and kept inside the text on character boundaries.
    int32_t selectionLow() const;
    int32_t selectionHigh() const;
    // The display units of the character that starts at `position`.
    Ref<Lang::String> displayCharAt(const Lang::String& display, int32_t position) const;
    double measure(Window& window, const Ref<Lang::String>& value) const;
    int32_t textPositionAt(double px);
    void onWindowMouse(const Ref<MouseEvent>& event);
    void drawSelection(Graphics& g, const Lang::String& display, double px, double py);
    void drawCursor(Graphics& g, const Lang::String& display, double px, double py);
};

}  // namespace Vx::Uix
