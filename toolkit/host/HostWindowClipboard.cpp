/*
 * Forwards the static clipboard calls to the back end that one file-wide pointer names, so a
 * replacement counts from the next call on.
 */
#include "toolkit/host/HostWindowClipboard.h"

#include <SDL.h>

namespace Vx::Uix {

namespace {

class SdlClipboard final : public HostWindowClipboard::Backend {
public:
    // SDL reads a C string, so text with an embedded NUL is cut there.
    void setText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
    std::optional<std::string> getText() override {
        if (!SDL_HasClipboardText()) return std::nullopt;
        char* text = SDL_GetClipboardText();
        if (!text) return std::nullopt;
        // Copied first because SDL's buffer belongs to the caller and is released on the next
        // line.
        std::string copy(text);
        SDL_free(text);
        // SDL answers "" for a failure as well as for an empty clipboard.
        if (copy.empty()) return std::nullopt;
        return copy;
    }
};

SdlClipboard sdlClipboard;
HostWindowClipboard::Backend* backend = &sdlClipboard;

}  // namespace

void HostWindowClipboard::setText(const std::string& text) { backend->setText(text); }

std::optional<std::string> HostWindowClipboard::getText() { return backend->getText(); }

void HostWindowClipboard::setBackend(Backend* replacement) noexcept {
    backend = replacement ? replacement : &sdlClipboard;
}

}  // namespace Vx::Uix
