// RiDir::Forms::FormBuildResult: what building one form document leaves behind, and the only
// way the mounts, the actions and the script interfaces reach the built widgets afterwards.
//
// Every registration is a pair of parallel lists (ids, then the widgets), so lookups scan in
// registration order: the first of a duplicated id wins, except for input fields, where a new
// registration under an old id replaces the widget in place. Input values are always text; a
// check box gives "true" or "false".
#pragma once

#include "foundation/collections/HashMap.h"
#include "foundation/collections/List.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/String.h"
#include "ide/apps/Backlink.h"
#include "javascript/runtime/JsHeap.h"
#include "javascript/runtime/JsValue.h"
#include "toolkit/view/View.h"
#include "toolkit/view/ViewGroup.h"

namespace Vx::Uix {
class ImageView;
class Label;
class TableView;
class TreeView;
}  // namespace Vx::Uix

namespace RiDir::Forms {

class ListBinding;
class PixelCanvas;
class JsCanvas;

class FormBuildResult : public Vx::Lang::Object {
    VX_OBJECT(FormBuildResult, "RiDir.Forms.FormBuildResult", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using Names = Vx::Collections::List<StringRef>;
    template <typename T>
    using Views = Vx::Collections::List<Vx::Ref<T>>;
    using ValueMap = Vx::Collections::HashMap<StringRef, StringRef>;

    FormBuildResult();
    ~FormBuildResult() override;

    // What the form's own widgets reach the result through: the result holds its widgets, so
    // their actions must not hold it.
    Vx::Ref<Backlink<FormBuildResult>> link;

    Vx::Ref<Vx::Uix::View> root;
    Vx::Ref<Names> fieldIds;
    Vx::Ref<Views<Vx::Uix::View>> fieldViews;
    Vx::Ref<Names> viewNames;
    Vx::Ref<Views<Vx::Uix::View>> views;
    Vx::Ref<Vx::Uix::ViewGroup> viewSwitcher;
    Vx::Ref<Names> listIds;
    Vx::Ref<Views<ListBinding>> lists;
    Vx::Ref<Names> pixelCanvasIds;
    Vx::Ref<Views<PixelCanvas>> pixelCanvases;
    Vx::Ref<Names> jsCanvasIds;
    Vx::Ref<Views<JsCanvas>> jsCanvases;
    Vx::Ref<Names> buttonIds;
    Vx::Ref<Views<Vx::Uix::View>> buttons;
    Vx::Ref<Names> imageIds;
    Vx::Ref<Views<Vx::Uix::ImageView>> images;
    Vx::Ref<Names> markdownIds;
    Vx::Ref<Views<Vx::Uix::View>> markdownViews;
    Vx::Ref<Names> labelIds;
    Vx::Ref<Views<Vx::Uix::Label>> labels;
    Vx::Ref<Names> tableIds;
    Vx::Ref<Views<Vx::Uix::TableView>> tables;
    Vx::Ref<Names> treeIds;
    Vx::Ref<Views<Vx::Uix::TreeView>> trees;
    Vx::Ref<Vx::Uix::View> submitButton;
    Vx::Ref<Vx::Uix::View> cancelButton;
    bool hasOwnButtons = false;

    void addField(const StringRef& id, const Vx::Ref<Vx::Uix::View>& view);
    void addView(const StringRef& name, const Vx::Ref<Vx::Uix::View>& view);
    void addList(const StringRef& id, const Vx::Ref<ListBinding>& binding);
    void addPixelCanvas(const StringRef& id, const Vx::Ref<PixelCanvas>& canvas);
    void addJsCanvas(const StringRef& id, const Vx::Ref<JsCanvas>& canvas);
    void addButton(const StringRef& id, const Vx::Ref<Vx::Uix::View>& view);
    void addImage(const StringRef& id, const Vx::Ref<Vx::Uix::ImageView>& view);
    void addMarkdownView(const StringRef& id, const Vx::Ref<Vx::Uix::View>& view);
    void addLabel(const StringRef& id, const Vx::Ref<Vx::Uix::Label>& label);
    void addTable(const StringRef& id, const Vx::Ref<Vx::Uix::TableView>& table);
    void addTree(const StringRef& id, const Vx::Ref<Vx::Uix::TreeView>& tree);

    Vx::Ref<Vx::Uix::View> getView(const StringRef& name) const;
    Vx::Ref<ListBinding> getList(const StringRef& id) const;
    Vx::Ref<PixelCanvas> getPixelCanvas(const StringRef& id) const;
    Vx::Ref<JsCanvas> getJsCanvas(const StringRef& id) const;
    Vx::Ref<Vx::Uix::View> getButton(const StringRef& id) const;
    Vx::Ref<Vx::Uix::ImageView> getImage(const StringRef& id) const;
    Vx::Ref<Vx::Uix::View> getMarkdownView(const StringRef& id) const;
    Vx::Ref<Vx::Uix::Label> getLabel(const StringRef& id) const;
    Vx::Ref<Vx::Uix::TableView> getTable(const StringRef& id) const;
    Vx::Ref<Vx::Uix::TreeView> getTree(const StringRef& id) const;

    // The text of one input widget; null for a widget without a value (or of another kind).
    static StringRef readValue(const Vx::Ref<Vx::Uix::View>& view);
    // "" for an unknown id or a field without a value.
    StringRef valueOf(const StringRef& id) const;
    bool setValue(const StringRef& id, const StringRef& value);
    // Refills a drop-down from comma-separated text, keeping the selection when still offered.
    bool setOptions(const StringRef& id, const StringRef& options);
    Vx::Ref<ValueMap> collectValues() const;
    Vx::Ref<Vx::Json::JsonObject> collectAsJson() const;
    // The values as a new script object of that heap, one text property per field in field
    // order; the caller roots it before it allocates again.
    Vx::Js::JsValue collectAsJs(Vx::Js::JsHeap& heap) const;
    void switchView(const StringRef& name);

private:
    Vx::Ref<Vx::Uix::View> fieldView(const StringRef& id) const;
};

}  // namespace RiDir::Forms
