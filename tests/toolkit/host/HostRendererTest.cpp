// The renderer bookkeeping shared by the drawing back end and the host window: the target
// table, the primary renderer and what closing a renderer forgets.
#include <gtest/gtest.h>

#include <SDL.h>

#include "tests/toolkit/graphics/SoftwareRenderer.h"
#include "toolkit/graphics/LayerGraphics.h"
#include "toolkit/graphics/RenderableBitmap.h"
#include "toolkit/host/HostRenderer.h"

using namespace Vx::Uix;
using Vx::Ref;
using Vx::Uix::Testing::SoftwareRenderer;

TEST(HostRendererTest, ThePrimaryRendererIsTheOneOpenedLastUntilItCloses) {
    EXPECT_EQ(vx_ui_linux_primary_renderer(), nullptr);
    SoftwareRenderer a;
    {
        SoftwareRenderer b;
        EXPECT_EQ(vx_ui_linux_primary_renderer(), b.renderer);
        EXPECT_EQ(HostRenderer::forWindow(&a), a.renderer);
        EXPECT_NE(HostRenderer::generation(a.renderer), HostRenderer::generation(b.renderer));
    }
    EXPECT_EQ(vx_ui_linux_primary_renderer(), nullptr);
    EXPECT_EQ(HostRenderer::forWindow(&a), a.renderer);
}

TEST(HostRendererTest, TargetsSetOutsideTheTableAreFollowedWhenReported) {
    SoftwareRenderer host;
    Ref<RenderableBitmap> canvas = RenderableBitmap::empty(nullptr, 8, 8);
    Ref<LayerGraphics> g = canvas->createGraphics();
    g->setForegroundPen(64);
    g->fillRect(0, 0, 0, 0);
    // The window's present points the renderer at the window and says so.
    SDL_SetRenderTarget(host.renderer, nullptr);
    vx_ui_linux_lg_target_changed(host.renderer, nullptr);
    g->fillRect(1, 1, 1, 1);
    EXPECT_EQ(host.pixel(canvas->host.texture, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(host.pixel(nullptr, 1, 1), 0u);
}

TEST(HostRendererTest, DestroyingTheCurrentTargetSendsTheTableBackToTheWindow) {
    SoftwareRenderer host;
    Ref<LayerGraphics> window = LayerGraphics::fromWindow(nullptr, host.renderer);
    window->setForegroundPen(64);
    {
        Ref<RenderableBitmap> canvas = RenderableBitmap::empty(nullptr, 8, 8);
        canvas->createGraphics()->fillRect(0, 0, 1, 1);
    }
    // Another texture may now take the freed one's address; the window must still be drawn.
    Ref<RenderableBitmap> next = RenderableBitmap::empty(nullptr, 8, 8);
    window->fillRect(2, 2, 2, 2);
    EXPECT_EQ(host.pixel(nullptr, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(host.pixel(next->host.texture, 2, 2), 0xFF000000u);
}

TEST(HostRendererTest, ARendererThatTakesAClosedOnesAddressIsNotDrawnByOldGraphics) {
    auto host = std::make_unique<SoftwareRenderer>();
    SDL_Renderer* old = host->renderer;
    Ref<LayerGraphics> stale = LayerGraphics::fromWindow(nullptr, old);
    host->close();
    // Pretend the address came back for a new window.
    HostRenderer::opened(old, nullptr);
    EXPECT_EQ(stale->getRenderer(), nullptr);
    HostRenderer::closing(old);
}
