// A leaf view of a fixed minimum size that remembers how often it was laid out, and a view
// that records the mouse events it receives, for the layout and routing tests of this area.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/view/View.h"

namespace VxTest {

class FixedView : public Vx::Uix::View {
    VX_OBJECT(FixedView, "VxTest.FixedView", Vx::Uix::View)
public:
    FixedView(double w, double h, uint8_t growX = 0, uint8_t growY = 0) : w_(w), h_(h) {
        this->growX = growX;
        this->growY = growY;
    }
    double minWidth() override { return w_ + View::minWidth(); }
    double minHeight() override { return h_ + View::minHeight(); }
    void setMin(double w, double h) {
        w_ = w;
        h_ = h;
    }

private:
    double w_, h_;
};

// Answers `answer` to every event and records (type, x, y).
class RecordingView : public Vx::Uix::View {
    VX_OBJECT(RecordingView, "VxTest.RecordingView", Vx::Uix::View)
public:
    struct Event {
        int32_t type;
        double x, y;
    };
    explicit RecordingView(bool answer = true) : answer_(answer) {}
    bool onMouseEvent(int32_t type, int32_t, double px, double py) override {
        events.push_back({type, px, py});
        return answer_;
    }
    bool onMouseWheel(double delta, double, double) override {
        wheel.push_back(delta);
        return answer_;
    }
    std::vector<Event> events;
    std::vector<double> wheel;

private:
    bool answer_;
};

}  // namespace VxTest
