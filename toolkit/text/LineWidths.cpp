#include "toolkit/text/LineWidths.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Vx::Uix {

using Lang::String;

namespace {

// The units a character of the text takes, and its bytes, as String counts them.
uint32_t characterAt(const char* bytes, size_t length, size_t at, uint32_t& units) {
    uint32_t value = 0;
    const uint32_t n = Lang::Utf8::decode(reinterpret_cast<const unsigned char*>(bytes) + at,
                                          static_cast<uint32_t>(std::min<size_t>(length - at, 4)), value);
    units = value >= 0x10000 ? 2 : 1;
    return n;
}

// Where two texts first differ, compared a block at a time.
size_t commonPrefix(const char* a, const char* b, size_t length) {
    constexpr size_t block = 4096;
    size_t at = 0;
    while (at + block <= length && std::memcmp(a + at, b + at, block) == 0) at += block;
    while (at < length && a[at] == b[at]) at++;
    return at;
}

}  // namespace

LineWidths::LineWidths(const Ref<String>& line, const Ref<Font>& font, double tabWidth)
    : line_(line), font_(font), tabWidth_(tabWidth), textBytes_(static_cast<uint32_t>(line->view().size())) {}

Ref<LineWidths> LineWidths::measure(const Ref<String>& line, const Ref<Font>& font, double tabWidth,
                                    const LineWidths* earlier) {
    VX_FRAME();
    if (!line || !font || !font->measuresInPieces()) return nullptr;
    Ref<LineWidths> widths = make<LineWidths>(line, font, tabWidth);
    if (earlier && earlier->font_.get() == font.get() && earlier->tabWidth_ == tabWidth && earlier->line_) {
        const size_t common = commonPrefix(line->view().data(), earlier->line_->view().data(),
                                           std::min(widths->textBytes_, earlier->textBytes_));
        // A step stands where a piece ended, which the character after it decided (at most
        // four bytes): it holds for the new line while the lines agree up to there.
        size_t keep = 0;
        while (keep < earlier->steps_.size() && earlier->steps_[keep].byte + 4 <= common) keep++;
        widths->steps_.assign(earlier->steps_.begin(), earlier->steps_.begin() + static_cast<ptrdiff_t>(keep));
        widths->takenOver_ = keep;
    }
    widths->build();
    return widths;
}

void LineWidths::build() {
    if (steps_.empty()) steps_.push_back(Step{});
    Step s = steps_.back();
    while (s.byte < textBytes_) {
        const uint32_t before = s.byte;
        walk(s, static_cast<int32_t>(std::min<int64_t>(int64_t(s.unit) + stepUnits, std::numeric_limits<int32_t>::max())));
        // Every piece is far shorter than a step, so each round moves on.
        if (s.byte == before) walk(s, std::numeric_limits<int32_t>::max());
        steps_.push_back(s);
    }
}

double LineWidths::walk(Step& s, int32_t target) const {
    const char* bytes = line_->view().data();
    while (s.unit < target && s.byte < textBytes_) {
        if (bytes[s.byte] == '\t') {
            s.base = s.width() + tabWidth_;
            s.pen = Font::Pen{};
            s.byte++;
            s.unit++;
            s.tabs = true;
            continue;
        }
        // The tab-free run the pieces lie in. Only the bytes the walk can reach are searched
        // for its end: at most three a unit to the target, and one piece and the character
        // after it beyond (the end of what is searched is never reached otherwise).
        const size_t rest = textBytes_ - s.byte;
        const size_t window = std::min<size_t>(rest, 4 * size_t(target - s.unit) + 256);
        const void* tab = std::memchr(bytes + s.byte, '\t', window);
        const size_t runEnd = tab ? size_t(static_cast<const char*>(tab) - bytes) : s.byte + window;
        uint64_t units = static_cast<uint64_t>(s.unit);
        s.byte = static_cast<uint32_t>(font_->layOut(std::string_view(bytes, runEnd), s.byte, static_cast<uint64_t>(target),
                                                     s.pen, units));
        s.unit = static_cast<int32_t>(units);
        if (s.unit >= target || s.byte >= runEnd) continue;
        // The next piece reaches past the target: its part before the target, laid out as
        // the whole measure of a prefix that ends there lays it out.
        size_t limit = s.byte;
        int64_t reached = s.unit;
        while (limit < runEnd) {
            uint32_t u = 0;
            const uint32_t n = characterAt(bytes, runEnd, limit, u);
            if (reached + u > target) break;
            limit += n;
            reached += u;
        }
        if (limit == s.byte) return s.width();
        Font::Piece piece;
        font_->nextPiece(std::string_view(bytes, limit), s.byte, piece);
        const int64_t right = std::max(s.pen.right, s.pen.x + piece.right);
        const int64_t left = std::min(s.pen.left, s.pen.x + piece.left);
        return s.base + static_cast<double>(right - left);
    }
    return s.width();
}

