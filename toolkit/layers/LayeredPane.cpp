/*
 * Keeps a stack of child views in two parallel lists, the children and their z values, and routes
 * layout, painting, dirty marks and mouse input through it. List order is stacking order: painting
 * walks up from index 0, while pointer input walks down from the end. A paint pass first marks
 * covering layers, then paints each layer with the areas above it named to the graphics. A press
 * records its taker in pressLayer_, which the release consults and removeLayer clears when that
 * layer goes.
 */
#include "toolkit/layers/LayeredPane.h"

#include <algorithm>
#include <cstdio>

#include "foundation/lang/Exception.h"
#include "foundation/lang/Failures.h"
#include "foundation/lang/LogLine.h"
#include "toolkit/graphics/Graphics.h"
#include "toolkit/view/MouseEventType.h"
#include "toolkit/window/Window.h"

namespace Vx::Uix {

LayeredPane::LayeredPane() : layerZ(make<Collections::List<int32_t>>()) {}

// The pane asks for no room on behalf of its layers; they are fitted to the size it is given.
double LayeredPane::minWidth() { return 0.0; }

double LayeredPane::minHeight() { return 0.0; }

int32_t LayeredPane::indexOfLayer(const View* view) const {
    for (int32_t i = 0; i < children->getSize(); i++)
        if (children->get(i).get() == view) return i;
    return -1;
}

// Stops at the first strictly greater z, which puts a newcomer above its equals: with z values 0,
// 100, 100, 900, a new 100 goes to index 3. This relies on layerZ being ascending.
int32_t LayeredPane::findInsertIndex(int32_t z) const {
    for (int32_t i = 0; i < layerZ->getSize(); i++)
        if (layerZ->get(i) > z) return i;
    return layerZ->getSize();
}

void LayeredPane::addLayer(const Ref<View>& view, int32_t z) {
    VX_FRAME();
    if (!view) Lang::Failures::nullReference("view");
    int32_t index = findInsertIndex(z);
    // Both lists take the entry at the same index, or each later layer would be paired with
    // another layer's z. The parent link is set before onAttach, so the view can already reach the
    // pane while it attaches.
    children->insertAt(index, view);
    layerZ->insertAt(index, z);
    view->parentView = this;
    if (viewContext) view->onAttach(viewContext);
    view->requestRepaintTree();
}

void LayeredPane::removeLayer(const Ref<View>& view) {
    VX_FRAME();
    int32_t index = indexOfLayer(view.get());
    if (index < 0) return;
    Ref<View> layer = view;  // keeps it alive while it leaves
    // The area is worked out while the layer is still in place. Painted bounds are relative to the
    // layer, so a pane at x 10, a layer at 40 and bounds starting at -2 give 48 in the window.
    Ref<Rectangle> origin = computeWindowRect();
    Ref<Rectangle> bounds = layer->getPaintedBounds();
    auto area = make<Rectangle>(origin->x + layer->x + bounds->x, origin->y + layer->y + bounds->y,
                                bounds->width, bounds->height);
    children->removeAt(index);
    layerZ->removeAt(index);
    // Remembers that the press lost its layer, so that onMouseEvent swallows the coming release
    // instead of offering it to the layers beneath.
    if (layer == pressLayer_) {
        pressLayer_ = nullptr;
        pressLayerRemoved_ = true;
    }
    layer->parentView = nullptr;
    layer->onDetach();
    int32_t count = children->getSize();
    for (int32_t i = 0; i < count && i < children->getSize(); i++)
        children->get(i)->invalidateOverlapping(area);
}

// Only the numbers change, not the list order, so the caller must pick a start that keeps layerZ
// ascending. With z values 0, 10, 20, 900, the range 10 to 20 and start 100 give 0, 100, 101, 900
// and the answer 2. Each entry is tested on its old value and visited once, so new numbers that
// fall inside the range are not renumbered again.
int32_t LayeredPane::reindexRange(int32_t low, int32_t high, int32_t start) {
    int32_t next = start;
    int32_t renumbered = 0;
    for (int32_t i = 0; i < layerZ->getSize(); i++) {
        int32_t z = layerZ->get(i);
        if (z >= low && z <= high) {
            layerZ->set(i, next);
            // Past the Int range the band wraps as the 32-bit counter of the system does.
            next = static_cast<int32_t>(static_cast<uint32_t>(next) + 1u);
            renumbered++;
        }
    }
    return renumbered;
}

bool LayeredPane::containsLayer(const View* view) const { return indexOfLayer(view) >= 0; }

Ref<View> LayeredPane::topLayer() const {
    int32_t size = children->getSize();
    return size > 0 ? children->get(size - 1) : Ref<View>();
}

int32_t LayeredPane::findLayerZ(const View* layer) const {
    int32_t index = indexOfLayer(layer);
    return index >= 0 ? layerZ->get(index) : 0;
}

// The step limit ends the climb even if parent links were to form a loop.
View* LayeredPane::findLayerOnPathFrom(View* view) const {
    View* current = view;
    for (int32_t steps = 0; current && steps < maxLayerClimb; steps++) {
        if (current->parentView == this) return current;
        current = current->parentView;
    }
    return nullptr;
}

// A layer that does not float fills the pane. A floating one gets its minimum size and is pushed
// back inside: in a pane 800 wide, a layer 120 wide at x 750 moves to 680. The clamp to 0 comes
// last, so a layer larger than the pane keeps its left and top edges in view and overflows on the
// right or bottom.
void LayeredPane::layoutChildren() {
    VX_FRAME();
    double paneWidth = innerWidth();
    double paneHeight = innerHeight();
    int32_t count = children->getSize();
    for (int32_t i = 0; i < count && i < children->getSize(); i++) {
        Ref<View> layer = children->get(i);
        if (!layer->floating) {
            layer->layout(0.0, 0.0, paneWidth, paneHeight);
            continue;
        }
        double w = layer->minWidth();
        double h = layer->minHeight();
        double lx = layer->x;
        double ly = layer->y;
        if (lx + w > paneWidth) lx = paneWidth - w;
        if (ly + h > paneHeight) ly = paneHeight - h;
        layer->layout(std::max(lx, 0.0), std::max(ly, 0.0), w, h);
    }
}

void LayeredPane::paintAll(Graphics& g) {
    VX_FRAME();
    // Must run before any layer paints, while the lower layers' dirty marks are still there to be
    // read.
    preparePaintCrossLayerDirty();
    ViewGroup::paintAll(g);
}

void LayeredPane::paintChildren(Graphics& g) {
    VX_FRAME();
    Window* window = getWindow();
    ClipRect clip = g.getCurrentClipRect();
    Ref<ViewList> list = children;
    // While a layer paints, what the layers above it show is named to the graphics, so that no
    // pixel move of the layer carries their pixels; restored however the pass ends.
    struct RestoreCovered {
        Graphics& g;
        Ref<Collections::List<ClipRect>> before;
        ~RestoreCovered() { g.setCoveredAreas(before); }
    } restore{g, g.getCoveredAreas()};
    for (int32_t i = 0; i < list->getSize(); ++i) {
        Ref<View> layer = list->get(i);
        g.setCoveredAreas(coveredAbove(g, i, restore.before));
        // The window's list holds what this pass has painted so far, in target pixels.
        if (i > 0 && window && !g.shouldRepaintAll()) {
            Ref<Collections::List<Ref<Rectangle>>> painted = window->getDirtyBounds();
            for (int32_t k = 0; k < painted->getSize(); ++k) {
                const Ref<Rectangle>& r = painted->get(k);
                ClipRect area;
                area.x = r->x;
                area.y = r->y;
                area.width = r->width;
                area.height = r->height;
                layer->repaintWhereCovered(g, area);
            }
        }
        // Intersects the clip with the layer's box and skips the layer when nothing is left. A
        // clip from 100 to 150 and a layer from 120 to 320 leave 120 to 150; edges that merely
        // touch leave no width and do not count.
        double left = std::max(clip.x, clip.originX + layer->x);
        double top = std::max(clip.y, clip.originY + layer->y);
        double right = std::min(clip.x + clip.width, clip.originX + layer->x + layer->width);
        double bottom = std::min(clip.y + clip.height, clip.originY + layer->y + layer->height);
        if (right > left && bottom > top) layer->paintAll(g);
    }
}

Ref<Collections::List<ClipRect>> LayeredPane::coveredAbove(Graphics& g, int32_t index,
                                                            const Ref<Collections::List<ClipRect>>& outer) {
    Ref<Collections::List<ClipRect>> areas;
    // Copied rather than extended, because paintChildren puts the outer list back when its pass
    // ends and still reads it for the next layers.
    if (outer && !outer->isEmpty()) {
        areas = make<Collections::List<ClipRect>>();
        for (const ClipRect& area : *outer) areas->add(area);
    }
    for (int32_t k = index + 1; k < children->getSize(); ++k) {
        Ref<View> upper = children->get(k);
        if (!upper->visible) continue;
        Ref<Rectangle> b = upper->getPaintedBounds();
        if (b->width <= 0.0 || b->height <= 0.0) continue;
        ClipRect area;
        // Painted bounds are relative to the layer, so the graphics' translation and the layer's
        // position are both added.
        area.x = g.getTranslateX() + upper->x + b->x;
        area.y = g.getTranslateY() + upper->y + b->y;
        area.width = b->width;
        area.height = b->height;
        if (!areas) areas = make<Collections::List<ClipRect>>();
        areas->add(area);
    }
    return areas;
}

void LayeredPane::preparePaintCrossLayerDirty() {
    VX_FRAME();
    int32_t count = children->getSize();
    if (count < 2) return;
    // Goes upward so that a layer marked here already carries its mark when the layers above it
    // are tested against it. One dirty overlap is enough, hence the break.
    for (int32_t k = 1; k < count; k++) {
        Ref<View> upper = children->get(k);
        if (upper->repaintRequested) continue;
        Ref<Rectangle> covered = upper->computeWindowRect();
        for (int32_t i = 0; i < k; i++) {
            Ref<View> lower = children->get(i);
            if (rectsOverlap(lower->computeWindowRect(), covered) &&
                lower->hasDirtyOverlapping(covered)) {
                upper->requestRepaint();
                break;
            }
        }
    }
}

// The layer holding the source is left out. For an opaque source at z 100, an overlapping layer at
// 0 is passed over and one at 900 is marked; for a source that is not opaque, both are. When the
// source lies in no layer, the z test is off and each overlapping layer is marked.
void LayeredPane::propagateDirty(const Ref<Rectangle>& rect, View* source, bool sourceOpaque) {
    VX_FRAME();
    View* sourceLayer = findLayerOnPathFrom(source);
    int32_t sourceZ = sourceLayer ? findLayerZ(sourceLayer) : 0;
    int32_t count = children->getSize();
    for (int32_t i = 0; i < count && i < children->getSize(); i++) {
        Ref<View> layer = children->get(i);
        if (layer.get() == sourceLayer) continue;
        // Under an opaque change nothing can show through.
        if (sourceLayer && sourceOpaque && layerZ->get(i) <= sourceZ) continue;
        if (rectsOverlap(layer->computeWindowRect(), rect)) layer->requestRepaintTree();
    }
}

bool LayeredPane::onMouseEvent(int32_t type, int32_t button, double px, double py) {
    VX_FRAME();
    if (type == MouseEventType::Move) {
        for (int32_t i = children->getSize() - 1; i >= 0; i--) {
            if (i >= children->getSize()) continue;
            Ref<View> layer = children->get(i);
            double lx = px - layer->x;
            double ly = py - layer->y;
            if (!layer->hitTest(lx, ly)) continue;
            try {
                // The topmost layer hit has the final word: even a false answer is not followed by
                // an offer to the layers below. An exception from it is logged and counts as not
                // handled.
                return layer->onMouseEvent(type, button, lx, ly);
            } catch (Raised<Lang::Exception>& e) {
                Ref<Lang::String> message = e.message();
                std::printf("LayeredPane: layer mouse-move handler threw: %s\n",
                            message ? Vx::Lang::LogLine::escape(message->view()).c_str() : "null");
                std::fflush(stdout);
                return false;
            }
        }
        return false;
    }
    // A layer decides itself whether an event outside its content is its own; a handler may
    // remove layers, so the index is checked against the list as it is now.
    if (type == MouseEventType::ButtonDown) {
        // A new press forgets the previous one, whose release may never have come.
        pressLayer_ = nullptr;
        pressLayerRemoved_ = false;
        return offerTopDown(type, button, px, py, nullptr, &pressLayer_);
    }
    if (type == MouseEventType::ButtonUp) {
        // The release belongs to the layer that took the press: it finishes its press even
        // when a popup opened above it meanwhile, and a layer that closed on that press (a
        // popup dismissed by a click outside it) takes its release with it, so the view under
        // it never sees half a click.
        Ref<View> presser = pressLayer_;
        bool removed = pressLayerRemoved_;
        pressLayer_ = nullptr;
        pressLayerRemoved_ = false;
        if (removed) return true;
        if (presser && containsLayer(presser.get()) &&
            presser->onMouseEvent(type, button, px - presser->x, py - presser->y))
            return true;
        // The presser has already declined or is no longer a layer, so it is skipped and does not
        // get the same release twice.
        return offerTopDown(type, button, px, py, presser.get(), nullptr);
    }
    return offerTopDown(type, button, px, py, nullptr, nullptr);
}

// During a press pressLayer_ is still null, so removeLayer cannot notice a layer that closes
// itself in its handler; the containsLayer check after the call does, and sets the flag that
// swallows the release. Other events pass no taker and leave the press state alone.
bool LayeredPane::offerTopDown(int32_t type, int32_t button, double px, double py,
                               const View* skip, Ref<View>* taker) {
    for (int32_t i = children->getSize() - 1; i >= 0; i--) {
        if (i >= children->getSize()) continue;
        Ref<View> layer = children->get(i);
        if (layer->mouseTransparent || layer.get() == skip) continue;
        if (layer->onMouseEvent(type, button, px - layer->x, py - layer->y)) {
            // A layer that removed itself while taking the press has already said so.
            if (taker && containsLayer(layer.get())) *taker = layer;
            else if (taker) pressLayerRemoved_ = true;
            return true;
        }
    }
    return false;
}

bool LayeredPane::onMouseWheel(double delta, double px, double py) {
    VX_FRAME();
    if (!contains(px, py)) return false;
    for (int32_t i = children->getSize() - 1; i >= 0; i--) {
        if (i >= children->getSize()) continue;
        Ref<View> layer = children->get(i);
        double lx = px - layer->x;
        double ly = py - layer->y;
        // As with moves, the topmost layer hit decides alone, so a wheel turn that a dialog
        // declines does not scroll the content behind it.
        if (layer->hitTest(lx, ly)) return layer->onMouseWheel(delta, lx, ly);
    }
    return false;
}

}  // namespace Vx::Uix
