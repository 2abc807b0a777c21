// The paint cycle: the dirty list, what reaches the window, and the offscreen dump.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Runnable.h"
#include "toolkit/host/HostWindow.h"
#include "tests/support/toolkit/Headless.h"
#include "tests/toolkit/window/Probes.h"
#include "toolkit/graphics/LayerGraphics.h"
#include "toolkit/graphics/RenderableBitmap.h"
#include "toolkit/view/Rectangle.h"

namespace {

using namespace WindowTests;
namespace H = VxTest::Headless;
using Vx::make;
using Vx::Ref;
using Vx::Uix::Rectangle;
using Vx::Uix::Window;

struct Box {
    double x, y, w, h;
    bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "(" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << ")";
}

std::vector<Box> boxes(const Window& window) {
    std::vector<Box> out;
    for (const Ref<Rectangle>& r : *window.getDirtyBounds()) out.push_back({r->x, r->y, r->width, r->height});
    return out;
}

TEST(WindowDirtyListTest, MergesRectanglesThatMostlyCoverTheirUnion) {
    struct Case {
        const char* what;
        std::vector<Box> added;
        std::vector<Box> expected;
    };
    const Case cases[] = {
        {"overlapping squares merge", {{0, 0, 10, 10}, {5, 5, 10, 10}}, {{0, 0, 15, 15}}},
        {"corner contact covers too little", {{0, 0, 10, 10}, {10, 10, 10, 10}},
         {{0, 0, 10, 10}, {10, 10, 10, 10}}},
        {"apart", {{0, 0, 10, 10}, {20, 0, 10, 10}}, {{0, 0, 10, 10}, {20, 0, 10, 10}}},
        {"edge contact merges", {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}}},
        {"inside a listed one", {{0, 0, 10, 10}, {2, 2, 3, 3}}, {{0, 0, 10, 10}}},
        {"zero or negative size", {{0, 0, 0, 10}, {0, 0, 10, -1}}, {}},
        // The grown rectangle swallows a later one it now touches, but is not compared again
        // with those before it.
        {"chain of merges", {{0, 0, 10, 10}, {30, 0, 10, 10}, {8, 0, 24, 10}}, {{0, 0, 40, 10}}},
    };
    for (const Case& c : cases) {
        auto window = make<Window>();
        for (const Box& b : c.added) window->expandDirtyBounds(b.x, b.y, b.w, b.h);
        EXPECT_EQ(boxes(*window), c.expected) << c.what;
    }
}

TEST(WindowDirtyListTest, TheSixteenthSeparateRectangleCollapsesTheList) {
    auto window = make<Window>();
    for (int i = 0; i < 15; i++) window->expandDirtyBounds(i * 20, 0, 10, 10);
    EXPECT_EQ(window->getDirtyBounds()->getSize(), 15);
    window->expandDirtyBounds(0, 100, 5, 5);
    EXPECT_EQ(boxes(*window), (std::vector<Box>{{0, 0, 290, 105}}));
    window->resetDirtyBounds();
    EXPECT_FALSE(window->hasDirtyBounds());
}

// A window that records the rectangles it copies from the offscreen bitmap.
class RecordingWindow : public Window {
public:
    void flushOffscreenRect(double fx, double fy, double fw, double fh) override {
        flushed.push_back({fx, fy, fw, fh});
        Window::flushOffscreenRect(fx, fy, fw, fh);
    }
    std::vector<Box> flushed;
};

class WindowPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        H::prepareEnvironment();
        window = make<RecordingWindow>();
        window->open(nullptr, 0, 0, 160, 80);
        ASSERT_TRUE(window->isOpen());
        root = make<ProbeGroup>("root", log);
        view = make<ProbeView>("view", log);
        view->color = 0xFFCC2211;
        place(*view, 20, 10, 30, 20);
        root->addChild(view);
        window->setRootView(root);
        window->dirtyTracking = true;
        window->layout();
        H::drain(*window);  // the first cycle repaints everything
    }
    void TearDown() override { window->close(); }

    Log log;
    Ref<RecordingWindow> window;
    Ref<ProbeGroup> root;
    Ref<ProbeView> view;
};

