// RiDir::Forms::FormBuilder: turns one parsed form document into a widget tree and its
// FormBuildResult.
//
// A document's root is "Form" or "ViewTemplate". Without "View" children the root is one
// vertical container of its elements (a "Form" gets a Cancel/OK row unless it has buttons of
// its own); with them, each named view is a container and one is shown at a time. Every element
// is a container or one of the element kinds; an unknown name shows as a label saying so.
// Attribute values may hold ${name} placeholders, filled from the current list row and then
// from the form variables; in command attributes each filled value is quoted for the shell.
// Bad numbers, colours, pen names and images fall back to defaults; nothing in an attribute
// fails a build. Scroll views nested deeper than maxNestedScrollViews fail it with the reason.
//
// A caller makes a builder per build, sets `variables` and `scriptHandler` when it wants them,
// calls build once and keeps the result. The lists' re-render actions hold the builder, so it
// lives as long as a form with a list.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "foundation/collections/HashMap.h"
#include "foundation/imaging/Image.h"
#include "foundation/json/JsonObject.h"
#include "foundation/lang/Function.h"
#include "foundation/xml/XmlElement.h"
#include "ide/forms/FormBuildResult.h"
#include "ide/forms/ListBinding.h"
#include "ide/forms/Row.h"
#include "ide/settings/AppStyler.h"
#include "toolkit/layers/LayeredPane.h"
#include "toolkit/view/View.h"

