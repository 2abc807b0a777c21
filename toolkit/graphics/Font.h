// Vx::Uix::Font: a font family name (or a font file path) at a size, opened with SDL2_ttf.
//
// Fonts are shared: loadFont keeps one Font per name and requested size for the whole process.
// A family name is turned into a file with fontconfig; a family that is not installed gets a
// warning and the fallback family. Once open, `size` holds the font's pixel line height (the
// larger of its height and line skip, at most 255), not the requested point size, and views use
// it as their line height. A font that cannot be found or opened has no handle: it measures
// 0.0 and draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/collections/HashMap.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "toolkit/host/HostTextCache.h"

struct _TTF_Font;

namespace Vx::Uix {

class Font : public Lang::Object {
    VX_OBJECT(Font, "Vx.Uix.Font", Lang::Object)
public:
    struct Host {
        _TTF_Font* handle = nullptr;
        int32_t height = 0;
        int32_t ascent = 0;
        int32_t lineSkip = 0;
    };

    // Opens the font; never raises for a missing one.
    Font(const Ref<Lang::String>& name, uint8_t size);
    ~Font() override;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The shared Font for name and size; null only when making the Font raised.
    static Ref<Font> loadFont(const Ref<Lang::String>& name, uint8_t size);
    // The process-wide table of loadFont, keyed name + ":" + requested size.
    static Collections::HashMap<Ref<Lang::String>, Ref<Font>>& fonts();

    const Ref<Lang::String>& getName() const noexcept { return name; }
    uint8_t getSize() const noexcept { return size; }
    // The advance width of the whole run, as SDL2_ttf measures it; 0.0 without handle or text.
    double calculateStringWidth(const Ref<Lang::String>& text) const;

    // Measuring in pieces (HostTextCache), for widths of the prefixes of long text in steps:
    // whether this font is measured so, and the pieces as HostTextCache lays them out.
    using Piece = HostTextCache::Piece;
    using Pen = HostTextCache::Pen;
    bool measuresInPieces() const { return HostTextCache::measuresInPieces(host.handle); }
    void nextPiece(std::string_view utf8, size_t at, Piece& piece) const {
        HostTextCache::nextPiece(host.handle, utf8.data(), utf8.size(), at, piece);
    }
    size_t layOut(std::string_view utf8, size_t at, uint64_t unitBudget, Pen& pen, uint64_t& units) const {
        return HostTextCache::layOut(host.handle, utf8.data(), utf8.size(), at, unitBudget, pen, units);
    }

    _TTF_Font* getHandle() const noexcept { return host.handle; }
    int32_t getHeight() const noexcept { return host.height; }
    int32_t getAscent() const noexcept { return host.ascent; }
    int32_t getLineSkip() const noexcept { return host.lineSkip; }

    Ref<Lang::String> name;
    uint8_t size = 0;
    Host host;

private:
    void open();
};

}  // namespace Vx::Uix
