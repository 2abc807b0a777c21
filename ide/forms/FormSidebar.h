// RiDir::Forms::FormSidebar: puts built forms on screen.
//
// A menu item's form file becomes a side-bar app in the left side bar, whose OK runs the item's
// command line with the form's values put in. A script's form becomes an app docked at one of
// the four bars or a dialog window over the main window (centred, or docked to the left or
// right edge), opened as every dialog window is (Program::openModalWindow): it takes the keys
// while it shows, Escape does what its close box does, and closing it gives the keys back. Every
// mount builds the document into a result, keeps it in a holder that the form's actions share,
// and closes through closeApp or closeWindow.
#pragma once

#include "foundation/xml/XmlElement.h"
#include "ide/forms/FormBuilder.h"
#include "ide/forms/FormHandle.h"
#include "ide/forms/FormResultHolder.h"
#include "ide/forms/ModalDialogHolder.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/controls/VStack.h"

namespace Vx::Uix {
class Window;
}  // namespace Vx::Uix

namespace RiDir {
class CliApp;
}  // namespace RiDir

namespace RiDir::Forms {

class FormSidebar : public Vx::Lang::Object {
    VX_OBJECT(FormSidebar, "RiDir.Forms.FormSidebar", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using WindowRef = Vx::Ref<Vx::Uix::Window>;
    using CliRef = Vx::Ref<CliApp>;
    using SlotRef = Vx::Ref<Vx::Uix::VStack>;
    using BarRef = Vx::Ref<Vx::Uix::HStack>;
    using ValueMap = FormBuildResult::ValueMap;

    FormSidebar() = default;

    static void mountFromFile(const StringRef& path, const WindowRef& window, const CliRef& cli, const SlotRef& leftSlot,
                              const SlotRef& rightSlot, const SlotRef& topSlot, const SlotRef& bottomSlot,
                              const BarRef& appButtonBar, const StringRef& command, bool interactive,
                              const StringRef& extensionName = nullptr, const StringRef& extensionFolder = nullptr);
    static void mount(const StringRef& text, const StringRef& title, const WindowRef& window, const CliRef& cli,
                      const SlotRef& leftSlot, const SlotRef& rightSlot, const SlotRef& topSlot,
                      const SlotRef& bottomSlot, const BarRef& appButtonBar, const StringRef& assetsBase,
                      const StringRef& command, bool interactive, const StringRef& extensionName = nullptr,
                      const StringRef& extensionFolder = nullptr);
    // Answers the mounted form's holder. `extensionName` and `extensionFolder` as FormBuilder has them.
    static Vx::Ref<FormResultHolder> mountDoc(const Vx::Ref<Vx::Xml::XmlElement>& document, const StringRef& title,
                                              const WindowRef& window, const CliRef& cli, const SlotRef& leftSlot,
                                              const SlotRef& rightSlot, const SlotRef& topSlot,
                                              const SlotRef& bottomSlot, const BarRef& appButtonBar,
                                              const StringRef& assetsBase, const StringRef& command, bool interactive,
                                              const StringRef& extensionName = nullptr,
                                              const StringRef& extensionFolder = nullptr);
    static void mountScripted(const StringRef& text, const StringRef& title, const WindowRef& window, const CliRef& cli,
                              const SlotRef& leftSlot, const SlotRef& rightSlot, const SlotRef& topSlot,
                              const SlotRef& bottomSlot, double dockPercent, double width, double height,
                              const BarRef& appButtonBar, const StringRef& rootDir, const Vx::Ref<ValueMap>& variables,
                              const FormBuilder::ScriptHandler& scriptHandler, const Vx::Ref<FormHandle>& formHandle,
                              int32_t placement);
    static void mountDocScripted(const Vx::Ref<Vx::Xml::XmlElement>& document, const StringRef& title,
                                 const WindowRef& window, const CliRef& cli, const SlotRef& leftSlot,
                                 const SlotRef& rightSlot, const SlotRef& topSlot, const SlotRef& bottomSlot,
                                 double dockPercent, double width, double height, const BarRef& appButtonBar,
                                 const StringRef& rootDir, const Vx::Ref<ValueMap>& variables,
                                 const FormBuilder::ScriptHandler& scriptHandler, const Vx::Ref<FormHandle>& formHandle,
                                 int32_t placement);
    static void mountDocScriptedWindow(const Vx::Ref<Vx::Xml::XmlElement>& document, const StringRef& title,
                                       const WindowRef& window, const CliRef& cli, const SlotRef& leftSlot,
                                       const SlotRef& rightSlot, const SlotRef& topSlot, const SlotRef& bottomSlot,
                                       double width, double height, const BarRef& appButtonBar, const StringRef& rootDir,
                                       const Vx::Ref<ValueMap>& variables,
                                       const FormBuilder::ScriptHandler& scriptHandler,
                                       const Vx::Ref<FormHandle>& formHandle, int32_t placement);

    static StringRef parentDir(const StringRef& path);
    static StringRef extractTitle(const StringRef& text);
    static void closeApp(const Vx::Ref<FormResultHolder>& holder);
    static void closeWindow(const Vx::Ref<ModalDialogHolder>& holder);

private:
    // The windows that are open, each kept (with its form) until closeWindow.
    static Vx::Collections::List<Vx::Ref<ModalDialogHolder>>& openWindows();
};

}  // namespace RiDir::Forms