namespace RiDir::Forms {

class FormBuilder : public Vx::Lang::Object {
    VX_OBJECT(FormBuilder, "RiDir.Forms.FormBuilder", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using ElementRef = Vx::Ref<Vx::Xml::XmlElement>;
    using ViewRef = Vx::Ref<Vx::Uix::View>;
    using ResultRef = Vx::Ref<FormBuildResult>;
    using ClickAction = Vx::Uix::View::ClickHandler;
    using NameAction = Vx::Lang::Function<bool(const StringRef&)>;
    using CommandRunner = ListBinding::CommandRunner;
    using ValueMap = FormBuildResult::ValueMap;
    using ScriptHandler = Vx::Lang::Function<bool(const StringRef&, const Vx::Ref<ValueMap>&)>;

    static constexpr double defaultColumnWidth = 100.0;
    // The pop-up layer depth of the IDE, where drop-down lists open.
    static constexpr int32_t popupDepth = 200;
    // The most scroll views a form nests one inside the other. Each one that scrolls takes
    // its bar's width from all inside it, so a form nested deeper is one no window can show;
    // its build fails with the reason.
    static constexpr int32_t maxNestedScrollViews = 64;

    FormBuilder();

    Vx::Ref<AppStyler> styler;
    double defaultSpacing = 6.0;
    Vx::Ref<Vx::Uix::LayeredPane> popupLayer;
    StringRef assetsBase;
    Vx::Ref<ValueMap> rowVariables;
    ClickAction onSubmit;
    ClickAction onCancel;
    NameAction onNavigate;
    NameAction onAppendTo;
    CommandRunner commandRunner;
    Vx::Ref<ValueMap> variables;
    ScriptHandler scriptHandler;
    // The extension whose document this is, and the folder it owns: a list's file outside that
    // folder (by real path) is read only with the extension's "system.read" and written only
    // with its "system.write". Unset for a document of no extension.
    StringRef extensionName;
    StringRef extensionFolder;

    ResultRef build(const ElementRef& document, const Vx::Ref<Vx::Uix::LayeredPane>& popupLayer,
                    const StringRef& assetsBase, ClickAction onSubmit, ClickAction onCancel, NameAction onNavigate,
                    NameAction onAppendTo, CommandRunner commandRunner);

    ViewRef buildOne(const ElementRef& element, const ResultRef& result);
    ViewRef buildContainer(const ElementRef& element, const ResultRef& result);
    ViewRef buildMultiView(const ElementRef& root, const ResultRef& result);
    double spacingFor(const ElementRef& element) const;
    void applyGrowAttrs(const ViewRef& view, const ElementRef& element) const;
    static void applyVisualAttrs(const ViewRef& view, const ElementRef& element);
    // The attribute with its placeholders filled; null when absent.
    StringRef attr(const ElementRef& element, const char* name) const;
    // The same with every filled value quoted for the shell: for attributes that are command lines.
    StringRef commandAttr(const ElementRef& element, const char* name) const;
    StringRef attrOr(const ElementRef& element, const char* name, const char* fallback) const;

    static int32_t parseNonNegInt(const StringRef& text, int32_t max);
    // Saturates at the largest 32-bit value instead of wrapping.
    static int32_t parseShortOr(const StringRef& text, int32_t fallback);
    static int32_t parseGrowValue(const StringRef& text);
    static std::optional<uint32_t> parseColorOpt(const StringRef& text);
    static uint32_t parseColor(const StringRef& text, uint32_t fallback);
    static int32_t resolveAppPen(const StringRef& name);
    static bool isAbsolute(const StringRef& path);
    static StringRef joinPath(const StringRef& base, const StringRef& path);
    static Vx::Ref<Vx::Imaging::Image> loadImageOrNull(const StringRef& src, const StringRef& base);
    // A picture of this document: for an extension's document, as the form image handle reads
    // one (beneath the extension's folder, by its descriptor; anywhere else only with the
    // extension's "system.read", a refusal said once on standard output); otherwise as
    // loadImageOrNull.
    Vx::Ref<Vx::Imaging::Image> loadDocumentImage(const StringRef& src);
    static Vx::Ref<Vx::Imaging::Image> blankIconImage();

    // Element builders.
    ViewRef buildLabel(const ElementRef& element, const ResultRef& result);
    ViewRef buildTextField(const ElementRef& element, const ResultRef& result);
    ViewRef buildDropDown(const ElementRef& element, const ResultRef& result);
    ViewRef buildCheckBox(const ElementRef& element, const ResultRef& result);
    ViewRef buildButton(const ElementRef& element, const ResultRef& result);
    ViewRef buildImageButton(const ElementRef& element, const ResultRef& result);
    ViewRef buildImage(const ElementRef& element, const ResultRef& result);
    ViewRef buildPixelBuffer(const ElementRef& element, const ResultRef& result);
    ViewRef buildJsCanvas(const ElementRef& element, const ResultRef& result);
    ViewRef buildTextArea(const ElementRef& element, const ResultRef& result);
    ViewRef buildTabs(const ElementRef& element, const ResultRef& result);
    ViewRef buildTable(const ElementRef& element, const ResultRef& result);
    ViewRef buildTree(const ElementRef& element, const ResultRef& result);
    ViewRef buildMarkdownView(const ElementRef& element, const ResultRef& result);
    ViewRef buildHidden(const ElementRef& element, const ResultRef& result);
    ViewRef buildSpacer(const ElementRef& element, const ResultRef& result);
    ViewRef buildWrappedText(const ElementRef& element, const ResultRef& result);
    ViewRef buildPanel(const ElementRef& element, const ResultRef& result);
    ViewRef buildScrollView(const ElementRef& element, const ResultRef& result);

    // Lists.
    ViewRef buildList(const ElementRef& element, const ResultRef& result);
    // The entries of a list's data file as it was read (ListBinding::readFile): `failure` is the
    // errno of reading it (0 when `bytes` hold it), `path` names it in the lines. Null (with a
    // line on standard output) when it is missing or is no JSON array; `error` receives why a
    // file that exists could not be used.
    static Vx::Ref<Vx::Json::JsonArray> jsonArrayOf(int failure, const std::string& bytes, const StringRef& path,
                                                    StringRef* error = nullptr);
    // Rebuilds the list's rows; data the rows cannot show (an entry that is no object, a member
    // that is no string) replaces the rows with one error line instead of failing the form.
    void renderListRows(const Vx::Ref<ListBinding>& binding);
    Vx::Ref<Row> buildRow(const ElementRef& rowTemplate, const Vx::Ref<Vx::Json::JsonObject>& item,
                          const CommandRunner& runner, const Vx::Ref<ListBinding>& binding);
    static void selectOnlyRow(const Vx::Ref<ListBinding>& binding, const Vx::Ref<Row>& row);

private:
    // The pictures whose refusal was said already.
    std::set<std::string> refusedImages_;
    // The scroll views around the element being built.
    int32_t scrollViewDepth_ = 0;

    StringRef substituted(const StringRef& raw, bool quoted) const;
    ClickAction buttonAction(const ElementRef& element, const ResultRef& result, const StringRef& onClick,
                             const StringRef& action, const StringRef& navigate, const StringRef& appendTo);
    ViewRef listErrorLine(const StringRef& message) const;
};

}  // namespace RiDir::Forms
