// Vx::Uix::HostWindowClipboard: the system clipboard as UTF-8 text, behind a replaceable
// back end (SDL's clipboard by default), so that the window's clipboard logic can be checked
// where the host has no clipboard.
#pragma once

#include <optional>
#include <string>

namespace Vx::Uix {

class HostWindowClipboard {
public:
    class Backend {
    public:
        virtual ~Backend() = default;
        virtual void setText(const std::string& text) = 0;
        // The clipboard's text; nothing when it holds no text or the host failed.
        virtual std::optional<std::string> getText() = 0;
    };

    static void setText(const std::string& text);
    static std::optional<std::string> getText();

    // Replaces the back end (null restores SDL's); the caller keeps it alive while installed.
    static void setBackend(Backend* backend) noexcept;
};

}  // namespace Vx::Uix