TEST_F(WindowPaintTest, FirstCyclePaintsAllThenOnlyWhatChanged) {
    EXPECT_EQ(window->flushed, (std::vector<Box>{{0, 0, 160, 80}}));
    EXPECT_EQ(H::pixel(*window, 25, 15), 0xFFCC2211u);
    EXPECT_EQ(H::pixel(*window, 5, 5), 0xFF606060u);  // the background pen, default palette

    window->flushed.clear();
    view->color = 0xFF1122CC;
    view->requestRepaint();
    view->requestRepaint();  // a second request before the cycle costs nothing
    H::drain(*window);
    EXPECT_EQ(view->paints, 2);
    EXPECT_EQ(window->flushed, (std::vector<Box>{{20, 10, 30, 20}}));
    EXPECT_EQ(H::pixel(*window, 25, 15), 0xFF1122CCu);

    // A part of the view: only that part is copied, clipped to the content area.
    window->flushed.clear();
    place(*view, 140, 60, 40, 40);  // reaches past the window's edge
    view->requestRepaint(10, 10, 30, 30);
    H::drain(*window);
    EXPECT_EQ(window->flushed, (std::vector<Box>{{150, 70, 10, 10}}));

    window->flushed.clear();
    H::drain(*window);  // nothing asked: nothing painted
    EXPECT_TRUE(window->flushed.empty());
}

TEST_F(WindowPaintTest, ARepaintAskedWhilePaintingCausesExactlyOneMoreCycle) {
    struct Nagging : ProbeView {
        using ProbeView::ProbeView;
        void paint(Vx::Uix::Graphics& g) override {
            ProbeView::paint(g);
            if (paints == 1) requestRepaint();
        }
    };
    auto nag = make<Nagging>("nag", log);
    place(*nag, 0, 0, 10, 10);
    root->addChild(nag);
    nag->requestRepaint();
    H::drain(*window);
    EXPECT_EQ(nag->paints, 1);
    H::drain(*window);
    EXPECT_EQ(nag->paints, 2);
    H::drain(*window);
    EXPECT_EQ(nag->paints, 2);
}

TEST_F(WindowPaintTest, AFailingPaintIsReportedOnceAndLaterCyclesRunAgain) {
    view->throwOnPaint = true;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++) {
        view->requestRepaint();
        H::drain(*window);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(view->paints, 4);  // the first cycle, then three failing ones
    size_t first = err.find("[vx-ui/linux-x64] f_paint_0 threw for win_id=");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_NE(err.find(": paint failed\n", first), std::string::npos) << err;
    EXPECT_NE(err.find("[vx-ui/linux-x64]   #0 "), std::string::npos) << err;
    EXPECT_EQ(err.find("f_paint_0", first + 30), std::string::npos) << err;
    // The drawing context is left as the cycle found it.
    const Ref<Vx::Uix::LayerGraphics>& g = window->getOffscreenGraphics();
    EXPECT_EQ(g->getTranslateX(), 0);
    EXPECT_EQ(g->getTranslateY(), 0);
    EXPECT_FALSE(g->hasCurrentClipRect());
}

TEST_F(WindowPaintTest, BackgroundFillsOnAFullRepaintAndTheOffscreenCoversTheWindow) {
    view->color = 0;  // paints nothing itself
    view->requestRepaint();
    window->setFillBackground(false);
    window->requestFullRepaint();
    H::drain(*window);
    EXPECT_EQ(H::pixel(*window, 25, 15), 0xFFCC2211u);  // nothing filled over it
    window->setFillBackground(true);
    window->requestFullRepaint();
    H::drain(*window);
    EXPECT_EQ(H::pixel(*window, 25, 15), 0xFF606060u);
    EXPECT_GE(window->getOffscreen()->getWidth(), 160);
    EXPECT_GE(window->getOffscreen()->getHeight(), 80);
}

TEST_F(WindowPaintTest, MarkDirtyPropagatesUnderTranslucentViewsToTheFirstOpaqueAncestor) {
    // root (translucent) > mid (opaque) > inner (translucent) > leaf
    auto mid = make<ProbeGroup>("mid", log);
    auto inner = make<ProbeGroup>("inner", log);
    auto leaf = make<ProbeView>("leaf", log);
    root->opaque = false;
    inner->opaque = false;
    for (auto* v : std::initializer_list<Vx::Uix::View*>{mid.get(), inner.get(), leaf.get()})
        place(*v, 0, 0, 50, 50);
    inner->addChild(leaf);
    mid->addChild(inner);
    root->addChild(mid);
    auto rect = make<Rectangle>(1.0, 1.0, 5.0, 5.0);
    window->resetDirtyBounds();

    leaf->opaque = true;
    window->markDirty(rect, leaf.get());
    EXPECT_EQ(inner->invalidations + mid->invalidations + root->invalidations, 0);

    leaf->opaque = false;
    window->markDirty(rect, leaf.get());
    // inner is asked by the climb and again by mid, which hands the rectangle to its children;
    // the climb stops at mid, the first opaque ancestor.
    EXPECT_EQ(inner->invalidations, 2);
    EXPECT_EQ(mid->invalidations, 1);
    EXPECT_EQ(root->invalidations, 0);
    EXPECT_EQ(boxes(*window), (std::vector<Box>{{1, 1, 5, 5}}));

    window->resetDirtyBounds();
    window->dirtyTracking = false;
    window->markDirty(rect, leaf.get());
    EXPECT_FALSE(window->hasDirtyBounds());
    EXPECT_EQ(inner->invalidations, 2);
}

