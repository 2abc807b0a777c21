// The Extensions menu of RiDir::Program: "Manage extensions..." and its fixed neighbours, then
// one submenu per installed extension that contributes menu items, and last the open
// workspace's own extension when it is one, apart from any installed extension of the same
// name (" (workspace)" follows its title when another submenu has it). The workspace's
// extension runs nothing the user has not granted for that workspace, its manifest and the
// scripts and forms its items name: its first script, form or command asks. Items run a new file, a script, a form or a
// command; items generated from an extension's menu file fill their labels and commands from
// its rows, and every value that goes into a command line is quoted for the shell, so a row
// can never add a command of its own. A menu file lies in the extension's own folder and is
// read within the bound of a manifest. Every command line an extension's item runs needs the
// extension's grant to run commands (runExtensionCommand).
#include <cerrno>
#include <string>
#include <vector>

#include "foundation/io/ConfinedFolder.h"
#include "foundation/io/File.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/process/Process.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/threading/TaskThreadType.h"
#include "foundation/util/TextParser.h"
#include "ide/ai/AiProviderRegistry.h"
#include "ide/cli/CliApp.h"
#include "ide/cli/CommandPath.h"
#include "ide/extensions/window/ExtensionsView.h"
#include "ide/js/JsExtensionHost.h"
#include "ide/program/Program.h"
#include "ide/program/StartupContext.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/extensions/ExtensionPermission.h"
#include "ide/extensions/ExtensionPermissionChecker.h"
#include "ide/script/PanelContext.h"
#include "ide/settings/Settings.h"
#include "toolkit/controls/HStack.h"
#include "toolkit/window/Menu.h"
#include "toolkit/window/MenuItem.h"
#include "toolkit/window/MenuStrip.h"
#include "toolkit/window/Window.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Uix::MenuItem;
using Modules::Extensions::Extension;
using Modules::Extensions::ExtensionCatalog;
using Modules::Extensions::ExtensionManager;
using Modules::Extensions::ExtensionMenuItem;

namespace {

void say(std::initializer_list<const String*> parts) { Vx::Lang::LogLine::print(String::concat(parts)); }

Ref<Js::ScriptRunContext> runContext(StartupContext* c, const Ref<CliApp>& terminal) {
    auto context = Vx::make<Js::ScriptRunContext>();
    context->window = c->mainWindow;
    context->cli = terminal;
    context->leftSlot = c->leftSlot;
    context->rightSlot = c->rightSlot;
    context->topSlot = c->topSlot;
    context->bottomSlot = c->bottomSlot;
    context->appButtonBar = c->appBar;
    return context;
}

void showTerminal(StartupContext* c, const Ref<CliApp>& terminal) {
    Program::openApp(terminal, c->mainWindow, c->leftSlot, c->rightSlot, c->topSlot, c->bottomSlot, c->appBar);
}

Ref<String> workspaceFolderOf(StartupContext* c) {
    if (c->workspaceFolderGetter) {
        Ref<String> folder = c->workspaceFolderGetter();
        return folder ? folder : String::empty();
    }
    Ref<Settings> settings = Settings::current.get();
    return settings && settings->workspaceFolder ? settings->workspaceFolder : String::empty();
}

// The extension's files: its development folder when it has one, else its install folder.
Ref<String> extensionFolderOf(const Ref<Extension>& ext) {
    if (!String::isNullOrEmpty(ext->rootDir)) return ext->rootDir;
    return ExtensionManager::installFolder(ext);
}

}  // namespace

Program::StringRef Program::extensionBaseFolder(const StringRef& localName, const StringRef& assetsBaseOverride) {
    if (!String::isNullOrEmpty(assetsBaseOverride)) return assetsBaseOverride;
    if (String::isNullOrEmpty(localName)) return VX_STR("extensions/");
    return String::concat({VX_STR("extensions/").get(), localName.get(), VX_STR("/").get()});
}

