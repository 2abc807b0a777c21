// The three reads of the script hosts that open a file a script names in its extension's
// folder: a form document (dovra.form.open), a form's picture (the image handle's setImage) and
// a bitmap's source (dovra.editor.loadBitmapRegion), made on the hosts themselves in an
// offscreen window. plant() puts look-alike files in a folder: a form titled after the folder's
// mark and a 1 by 1 picture of the mark's colour, so each read answers which file it reached:
// "inside" or "outside", or the message of the refusal when it reached none.
#pragma once

#include <optional>
#include <string>

#include "foundation/imaging/Image.h"
#include "foundation/imaging/PngWriter.h"
#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "ide/apps/AppPanel.h"
#include "ide/cli/CliApp.h"
#include "ide/js/DovraBitmapHandleHost.h"
#include "ide/js/DovraEditorHost.h"
#include "ide/js/DovraFormHost.h"
#include "ide/js/ImageHandleHost.h"
#include "ide/js/ScriptRunContext.h"
#include "ide/program/Program.h"
#include "javascript/engine/JsRuntime.h"
#include "javascript/runtime/JsObject.h"
#include "javascript/runtime/JsRootedValues.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/controls/ImageView.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/VStack.h"

namespace VxTest {

class ExtensionReads {
public:
    static constexpr uint32_t insideColour = 0xFFFF0000u;
    static constexpr uint32_t outsideColour = 0xFF0000FFu;

    // form.xml and pic.png in the folder, marked "inside" or "outside".
    static void plant(const std::string& folder, const std::string& mark) {
        std::string title = mark == "inside" ? "Inside" : "Outside";
        Vx::IO::writeToFile(text("<Form title=\"" + title + "\"><Label text=\"x\"/></Form>"), text(folder + "/form.xml"));
        Vx::Ref<Vx::Imaging::Image> image = Vx::Imaging::Image::createARGB(1, 1);
        image->setPixelColor(0, 0, mark == "inside" ? insideColour : outsideColour);
        Vx::Imaging::Png::PngWriter::write(image, text(folder + "/pic.png"));
    }

    // Reads on behalf of the extension whose folder and name these are.
    ExtensionReads(const std::string& folder, const std::string& extension)
        : folder_(text(folder)), extension_(text(extension)) {
        window = Headless::openWindow(400, 300);
        context = Vx::make<RiDir::Js::ScriptRunContext>();
        context->window = window;
        context->leftSlot = Vx::make<Vx::Uix::VStack>(0.0);
        context->rightSlot = Vx::make<Vx::Uix::VStack>(0.0);
        context->topSlot = Vx::make<Vx::Uix::VStack>(0.0);
        context->bottomSlot = Vx::make<Vx::Uix::VStack>(0.0);
        context->appButtonBar = Vx::make<Vx::Uix::HStack>(0.0);
        runtime = Vx::make<Vx::Js::JsRuntime>();
    }
    ~ExtensionReads() {
        // The docked forms are one-per-title apps, remembered beyond this window.
        for (const char* title : {"Inside", "Outside"}) RiDir::Program::unregisterSingletonSlotApp(text(title));
        window->close();
    }

    // dovra.form.open({source}): the title of the form it showed.
    std::string form(const std::string& source) {
        context->leftSlot->removeChildren();
        auto host = Vx::make<RiDir::Js::DovraFormHost>(runtime.get(), context, folder_, extension_);
        Vx::Js::JsRootedValues config(runtime->heap());
        auto* object = runtime->heap().make<Vx::Js::JsObject>(runtime->heap().shapes());
        config.values.push_back(Vx::Js::JsValue::fromObject(object));
        object->set(text("source"), Vx::Js::JsValue::fromString(text(source)));
        return answer([&] {
            host->invokeMethod(text("open"), config.values);
            auto* panel = dynamic_cast<RiDir::AppPanel*>(context->leftSlot->getChildren()->getLast().get());
            return panel ? mark(panel->title->view() == "Inside", panel->title->view() == "Outside") : "";
        });
    }

    // form.image(...).setImage(path): the colour the view then shows.
    std::string image(const std::string& path) {
        auto view = Vx::make<Vx::Uix::ImageView>(nullptr);
        auto host = Vx::make<RiDir::Js::ImageHandleHost>(view, folder_, extension_);
        return answer([&] {
            host->invokeMethod(text("setImage"), {Vx::Js::JsValue::fromString(text(path))});
            return view->getImage() ? colourMark(view->getImage()) : "";
        });
    }

    // dovra.editor.loadBitmapRegion(path, 0, 0, 1, 1): the colour of the region, by a host of
    // its own each time (a host remembers what it decoded).
    std::string bitmap(const std::string& path) {
        auto host = Vx::make<RiDir::Js::DovraEditorHost>();
        host->window = window;
        host->rootDir = folder_;
        host->runtime = runtime.get();
        auto number = [](double n) { return Vx::Js::JsValue::fromNumber(n); };
        return answer([&] {
            std::optional<Vx::Js::JsValue> handle = host->invokeMethod(
                text("loadBitmapRegion"), {Vx::Js::JsValue::fromString(text(path)), number(0), number(0), number(1), number(1)});
            auto* bitmap = handle ? dynamic_cast<RiDir::Js::DovraBitmapHandleHost*>(handle->hostObjectValue) : nullptr;
            return bitmap && bitmap->image ? colourMark(bitmap->image) : "";
        });
    }

    Vx::Ref<Vx::Uix::Window> window;
    Vx::Ref<RiDir::Js::ScriptRunContext> context;
    Vx::Ref<Vx::Js::JsRuntime> runtime;

private:
    static Vx::Ref<Vx::Lang::String> text(const std::string& s) { return Vx::Lang::String::fromUtf8(s); }
    static std::string mark(bool inside, bool outside) { return inside ? "inside" : outside ? "outside" : "other"; }
    static std::string colourMark(const Vx::Ref<Vx::Imaging::Image>& image) {
        uint32_t colour = image->getPixelColor(0, 0);
        return mark(colour == insideColour, colour == outsideColour);
    }
    template <class Read>
    static std::string answer(Read&& read) {
        try {
            return read();
        } catch (Vx::RaisedBase& e) {
            return std::string(e.message()->view());
        }
    }

    Vx::Ref<Vx::Lang::String> folder_;
    Vx::Ref<Vx::Lang::String> extension_;
};

}  // namespace VxTest
