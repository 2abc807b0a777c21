// RiDir::Extensions::ExtensionsView: the content of the "Manage extensions" dialog: the
// catalog's extensions as searchable cards on the left, and a detail pane on the right with the
// chosen extension's facts, a version picker and the buttons that install, update or remove it.
//
// Network work and installs run on the extensions worker (IdeTasks::EXTENSIONS): the registry
// refresh at the first attach, the version list when a card is chosen, and every install. Each
// job captures the window and ends by posting one applier to it; the view changes only on the
// main thread. An install grants the extension the permissions its card showed (stored
// outside its folder, ExtensionGrants); a release that asks for more is asked about again
// before it counts as installed. One install per extension runs at a time. While a release is
// fetched and unpacked the detail pane offers Cancel, which ends the install within a second
// or so (ExtensionInstallRun), as its time limit does: the worker then takes the next job.
//
// The class-wide operations (ExtensionsViewAuthoring.cpp) author extensions: a new extension
// folder from the built-in template, and the open workspace installed as an extension.
#pragma once

#include <cstdint>

#include "foundation/collections/HashMap.h"
#include "foundation/lang/Function.h"
#include "ide/extensions/window/ExtensionRowRef.h"
#include "ide/extensions/ExtensionCatalog.h"
#include "ide/extensions/ExtensionManager.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/DropDown.h"
#include "toolkit/controls/Panel.h"
#include "toolkit/controls/VStack.h"
#include "toolkit/text/Label.h"
#include "toolkit/text/TextField.h"
#include "toolkit/text/WrappedTextView.h"
#include "toolkit/window/Window.h"

namespace RiDir::Extensions {

class ExtensionsView : public Vx::Uix::VStack {
    VX_OBJECT(ExtensionsView, "RiDir.Extensions.ExtensionsView", Vx::Uix::VStack)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using ExtensionRef = Vx::Ref<Modules::Extensions::Extension>;
    using EntryList = Modules::Extensions::ExtensionCatalog::EntryList;
    using TextList = Modules::Extensions::Extension::TextList;
    using Callback = Vx::Lang::Function<void()>;

    static constexpr double detailPaneWidth = 300.0;
    // The refresh's connect, send and receive limit, and its limit for the whole refresh.
    static inline int32_t refreshTimeoutSeconds = 20;
    static inline int32_t refreshDeadlineSeconds = 60;

    explicit ExtensionsView(const Vx::Ref<Modules::Extensions::ExtensionCatalog>& catalog);

    void onAttach(const Vx::Ref<Vx::Uix::ViewContext>& context) override;

    // The list.
    void applySearch(const StringRef& text);
    void rebuildCards();
    void appendCard(const ExtensionRef& extension);
    bool matchesQuery(const ExtensionRef& extension) const;
    static StringRef cardSubtitle(const ExtensionRef& extension);
    void updateCountLabel(int32_t shown, int32_t total);

    // The detail pane.
    void selectExtension(const ExtensionRef& extension);
    void refreshDetailFacts();
    void refreshDetailButtons();
    void setDetailControlsVisible(bool visible);
    StringRef selectedVersion() const;
    static bool isFromRegistry(const ExtensionRef& extension);
    static StringRef joinStrings(const Vx::Ref<TextList>& items);
    bool performDetailAction();
    bool performDetailUninstall();
    // Cancels the chosen extension's install while its release is fetched or unpacked.
    bool performDetailCancel();
    void setStatus(const StringRef& text);
    void requestLayoutAndRepaint();
    Vx::Uix::View* hostLayer() const;
    Vx::Uix::Window* getOwnerWindow() const;

    // The flows (ExtensionsViewFlows.cpp).
    // The registry's address: config/extensions.json's repoBaseUrl, else the registryBaseUrl
    // setting; null when neither is set.
    static StringRef registryAddress();
    void refreshFromRepoOffMain();
    void applyRepoRefresh(const Vx::Ref<EntryList>& extensions, const StringRef& error);
    void fetchVersionsOffMain(const ExtensionRef& extension);
    void applyVersions(const StringRef& localName, const Vx::Ref<TextList>& versions);
    void installVersionOffMain(const ExtensionRef& extension, const StringRef& version, Vx::Uix::Window* window);
    void handleInstall(const ExtensionRef& extension);
    void runInstallResourcesOffMain(const ExtensionRef& extension, Vx::Uix::Window* window);
    void runInstallLocalOffMain(const ExtensionRef& extension, Vx::Uix::Window* window);
    void applyInstallResult(const ExtensionRef& extension, const StringRef& error,
                            const Vx::Ref<Modules::Extensions::StagedRelease>& staged, bool needsGrant);
    // Stores the grant, then puts the staged release in place on the extensions worker.
    void commitOffMain(const Vx::Ref<Modules::Extensions::StagedRelease>& staged);
    // The unpacking limits of the current settings.
    static Modules::Extensions::ExtensionManager::UnpackLimits unpackLimits();
    // What a release's permissions must stay within to install without asking.
    static Vx::Ref<TextList> grantBasis(const ExtensionRef& extension);
    static bool coversAll(const Vx::Ref<TextList>& basis, const Vx::Ref<TextList>& asked);
    void handleUninstall(const ExtensionRef& extension);
    static void maybeApplyGitProvider(const ExtensionRef& extension, bool installed);
    // Whether an install of the extension is queued or running.
    bool isInstalling(const ExtensionRef& extension) const;

