// Vx::Uix::LayeredPane: a container whose children are layers stacked by an integer z.
//
// The window's content lies in the bottom layer; overlays, dialogs, popups, drop-down lists
// and the tooltip are layered above it and removed when they close. The children list is kept
// in ascending z with a parallel list of the z values (equal z: the later layer sits above).
// The pane keeps dirty-rectangle repainting right across layers: a change in one layer
// repaints the overlapping layers it shows through or that cover it, a removed layer's area is
// queued on the layers that remain, and before painting every layer that covers something
// that will repaint beneath it is marked too. Mouse buttons are offered to the layers from the
// top down until one takes them, except that a release goes first to the layer that took its
// press; a move goes to the topmost layer under the pointer only.
//
// Layers come and go only through addLayer and removeLayer: ViewGroup's addChild and
// removeChild do not keep the z list.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "toolkit/graphics/ClipRect.h"
#include "toolkit/view/ViewGroup.h"

namespace Vx::Uix {

class LayeredPane : public ViewGroup {
    VX_OBJECT(LayeredPane, "Vx.Uix.LayeredPane", ViewGroup)
public:
    // The most parent links findLayerOnPathFrom climbs.
    static constexpr int32_t maxLayerClimb = 256;

    LayeredPane();

    // Entry i is the z of child i.
    Ref<Collections::List<int32_t>> layerZ;

    double minWidth() override;
    double minHeight() override;
    void paintAll(Graphics& g) override;
    // Bottom to top; each layer first repaints where the layers beneath it painted in this
    // pass, so a change under a dialog or a menu never paints over it.
    void paintChildren(Graphics& g) override;
    void propagateDirty(const Ref<Rectangle>& rect, View* source, bool sourceOpaque) override;
    bool onMouseWheel(double delta, double px, double py) override;
    bool onMouseEvent(int32_t type, int32_t button, double px, double py) override;
    void layoutChildren() override;

    // Inserts the view above every layer of lower or equal z, attaches it when the pane is
    // attached and marks it for repainting. It is not laid out: the caller does that.
    void addLayer(const Ref<View>& view, int32_t z);
    // Removes the first occurrence and queues its painted area on the remaining layers; a view
    // that is not a layer is ignored.
    void removeLayer(const Ref<View>& view);
    // Renumbers the z values within [low, high] in list order from `start`; answers how many
    // were renumbered.
    int32_t reindexRange(int32_t low, int32_t high, int32_t start);
    bool containsLayer(const View* view) const;
    // The topmost layer, or null.
    Ref<View> topLayer() const;

    int32_t findInsertIndex(int32_t z) const;
    // The z of the layer, or 0 when the view is not a layer.
    int32_t findLayerZ(const View* layer) const;
    // The layer that holds `view` (the view itself when it is a layer), or null when the climb
    // does not reach the pane within maxLayerClimb steps.
    View* findLayerOnPathFrom(View* view) const;
    // Marks every layer that covers something that will repaint beneath it.
    void preparePaintCrossLayerDirty();
    // The areas of `outer` (null for none) and the painted bounds of the visible layers above
    // layer `index`, in g's target pixels; null when there are none.
    Ref<Collections::List<ClipRect>> coveredAbove(Graphics& g, int32_t index,
                                                  const Ref<Collections::List<ClipRect>>& outer);

private:
    int32_t indexOfLayer(const View* view) const;
    // Offers a button event from the topmost layer down, skipping `skip`; the layer that takes
    // it is stored in `taker` when one is given.
    bool offerTopDown(int32_t type, int32_t button, double px, double py, const View* skip,
                      Ref<View>* taker);

    // The layer that took the last press, until its release.
    Ref<View> pressLayer_;
    // That layer was removed before the release came.
    bool pressLayerRemoved_ = false;
};

}  // namespace Vx::Uix