double LineWidths::widthAt(int32_t column) const {
    VX_FRAME();
    if (column <= 0) return 0.0;
    column = std::min(column, line_->length());
    auto after = std::upper_bound(steps_.begin(), steps_.end(), column,
                                  [](int32_t c, const Step& step) { return c < step.unit; });
    // Painting asks for columns from left to right: the walk goes on from where the last one
    // stopped when that lies between the step and the column.
    Step s = *(after - 1);
    if (reached_.unit > s.unit && reached_.unit <= column) s = reached_;
    const double width = walk(s, column);
    reached_ = s;
    return width;
}

int32_t LineWidths::columnAt(double x) const {
    VX_FRAME();
    if (x <= 0 || line_->isEmpty()) return 0;
    // Widths never shrink along the line: every character before the last step at or left of
    // x has its middle left of x.
    auto after = std::upper_bound(steps_.begin(), steps_.end(), x,
                                  [](double px, const Step& step) { return px < step.width(); });
    Step s = *(after - 1);
    const char* bytes = line_->view().data();
    int32_t column = s.unit;
    size_t at = s.byte;
    double left = s.width();
    while (at < textBytes_) {
        uint32_t units = 0;
        at += characterAt(bytes, textBytes_, at, units);
        const int32_t next = column + static_cast<int32_t>(units);
        const double right = walk(s, next);
        if (x < (left + right) / 2) return column;
        column = next;
        left = right;
    }
    // Past the first NUL nothing has width: a character there has its middle at the width.
    if (column < line_->length() && x < left) return column;
    return line_->length();
}

}  // namespace Vx::Uix

namespace Vx::Uix {

void LineWidths::locate(int32_t column, int32_t& boundary, uint32_t& byte, uint32_t& units) const {
    column = std::clamp(column, 0, line_->length());
    auto after = std::upper_bound(steps_.begin(), steps_.end(), column,
                                  [](int32_t c, const Step& step) { return c < step.unit; });
    boundary = (after - 1)->unit;
    byte = (after - 1)->byte;
    const char* bytes = line_->bytes();
    // Past the first NUL every byte is a NUL, one unit each.
    const uint32_t byteLength = static_cast<uint32_t>(line_->byteLength());
    while (byte < byteLength) {
        uint32_t u = 1;
        const uint32_t n = byte < textBytes_ ? characterAt(bytes, textBytes_, byte, u) : 1;
        if (boundary + static_cast<int32_t>(u) > column) {
            units = u;
            return;
        }
        boundary += static_cast<int32_t>(u);
        byte += n;
    }
    units = 0;
}

int32_t LineWidths::floorColumn(int32_t column) const {
    int32_t boundary = 0;
    uint32_t byte = 0, units = 0;
    locate(column, boundary, byte, units);
    return boundary;
}

int32_t LineWidths::nextColumn(int32_t column) const {
    int32_t boundary = 0;
    uint32_t byte = 0, units = 0;
    locate(column, boundary, byte, units);
    return boundary + static_cast<int32_t>(units);
}

int32_t LineWidths::previousColumn(int32_t column) const { return column <= 0 ? 0 : floorColumn(floorColumn(column) - 1); }

Ref<String> LineWidths::text(int32_t from, int32_t to) const {
    VX_FRAME();
    int32_t boundary = 0;
    uint32_t start = 0, end = 0, units = 0;
    locate(from, boundary, start, units);
    locate(to, boundary, end, units);
    if (end <= start) return String::empty();
    return String::fromUtf8(line_->bytes() + start, end - start);
}

}  // namespace Vx::Uix