    // Authoring (ExtensionsViewAuthoring.cpp).
    static StringRef createFromTemplate(const StringRef& displayName, const StringRef& localName,
                                        const StringRef& parentDir);
    static bool isSafeLocalName(const StringRef& name);
    static StringRef joinPath(const StringRef& a, const StringRef& b);
    static void copyTemplate(const StringRef& templateDir, const StringRef& destination, const StringRef& displayName,
                             const StringRef& localName);
    static StringRef substitutePlaceholders(const StringRef& text, const StringRef& displayName,
                                            const StringRef& localName);
    static StringRef replaceAll(const StringRef& text, const StringRef& token, const StringRef& replacement);
    // Whether the folder holds an extension.json that is a regular file.
    static bool isExtensionFolder(const StringRef& folder);
    // The folder's extension.json, read without waiting on anything that is no regular file,
    // within the bound of every extension's manifest.
    static StringRef readManifest(const StringRef& folder);
    static constexpr int64_t maxManifestBytes = Modules::Extensions::Extension::maxManifestBytes;
    // Installs the workspace as an extension; `skipped` (may be null) receives "name: reason"
    // for each top-level entry left out that is no regular file.
    static StringRef installFromWorkspace(const StringRef& workspace, const Vx::Ref<TextList>& skipped = nullptr);
    static void appendCatalogStanza(const StringRef& stanza);
    static StringRef templateDir();

    Vx::Ref<Modules::Extensions::ExtensionCatalog> catalog;
    // Run after an install, a registry load and every uninstall.
    Callback onInstalled;
    bool repoRefreshStarted = false;
    Vx::Ref<Vx::Uix::Label> statusLabel;
    Vx::Ref<Vx::Uix::VStack> cardsStack;
    Vx::Ref<Vx::Uix::TextField> searchField;
    StringRef query;
    Vx::Ref<Vx::Uix::Label> countLabel;
    Vx::Ref<Vx::Collections::List<Vx::Ref<ExtensionRowRef>>> rowRefs;
    ExtensionRef selected;
    Vx::Ref<Vx::Uix::Panel> detailPane;
    Vx::Ref<Vx::Uix::Label> detailTitle;
    Vx::Ref<Vx::Uix::WrappedTextView> detailBody;
    Vx::Ref<Vx::Uix::WrappedTextView> detailFacts;
    Vx::Ref<Vx::Uix::Label> detailVersionLabel;
    Vx::Ref<Vx::Uix::DropDown> versionDropDown;
    Vx::Ref<Vx::Uix::Button> primaryActionBtn;
    Vx::Ref<Vx::Uix::Button> uninstallBtn;
    Vx::Ref<Vx::Uix::Button> cancelBtn;

private:
    Vx::Ref<Vx::Uix::Button> styleSubtleButton(const Vx::Ref<Vx::Uix::Button>& button) const;
    void markInstalling(const ExtensionRef& extension, bool installing);
    // A new run for the extension's install, kept until the job's result arrives.
    Vx::Ref<Modules::Extensions::ExtensionInstallRun> startRun(const ExtensionRef& extension);
    // The run of the extension's install while its release is staged; null otherwise.
    Vx::Ref<Modules::Extensions::ExtensionInstallRun> runOf(const ExtensionRef& extension) const;
    void adoptInstalledRecord(const ExtensionRef& extension);

    uint8_t sidebarPen, statusPen, textPen, brightPen, mutedPen, borderPen, accentPen, greenPen, editorPen,
        selectionPen, hoverPen;
    // Local names with an install queued or running.
    Vx::Ref<TextList> installing;
    // The runs of the installs whose releases are being staged, by local name.
    Vx::Ref<Vx::Collections::HashMap<StringRef, Vx::Ref<Modules::Extensions::ExtensionInstallRun>>> runs;
};

}  // namespace RiDir::Extensions