Program::StringRef Program::interpolate(const StringRef& templateText, const Ref<TextMap>& values, bool quoteValues) {
    if (String::isNullOrEmpty(templateText)) return templateText;
    std::string_view t = templateText->view();
    std::string out;
    size_t i = 0;
    while (i < t.size()) {
        if (t[i] == '$' && i + 1 < t.size() && t[i + 1] == '{') {
            size_t close = t.find('}', i + 2);
            if (close == std::string_view::npos) {
                out += t.substr(i);
                break;
            }
            Ref<String> name = String::fromUtf8(t.substr(i + 2, close - i - 2));
            if (values && values->containsKey(name)) {
                Ref<String> value = values->get(name);
                if (!value) value = String::empty();
                out += quoteValues ? Vx::Lang::Process::shellQuote(value)->view() : value->view();
            } else {
                out += t.substr(i, close - i + 1);
            }
            i = close + 1;
            continue;
        }
        out += t[i++];
    }
    return String::fromUtf8(out);
}

Program::StringRef Program::interpolateCommand(const StringRef& templateText, const Ref<TextMap>& values) {
    return interpolate(templateText, values, true);
}

Ref<Vx::Json::JsonArray> Program::loadJsonArrayForMenu(const StringRef& folder, const StringRef& source) {
    Ref<String> path = String::concat({String::orEmpty(folder).get(), String::orEmpty(source).get()});
    try {
        // The menu file lies in the extension's own folder: opened beneath the folder's
        // descriptor, a path or a link that leads out of it is refused. A regular file only,
        // opened without waiting (a named pipe of the name would hold the menus' build), and
        // measured before it is read, since every rebuild reads it again.
        std::string read;
        int error = ENOENT;
        if (!String::isNullOrEmpty(source) && Vx::IO::File(folder).isDirectory()) {
            Vx::IO::ConfinedFolder beneath(folder);
            std::string relative;
            error = beneath.relativeOf(source->view(), relative)
                        ? beneath.readBytes(relative, read, Modules::Extensions::Extension::maxManifestBytes)
                        : Vx::IO::ConfinedFolder::outside;
        }
        if (error == ENOENT || error == ENOTDIR) {
            say({VX_STR("Program.loadJsonArrayForMenu: not found: ").get(), path.get()});
            return nullptr;
        }
        if (error != 0) {
            say({VX_STR("Program.loadJsonArrayForMenu: read: ").get(), path.get(), VX_STR(": ").get(),
                 Vx::IO::ConfinedFolder::describe(error, Modules::Extensions::Extension::maxManifestBytes).get()});
            return nullptr;
        }
        Vx::Ref<Vx::Lang::Array<uint8_t>> bytes = Vx::Lang::Array<uint8_t>::copyOf(read);
        // One character per byte, as the menu files of extensions are written.
        Ref<String> text = String::fromBytes(*bytes, VX_STR("ISO-8859-1"));
        auto parser = Vx::make<Vx::Json::JsonParser>(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
        Ref<Vx::Json::JsonValue> value = parser->parse();
        if (!value) return nullptr;
        return value->asArray();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        say({VX_STR("Program.loadJsonArrayForMenu: ").get(), e.message().get()});
        return nullptr;
    }
}

void Program::runExtensionCommand(const StringRef& extensionName, const StringRef& what, Action run) {
    VX_FRAME();
    using Checker = Modules::Extensions::ExtensionPermissionChecker;
    using Grants = Modules::Extensions::ExtensionGrants;
    Ref<String> execute = String::fromUtf8(Modules::Extensions::ExtensionPermission::systemExecute);
    if (Checker::check(extensionName, execute)) {
        run();
        return;
    }
    // An extension installed before its command lines asked for running them asks for the key
    // without the grant: the user is asked once, at its first command.
    Ref<ExtensionCatalog> catalog = Checker::getCatalog();
    Ref<Extension> ext = catalog ? catalog->findByLocalName(extensionName) : nullptr;
    const bool asks = ext && Checker::holds(ext, execute) && ExtensionManager::isInstalled(ext);
    if (asks && Grants::firstQuestion(extensionName, execute)) {
        Ref<Extension::TextList> asks = Vx::make<Extension::TextList>();
        asks->add(execute);
        showConfirm(VX_STR("Extension permissions"),
                    String::concat({String::orEmpty(ext->name).get(), VX_STR(" asks for these permissions: ").get(),
                                    Modules::Extensions::ExtensionPermission::shown(asks).get(),
                                    VX_STR(". They were not granted when it was installed: grant them and run ").get(),
                                    what.get(), VX_STR("?").get()}),
                    VX_STR("Grant"), VX_STR("Cancel"),
                    [extensionName, execute, run]() {
                        VX_FRAME();
                        auto keys = Vx::make<Extension::TextList>();
                        if (Ref<Extension::TextList> granted = Grants::granted(extensionName))
                            for (int32_t i = 0; i < granted->getSize(); i++) keys->add(granted->get(i));
                        if (!keys->contains(execute)) keys->add(execute);
                        try {
                            Grants::grant(extensionName, keys);
                        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
                            showAlert(VX_STR("The permissions could not be stored: ") + e.message());
                            return true;
                        }
                        run();
                        return true;
                    },
                    []() { return true; });
        return;
    }
    // The user said no: the reason is the user's answer. Otherwise the manifest never asked,
    // which its author is told how to mend.
    if (asks) {
        showAlert(String::concat({what.get(), VX_STR(" was not run: ").get(), String::orEmpty(ext->name).get(),
                                  VX_STR(" may not run commands (system.execute was not granted).").get()}));
        return;
    }
    try {
        Checker::require(extensionName, execute);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        showAlert(String::concat({what.get(), VX_STR(" was not run: ").get(), e.message().get()}));
    }
}

Ref<Program::TextMap> Program::jsonObjectToMap(const Ref<Vx::Json::JsonObject>& object) {
    auto map = Vx::make<TextMap>();
    auto keys = object->keys();
    for (int32_t i = 0; i < keys->getSize(); i++) {
        Ref<String> value = object->getString(keys->get(i));
        map->set(keys->get(i), value ? value : String::empty());
    }
    return map;
}

namespace {

// parseWorkspaceExtension's reading; `manifestDigest`, when given, receives the SHA-256 (hex) of
// the manifest text the record was read from.
Ref<Extension> readWorkspaceExtension(const Ref<String>& workspaceFolder, Ref<String>* manifestDigest) {
    VX_FRAME();
    if (String::isNullOrEmpty(workspaceFolder)) return nullptr;
    if (!Extensions::ExtensionsView::isExtensionFolder(workspaceFolder)) return nullptr;
    const bool joined = workspaceFolder->endsWith(VX_STR("/")) || workspaceFolder->endsWith(VX_STR(":"));
    Ref<String> separator = joined ? String::empty() : VX_STR("/");
    Ref<String> text;
    try {
        text = Extensions::ExtensionsView::readManifest(workspaceFolder);
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        say({VX_STR("[workspace-ext] ").get(), e.message().get()});
        return nullptr;
    }
    if (String::isNullOrEmpty(text)) return nullptr;
    if (manifestDigest) {
        // Part of what a grant is for: this manifest, as read here, in every byte.
        *manifestDigest = Modules::Extensions::ExtensionPermissionChecker::sha256Hex(text->view());
    }
    Ref<Extension> ext;
    try {
        auto parser = Vx::make<Vx::Json::JsonParser>(Vx::make<Vx::Util::Parsers::Text::TextParser>(text));
        Ref<Vx::Json::JsonValue> value = parser->parse();
        if (!value) return nullptr;
        ext = ExtensionCatalog::parseExtension(value->asObject());
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        say({VX_STR("[workspace-ext] parse failed: ").get(), e.message().get()});
        return nullptr;
    }
    if (!ext || String::isNullOrEmpty(ext->localName)) return nullptr;
    // An extension under development has plain items only.
    for (int32_t i = 0; i < ext->menuItems->getSize(); i++) ext->menuItems->get(i)->menuFrom = nullptr;
    Ref<String> dist = String::concat({workspaceFolder.get(), separator.get(), VX_STR("dist").get()});
    auto distFolder = Vx::make<Vx::IO::File>(dist);
    ext->rootDir = distFolder->exists() && distFolder->isDirectory()
                       ? String::concat({dist.get(), VX_STR("/").get()})
                       : String::concat({workspaceFolder.get(), separator.get()});
    return ext;
}

}  // namespace

Ref<Extension> Program::parseWorkspaceExtension(const StringRef& workspaceFolder) {
    return readWorkspaceExtension(workspaceFolder, nullptr);
}

void Program::runExtensionScript(const StringRef& script, const StringRef& localName, const StringRef& assetsBaseOverride,
                                 const Ref<Js::ScriptRunContext>& context, Action refresh) {
    VX_FRAME();
    Ref<String> base = extensionBaseFolder(localName, assetsBaseOverride);
    Ref<String> file = base + script;
    Ref<Settings> settings = Settings::current.get();
    Ref<String> folder = settings && settings->workspaceFolder ? settings->workspaceFolder : String::empty();
    if (pathEndsWithIgnoreCase(script, VX_STR(".vxs"))) {
        Ref<Js::ScriptRunContext> c = context ? context : Vx::make<Js::ScriptRunContext>();
        runExtensionVxsScript(file, base, localName, c->window, c->leftSlot, c->rightSlot, c->topSlot, c->bottomSlot,
                              c->appButtonBar, folder);
        return;
    }
    Js::JsExtensionHost::Refresh wrapped = [refresh](const StringRef&) {
        if (refresh) refresh();
        return true;
    };
    Js::JsExtensionHost::runScript(file, base, localName, context, folder, wrapped);
}

Ref<MenuItem> Program::makeExtensionMenuItem(const Ref<Extension>& ext, const Ref<ExtensionMenuItem>& item,
                                             StartupContext* c, Action itemRebuild) {
    using Checker = Modules::Extensions::ExtensionPermissionChecker;
    Ref<String> title = String::isNullOrEmpty(item->name) ? VX_STR("(unnamed)") : item->name;
    // The workspace's own extension runs under a name of its own, so its checks are its grant's,
    // never an installed extension's of the same local name. It is not installed: its commands
    // run in its own folder.
    const bool own = ext.get() == Checker::getWorkspaceExtension().get();
    Ref<String> installFolder = own ? extensionFolderOf(ext) : ExtensionManager::installFolder(ext);
    Ref<String> name = own ? Checker::workspaceIdentity(ext->localName) : String::orEmpty(ext->localName);
    auto run = [c, ext, item, installFolder, itemRebuild, name, title]() {
        VX_FRAME();
        Ref<CliApp> terminal = ensureWorkspaceTerminal();
        terminal->setWorkingDir(installFolder);
        if (!String::isNullOrEmpty(item->newFile)) {
            if (c->newUntitledAction) c->newUntitledAction(item->newFile);
            return;
        }
        if (!String::isNullOrEmpty(item->script)) {
            runExtensionScript(item->script, name, ext->rootDir, runContext(c, terminal), itemRebuild);
            return;
        }
        if (!String::isNullOrEmpty(item->viewTemplate)) {
            // The form's OK runs the item's command in the command line, which shows it.
            showTerminal(c, terminal);
            Ref<String> base = extensionBaseFolder(ext->localName, ext->rootDir);
            mountExtensionForm(base + item->viewTemplate, item->command, item->interactive, c, name, base);
            return;
        }
        showTerminal(c, terminal);
        if (!String::isNullOrEmpty(item->command) && !item->command->equals(VX_STR("/cli").get())) {
            // A command line runs as the user: only with the extension's grant to run commands.
            runExtensionCommand(name, String::concat({VX_STR("\"").get(), title.get(), VX_STR("\"").get()}),
                                [terminal, item]() {
                                    if (item->interactive)
                                        terminal->executeInteractive(item->command,
                                                                     Vx::Lang::ChildEnvironment::WithoutSecrets);
                                    else
                                        terminal->execute(item->command, Vx::Lang::ChildEnvironment::WithoutSecrets);
                                    focusCliApp(terminal);
                                    return true;
                                });
        }
    };
    return Vx::make<MenuItem>(title, [c, ext, item, own, run](const Ref<MenuItem>&) {
        VX_FRAME();
        if (!own || !String::isNullOrEmpty(item->newFile)) {
            run();
            return true;
        }
        // A menu built for an earlier manifest: the rebuild that follows it brings the items of
        // the one read now.
        if (ext.get() != Checker::getWorkspaceExtension().get()) return true;
        if (Checker::workspaceGranted()) {
            run();
            return true;
        }
        // Anything in the workspace may have been written by the agent: the extension runs only
        // with what the user grants it, for this workspace and this manifest.
        Ref<Extension::TextList> asks = Checker::workspaceAsks();
        std::string keys = Modules::Extensions::ExtensionPermission::shown(asks)->toStdString();
        Ref<String> folder = workspaceFolderOf(c);
        showConfirm(VX_STR("Extension permissions"),
                    String::fromUtf8(String::orEmpty(ext->name)->toStdString() + ", the extension of this workspace (" +
                                     folder->toStdString() + "), asks for these permissions: " + keys +
                                     ". It is not installed: grant them for this workspace and run it?"),
                    VX_STR("Grant"), VX_STR("Cancel"),
                    [ext, run]() {
                        VX_FRAME();
                        if (ext.get() != Checker::getWorkspaceExtension().get()) return true;
                        try {
                            Checker::grantWorkspace();
                        } catch (Vx::Raised<Vx::Lang::Exception>& e) {
                            showAlert(VX_STR("The permissions could not be stored: ") + e.message());
                            return true;
                        }
                        run();
                        return true;
                    },
                    []() { return true; });
        return true;
    });
}

Ref<MenuItem> Program::makeMenuFromChild(const StringRef& title, const StringRef& command, bool interactive,
                                         const StringRef& workingFolder, StartupContext* c, const StringRef& extensionName) {
    return Vx::make<MenuItem>(title, [c, title, command, interactive, workingFolder, extensionName](const Ref<MenuItem>&) {
        VX_FRAME();
        Ref<CliApp> terminal = ensureWorkspaceTerminal();
        terminal->setWorkingDir(workingFolder);
        showTerminal(c, terminal);
        if (!String::isNullOrEmpty(command)) {
            runExtensionCommand(extensionName, String::concat({VX_STR("\"").get(), title.get(), VX_STR("\"").get()}),
                                [terminal, command, interactive]() {
                                    if (interactive)
                                        terminal->executeInteractive(command, Vx::Lang::ChildEnvironment::WithoutSecrets);
                                    else
                                        terminal->execute(command, Vx::Lang::ChildEnvironment::WithoutSecrets);
                                    focusCliApp(terminal);
                                    return true;
                                });
        }
        return true;
    });
}

void Program::appendMenuFromItems(const Ref<MenuItem>& parent, const Ref<Extension>& ext,
                                  const Ref<ExtensionMenuItem>& item, const StringRef& extensionFolder, StartupContext* c) {
    VX_FRAME();
    Ref<Modules::Extensions::ExtensionMenuFrom> from = item->menuFrom;
    if (!from) return;
    Ref<String> base = extensionBaseFolder(ext->localName, ext->rootDir);
    Ref<String> path = base + String::orEmpty(from->source);
    Ref<Vx::Json::JsonArray> rows = loadJsonArrayForMenu(base, from->source);
    if (!rows) return;
    Ref<String> prefix = String::isNullOrEmpty(item->name) ? String::empty() : item->name + ": ";
    // One extension's malformed file costs that file's items, not the rest of the menu (nor,
    // at start-up, the IDE).
    std::vector<Ref<MenuItem>> made;
    try {
        for (int32_t i = 0; i < rows->size(); i++) {
            Ref<TextMap> values = jsonObjectToMap(rows->getJsonObject(i));
            Ref<String> title = prefix + interpolate(from->label ? from->label : String::empty(), values, false);
            Ref<String> command = interpolateCommand(from->command, values);
            made.push_back(makeMenuFromChild(title, command, from->interactive, extensionFolder, c, ext->localName));
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        say({VX_STR("Program.loadJsonArrayForMenu: ").get(), path.get(), VX_STR(": entry ").get(),
             String::fromUtf8(std::to_string(made.size())).get(), VX_STR(": ").get(), e.message().get()});
        return;
    }
    for (const Ref<MenuItem>& child : made) parent->addSubItem(child);
}

void Program::appendExtensionToMenu(StartupContext* c, const Ref<Extension>& ext, Action itemRebuild) {
    VX_FRAME();
    auto submenu = Vx::make<MenuItem>(ext->name ? ext->name : String::empty(), [](const Ref<MenuItem>&) { return true; });
    Ref<String> folder = extensionFolderOf(ext);
    bool anyFrom = false;
    for (int32_t i = 0; i < ext->menuItems->getSize(); i++) {
        Ref<ExtensionMenuItem> item = ext->menuItems->get(i);
        if (item->menuFrom) anyFrom = true;
        else submenu->addSubItem(makeExtensionMenuItem(ext, item, c, itemRebuild));
    }
    if (anyFrom) {
        submenu->addSubItem(MenuItem::separatorItem());
        for (int32_t i = 0; i < ext->menuItems->getSize(); i++)
            if (ext->menuItems->get(i)->menuFrom) appendMenuFromItems(submenu, ext, ext->menuItems->get(i), folder, c);
    }
    c->extensionsMenu->addItem(submenu);
}

void Program::rebuildExtensionsMenu(const Ref<StartupContext>& context) {
    VX_FRAME();
    StartupContext* c = context.get();
    if (!c->extensionsMenu) return;
    c->extensionsMenu->items = Vx::make<Vx::Collections::List<Ref<MenuItem>>>();
    if (c->extensionsFixedItems)
        for (int32_t i = 0; i < c->extensionsFixedItems->getSize(); i++)
            c->extensionsMenu->addItem(c->extensionsFixedItems->get(i));
    if (!c->extensionCatalog) {
        if (c->mainWindow && c->menuStrip) c->mainWindow->setMenuStrip(c->menuStrip);
        return;
    }
    Ref<ExtensionCatalog> catalog = c->extensionCatalog;
    catalog->loadInstalled(ExtensionManager::extensionsDir());
    AiProviderRegistry::rebuild(catalog, ExtensionManager::extensionsDir());
    CommandPath::rebuild(catalog);
    // The items live in the context's menu: they hold it by a plain pointer, not a reference,
    // or the context would keep itself alive.
    Action itemRebuild = [c]() {
        scheduleExtensionsMenuRebuild(Ref<StartupContext>(c));
        return true;
    };
    Ref<String> workspace = workspaceFolderOf(c);
    Ref<String> manifestDigest;
    Ref<Extension> workspaceExt = readWorkspaceExtension(workspace, &manifestDigest);
    Modules::Extensions::ExtensionPermissionChecker::setWorkspaceExtension(workspaceExt, workspace, manifestDigest);
    auto entries = catalog->entries;
    for (int32_t i = 0; i < entries->getSize(); i++) {
        Ref<Extension> ext = entries->get(i);
        if (!ExtensionManager::isInstalled(ext)) continue;
        if (ext->menuItems->isEmpty()) continue;
        appendExtensionToMenu(c, ext, itemRebuild);
    }
    if (workspaceExt && !workspaceExt->menuItems->isEmpty()) {
        // Shown apart from the installed extensions, never in place of one: named like one of
        // theirs, it says that it is the workspace's.
        const int32_t before = c->extensionsMenu->items->getSize();
        appendExtensionToMenu(c, workspaceExt, itemRebuild);
        Ref<MenuItem> added = c->extensionsMenu->items->getLast();
        for (int32_t i = 0; i < before; i++) {
            Ref<String> other = c->extensionsMenu->items->get(i)->title;
            if (other && added->title && other->equals(added->title.get())) {
                added->title = added->title + " (workspace)";
                break;
            }
        }
    }
    if (c->mainWindow && c->menuStrip) c->mainWindow->setMenuStrip(c->menuStrip);
}

void Program::scheduleExtensionsMenuRebuild(const Ref<StartupContext>& context) {
    Ref<StartupContext> keep = context;
    Vx::Threading::TaskScheduler::schedule(Vx::Threading::TaskThreadType::MAIN, [keep]() { rebuildExtensionsMenu(keep); });
}

}  // namespace RiDir
