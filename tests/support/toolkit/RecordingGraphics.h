// RecordingGraphics: a Graphics that draws nothing and records every call, for logic tests of
// views without a display.
//
// Each drawing or state call (all seventeen operations except the two queries
// calculateStringWidth and getCurrentFontSize) appends a Call with its name, its numeric
// arguments in order, its text, and the state in force when it was made: translation, current
// clip, and the foreground and background pens. Text measures `advance` pixels per UTF-16 unit;
// getCurrentFontSize answers `fontSize` while a font is set (0 without one), as a real back
// end does. Pens are recorded as applied, so an RGB colour shows as pen 255 (foreground) or
// 254 (background) with its colour in `color`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/graphics/Bitmap.h"
#include "toolkit/graphics/Font.h"
#include "toolkit/graphics/Graphics.h"

namespace Vx::Uix::Testing {

class RecordingGraphics : public Graphics {
    VX_OBJECT(RecordingGraphics, "Vx.Uix.Testing.RecordingGraphics", Graphics)
public:
    struct Call {
        std::string op;
        std::vector<double> args;
        std::string text;
        uint8_t pen = 0;         // the pen argument (scrollRect, apply*)
        uint32_t color = 0;      // the colour argument (applyPaletteColor)
        const Object* object = nullptr;  // the font, image or bitmap argument
        double translateX = 0.0;
        double translateY = 0.0;
        bool hasClip = false;
        ClipRect clip;
        uint8_t foregroundPen = 0;
        uint8_t backgroundPen = 0;
    };

    // Pixels per UTF-16 unit of measured text.
    double advance = 8.0;
    // Answered by getCurrentFontSize while a font is set.
    uint8_t fontSize = 16;
    // With true, getCurrentFontSize answers fontSize even without a font.
    bool fontSizeWithoutFont = false;

    std::vector<Call> calls;
    Ref<Font> font;
    uint8_t foregroundPen = 1;
    uint8_t backgroundPen = 0;

    // The calls named `op`, in order.
    std::vector<Call> callsOf(const std::string& op) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
    size_t count(const std::string& op) const { return callsOf(op).size(); }
    // The texts of every drawString, in order.
    std::vector<std::string> drawnTexts() const {
        std::vector<std::string> out;
        for (const Call& c : calls)
            if (c.op == "drawString") out.push_back(c.text);
        return out;
    }
    void clear() { calls.clear(); }

    bool scrollRect(uint8_t pen, double x, double y, double width, double height, double dx,
                    double dy) override {
        Call& c = record("scrollRect", {x, y, width, height, dx, dy});
        c.pen = pen;
        return true;
    }
    void applyForegroundPen(uint8_t pen) override {
        foregroundPen = pen;
        record("applyForegroundPen", {}).pen = pen;
    }
    void applyBackgroundPen(uint8_t pen) override {
        backgroundPen = pen;
        record("applyBackgroundPen", {}).pen = pen;
    }
    void applyPaletteColor(uint8_t pen, uint32_t color) override {
        Call& c = record("applyPaletteColor", {});
        c.pen = pen;
        c.color = color;
    }
    void drawLine(double x1, double y1, double x2, double y2) override {
        record("drawLine", {x1, y1, x2, y2});
    }
    void fillRect(double x1, double y1, double x2, double y2) override {
        record("fillRect", {x1, y1, x2, y2});
    }
    void eraseRect(double x1, double y1, double x2, double y2) override {
        record("eraseRect", {x1, y1, x2, y2});
    }
    void drawString(const Ref<Lang::String>& text, double x, double y) override {
        record("drawString", {x, y}).text = text ? text->toStdString() : std::string();
    }
    double calculateStringWidth(const Ref<Lang::String>& text) override {
        return text ? advance * text->length() : 0.0;
    }
    uint8_t getCurrentFontSize() override { return font || fontSizeWithoutFont ? fontSize : 0; }
    void setFont(const Ref<Font>& newFont) override {
        font = newFont;
        record("setFont", {}).object = newFont.get();
    }
    void setClipRect(const ClipRect& clip) override {
        record("setClipRect", {clip.x, clip.y, clip.width, clip.height});
    }
    void clearClipRect() override { record("clearClipRect", {}); }
    void drawImage(const Ref<Imaging::Image>& image, double x, double y, double width,
                   double height) override {
        record("drawImage", {x, y, width, height}).object = image.get();
    }
    void drawBitmap(const Ref<Bitmap>& bitmap, double x, double y, double width,
                    double height) override {
        record("drawBitmap", {x, y, width, height}).object = bitmap.get();
    }
    void beginPainting(const ClipRect* area) override {
        record("beginPainting", area ? std::vector<double>{area->x, area->y, area->width,
                                                           area->height}
                                     : std::vector<double>{});
    }
    void endPainting() override { record("endPainting", {}); }

private:
    Call& record(const char* op, std::vector<double> args) {
        Call c;
        c.op = op;
        c.args = std::move(args);
        c.translateX = translateX;
        c.translateY = translateY;
        c.hasClip = hasCurrentClipRect();
        c.clip = getCurrentClipRect();
        c.foregroundPen = foregroundPen;
        c.backgroundPen = backgroundPen;
        calls.push_back(std::move(c));
        return calls.back();
    }
};

}  // namespace Vx::Uix::Testing