class WindowDumpTest : public WindowPaintTest {
protected:
    void TearDown() override {
        unsetenv("VXUI_DUMP");
        WindowPaintTest::TearDown();
    }
    void presentOnce() {
        view->requestRepaint();
        H::drain(*window);
    }
};

TEST_F(WindowDumpTest, AnAbsolutePathGetsAPrivateFileAndNeverFollowsALink) {
    std::string dir = testing::TempDir() + "vxui-dump-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    std::string path = dir + "/frame.bmp";
    unlink(path.c_str());
    setenv("VXUI_DUMP", path.c_str(), 1);
    presentOnce();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream bmp(path, std::ios::binary);
    char magic[2] = {};
    bmp.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");

    std::string victim = dir + "/victim.txt";
    std::ofstream(victim) << "keep";
    std::string link = dir + "/link.bmp";
    unlink(link.c_str());
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    setenv("VXUI_DUMP", link.c_str(), 1);
    presentOnce();
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    unlink(link.c_str());
    unlink(victim.c_str());
    unlink(path.c_str());
    rmdir(dir.c_str());
}

TEST_F(WindowDumpTest, AnyOtherValueUsesAFolderOfTheProcessUnderTmpdir) {
    std::string tmp = testing::TempDir() + "vxui-tmp-" + std::to_string(getpid());
    mkdir(tmp.c_str(), 0700);
    const char* oldTmp = std::getenv("TMPDIR");
    std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("VXUI_DUMP", "1", 1);
    testing::internal::CaptureStderr();
    presentOnce();
    presentOnce();
    std::string err = testing::internal::GetCapturedStderr();
    std::string tag = "[vx-ui/linux-x64] offscreen dump folder: " + tmp + "/vxui-dump-";
    size_t at = err.find(tag);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find("offscreen dump folder", at + tag.size()), std::string::npos) << "named once";
    std::string folder = err.substr(at + tag.size() - (tmp + "/vxui-dump-").size());
    folder = folder.substr(0, folder.find('\n'));
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::string file = folder + "/vxuix_offscreen.bmp";
    EXPECT_EQ(stat(file.c_str(), &st), 0);
    unlink(file.c_str());
    rmdir(folder.c_str());
    rmdir(tmp.c_str());
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace

namespace {

class NothingToDo : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(NothingToDo, "WindowTests.NothingToDo", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    void run() override {}
};

// Posted work asks for a repaint; when nothing was marked, the same frame is not handed to
// the display again (an idle window with a timer tick would otherwise copy its whole bitmap
// every time).
TEST_F(WindowPaintTest, APresentThatWouldShowTheSameFrameAgainIsSkipped) {
    uint64_t before = window->getHost()->presentCount;
    window->postToMainThread(make<NothingToDo>());
    window->pumpMainThreadTasks();
    H::drain(*window);
    EXPECT_EQ(window->getHost()->presentCount, before);

    view->color = 0xFF1122CC;
    view->requestRepaint();
    H::drain(*window);
    EXPECT_EQ(window->getHost()->presentCount, before + 1);

    // A paint outside the drain (a view that repaints at once) still reaches the display at
    // the next present.
    view->color = 0xFF22CC11;
    view->requestRepaint();
    window->repaint();
    window->postToMainThread(make<NothingToDo>());
    window->pumpMainThreadTasks();
    H::drain(*window);
    EXPECT_EQ(window->getHost()->presentCount, before + 2);
}

TEST_F(WindowPaintTest, AResizeLaysTheRootOutAtTheNewSizeAndRepaintsAll) {
    // A bar pinned to the bottom edge, as the IDE's status bar is.
    auto bar = make<ProbeView>("bar", log);
    bar->color = 0xFF1122CCu;
    root->addChild(bar);
    struct Size {
        int w, h;
    };
    for (Size size : {Size{120, 60}, Size{200, 100}}) {
        SDL_SetWindowSize(window->getHost()->window, size.w, size.h);
        // The size events go: the OpenGL renderer under X11 still answers the old size while
        // they are drained, so they cannot be relied on to carry the change.
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_WINDOWEVENT);
        H::drain(*window);
        EXPECT_DOUBLE_EQ(root->width, size.w);
        EXPECT_DOUBLE_EQ(root->height, size.h);
        // The size goes by the window's pixels, whatever the renderer still answers.
        EXPECT_EQ(window->getHost()->outputWidth, size.w);
        place(*bar, 0, root->height - 10, root->width, 10);
        bar->requestRepaint();
        H::drain(*window);
        EXPECT_EQ(H::pixel(*window, 1, size.h - 5), bar->color) << size.w;
    }
}

}  // namespace
