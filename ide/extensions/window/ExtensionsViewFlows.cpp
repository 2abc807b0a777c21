// The Manage extensions window's flows: the registry refresh, the version list, the installs
// (each a job on the extensions worker ending in one applier posted to the window) and the
// uninstall on the main thread.
#include "foundation/lang/LogLine.h"
#include "ide/extensions/window/ExtensionsView.h"

#include <algorithm>
#include <chrono>

#include "foundation/lang/Exception.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/web/WebClient.h"
#include "ide/account/RegistryAuth.h"
#include "ide/apps/IdeTasks.h"
#include "ide/extensions/window/ExtensionInstallApplier.h"
#include "ide/extensions/window/ExtensionRepoRefreshApplier.h"
#include "ide/extensions/window/ExtensionVersionsApplier.h"
#include "ide/program/Program.h"
#include "ide/extensions/ExtensionGrants.h"
#include "ide/extensions/ExtensionManager.h"
#include "ide/extensions/ExtensionPermission.h"
#include "ide/extensions/registry/RegistryAddress.h"
#include "ide/extensions/registry/RegistryClient.h"
#include "ide/extensions/StagedRelease.h"
#include "ide/settings/ExtensionsConfig.h"
#include "ide/settings/Settings.h"

namespace RiDir::Extensions {

using Modules::Extensions::ExtensionCatalog;
using Modules::Extensions::ExtensionGrants;
using Modules::Extensions::ExtensionManager;
using Modules::Extensions::RegistryAddress;
using Modules::Extensions::RegistryClient;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

namespace {

// Success is the 2xx range with both ends included: 200 and 204 pass, 304 and 404 do not.
bool ok(const Ref<Vx::Web::Client::HttpResponse>& response) {
    return response && response->getStatusCode() >= 200 && response->getStatusCode() <= 299;
}

// A record of its own for an install job: the job merges the installed manifest into the
// record it installs, which must not be one the main thread is reading. The lists are shared;
// the merge replaces them rather than changing them.
ExtensionsView::ExtensionRef jobRecord(const ExtensionsView::ExtensionRef& from) {
    // A field missing from this list reaches the job with its default value, so a field added to
    // Extension that staging, the permission check or applyInstallResult reads has to be copied
    // here too.
    auto ext = make<Modules::Extensions::Extension>();
    ext->name = from->name;
    ext->description = from->description;
    ext->type = from->type;
    ext->remoteIdentifier = from->remoteIdentifier;
    ext->localName = from->localName;
    ext->onInstall = from->onInstall;
    ext->version = from->version;
    ext->resources = from->resources;
    ext->path = from->path;
    ext->menuItems = from->menuItems;
    ext->fileEditors = from->fileEditors;
    ext->aiProviders = from->aiProviders;
    ext->templates = from->templates;
    ext->skills = from->skills;
    ext->permissions = from->permissions;
    ext->platforms = from->platforms;
    ext->rootDir = from->rootDir;
    ext->registryBaseUrl = from->registryBaseUrl;
    return ext;
}

// A null list comes out as an empty one, so callers get a list in every case. grantBasis leans on
// this: an extension without a stored grant yields an empty basis rather than null. The copy also
// keeps a job's list apart from later changes to the source.
Ref<ExtensionsView::TextList> copyOf(const Ref<ExtensionsView::TextList>& list) {
    auto out = make<ExtensionsView::TextList>();
    for (int32_t i = 0; list && i < list->getSize(); i++) out->add(list->get(i));
    return out;
}

// The result must not be null even for an exception without text, because the appliers' receivers
// tell failure from success by testing the error for null. A null here would make a failed install
// read as a finished one.
Ref<String> messageOf(const Vx::Raised<Vx::Lang::Exception>& failure) {
    return failure.message() ? failure.message() : VX_STR("unknown failure");
}

}  // namespace

// The config file's address wins and is returned as it stands; the trimming below applies to the
// setting alone. Callers append paths that start with a slash, so the setting loses its trailing
// ones.
Ref<String> ExtensionsView::registryAddress() {
    Ref<String> base = ExtensionsConfig::getRepoBaseUrl();
    if (!String::isNullOrEmpty(base)) return base;
    Ref<Settings> settings = Settings::current.get();
    if (!settings || String::isNullOrEmpty(settings->registryBaseUrl)) return nullptr;
    Ref<String> url = settings->registryBaseUrl->trim();
    while (url->endsWith(VX_STR("/"))) url = url->substring(0, static_cast<uint32_t>(url->length() - 1));
    // With the setting " host/api// " the result is "host/api"; a setting made of blanks or
    // slashes alone ends up empty and counts as no address.
    return url->isEmpty() ? nullptr : url;
}

// Everything that belongs to the main thread (the window, the address, the limits, the status
// line) is read or set before the job is scheduled. The job works on captured values and hands its
// outcome to applyRepoRefresh through the applier.
void ExtensionsView::refreshFromRepoOffMain() {
    VX_FRAME();
    Vx::Uix::Window* window = getOwnerWindow();
    if (!window) return;
    Ref<String> base = registryAddress();
    if (!base) {
        setStatus(RegistryAuth::noAddressText);
        return;
    }
    setStatus(VX_STR("Loading extensions from ") + base + "...");
    // The job can run long after this method has returned, so it captures references to the view
    // and the window, not the raw pointers.
    Ref<ExtensionsView> view(this);
    Ref<Vx::Uix::Window> target(window);
    // The limits are static and can be changed at run time; copying them here fixes them for this
    // refresh, including the number its timeout message names.
    int32_t timeout = refreshTimeoutSeconds;
    int32_t deadline = refreshDeadlineSeconds;
    Vx::Threading::TaskScheduler::schedule(IdeTasks::EXTENSIONS, [view, target, base, timeout, deadline]() {
        VX_FRAME();
        Ref<EntryList> result;
        Ref<String> error;
        try {
            // A registry that accepts and never answers, or answers each of many requests slowly,
            // must not hold the worker for good: one deadline holds for the whole refresh.
            auto web = make<Vx::Web::Client::WebClient>();
            web->timeoutSeconds = timeout;
            // This bound covers the listing and the fallback feed. The loop over the entries
            // switches the same client to the bound for a single entry.
            web->maxBodyBytes = RegistryClient::maxListingBytes;
            // A steady clock, so setting the system time during a refresh neither stretches nor
            // cuts the deadline.
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(deadline);
            // Requests of this refresh go through this lambda so that they share one budget: each
            // gets what the earlier ones left over, not a fresh limit.
            auto get = [&](const Ref<String>& url) {
                // With a limit of 60 s and 12.3 s spent, 47700 ms are left and the client gets 48
                // s. One millisecond left still gives 1 s, so the client is not handed a limit of
                // 0; at 0 ms or less the request is not made at all.
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
                if (left <= 0)
                    VX_FAIL(VX_STR("the registry did not answer within ") + String::fromUtf8(std::to_string(deadline)) + " s");
                // The client counts whole seconds: what is left, rounded up.
                web->deadlineSeconds = static_cast<int32_t>((left + 999) / 1000);
                return web->get(url);
            };
            auto list = make<EntryList>();
            Ref<Vx::Web::Client::HttpResponse> response = get(base + "/extensions");
            if (ok(response)) list = ExtensionCatalog::parseRegistryList(response->getBodyAsString(), base);
            // The list is empty both when the listing answered outside 2xx and when it named
            // nothing; in either case the single feed file is tried. A request that raises skips
            // this fallback and ends the refresh in the outer catch.
            if (list->isEmpty()) {
                Ref<String> feed = base + "/all-extensions.json";
                response = get(feed);
                if (!ok(response))
                    error = String::concat({VX_STR("HTTP ").get(), String::fromUtf8(std::to_string(response->getStatusCode())).get(),
                                            VX_STR(" from ").get(), feed.get()});
                else
                    result = ExtensionCatalog::parseFeed(response->getBodyAsString(), base);
            } else {
                // The listing names the extensions, and one more request per entry fills in its
                // version's details, changing the entry in place. An entry without a version has
                // no such address and stays as the listing gave it.
                for (int32_t i = 0; i < list->getSize(); i++) {
                    const Ref<Modules::Extensions::Extension>& entry = list->get(i);
                    if (String::isNullOrEmpty(entry->version)) continue;
                    Ref<String> url = base + "/extensions/" + RegistryAddress::segment(entry->localName) + "/v/" +
                                      RegistryAddress::segment(entry->version);
                    // Checked outside the inner try, so running out of time goes straight to the
                    // outer catch. The same failure raised by get() inside the try lands in the
                    // inner catch first, which looks at the clock again to tell it from a single
                    // entry's failure.
                    if (std::chrono::steady_clock::now() >= end)
                        VX_FAIL(VX_STR("the registry did not answer within ") + String::fromUtf8(std::to_string(deadline)) + " s");
                    // One entry whose details cannot be fetched or parsed must not cost the user
                    // the whole listing.
                    try {
                        web->maxBodyBytes = RegistryClient::maxEntryBytes;
                        Ref<Vx::Web::Client::HttpResponse> details = get(url);
                        if (ok(details)) ExtensionCatalog::applyVersion(entry, details->getBodyAsString());
                    } catch (Vx::Raised<Vx::Lang::Exception>&) {
                        // This entry stays without its version's details, unless the
                        // refresh's time is up.
                        if (std::chrono::steady_clock::now() >= end)
                            VX_FAIL(VX_STR("the registry did not answer within ") +
                                    String::fromUtf8(std::to_string(deadline)) + " s");
                    }
                }
                // The filter runs after the loop so that it judges entries with their version's
                // details applied.
                result = ExtensionCatalog::filterForPlatform(list);
            }
        } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
            error = messageOf(failure);
            result = nullptr;
        }
        // Posted outside the try, so a failed refresh reports as well; otherwise the status line
        // would stay at "Loading extensions".
        target->postToMainThread(make<ExtensionRepoRefreshApplier>(view, result, error));
    });
}

// Main-thread end of the refresh. The error is looked at first, and both early returns leave the
// catalog and the cards as they were, so extensions already listed stay usable when the registry
// cannot be reached.
void ExtensionsView::applyRepoRefresh(const Ref<EntryList>& extensions, const Ref<String>& error) {
    VX_FRAME();
    if (error) {
        setStatus(VX_STR("Repo load failed: ") + error);
        return;
    }
    if (!extensions) {
        setStatus(VX_STR("Repo returned no extensions."));
        return;
    }
    // The number shown is what the merge reports, and 0 when the view has no catalog.
    int32_t count = catalog ? catalog->mergeRemote(extensions) : 0;
    setStatus(VX_STR("Loaded ") + String::fromUtf8(std::to_string(count)) + " extension(s) from repo.");
    rebuildCards();
    requestLayoutAndRepaint();
    // Comes after the merge and the rebuild, so the callback finds the catalog already holding the
    // new entries.
    if (onInstalled) onInstalled();
}

// A record without a registry address has no version list to ask for, so nothing is scheduled for
// it. The job captures the address and the name as strings and so does not touch the record while
// the main thread uses it.
void ExtensionsView::fetchVersionsOffMain(const ExtensionRef& extension) {
    VX_FRAME();
    if (!extension || String::isNullOrEmpty(extension->registryBaseUrl)) return;
    Vx::Uix::Window* window = getOwnerWindow();
    if (!window) return;
    Ref<String> base = extension->registryBaseUrl;
    Ref<String> localName = extension->localName;
    Ref<ExtensionsView> view(this);
    Ref<Vx::Uix::Window> target(window);
    Vx::Threading::TaskScheduler::schedule(IdeTasks::EXTENSIONS, [view, target, base, localName]() {
        auto versions = make<TextList>();
        try {
            auto client = make<RegistryClient>();
            client->baseUrl = base;
            // Only the first page is asked for, so the drop-down offers the versions on that page
            // and no older ones beyond it.
            Ref<Modules::Extensions::ExtensionVersionPage> page = client->listVersions(localName, 1);
            for (int32_t i = 0; i < page->items->getSize(); i++) versions->add(page->items->get(i)->version);
        } catch (Vx::Raised<Vx::Lang::Exception>&) {
            // The drop-down keeps the latest version the listing named.
        }
        // A failed request posts an empty list, which applyVersions ignores; that is how the
        // drop-down keeps what it had.
        target->postToMainThread(make<ExtensionVersionsApplier>(view, localName, versions));
    });
}

// The answer may arrive after the user has chosen another card, so it is dropped unless its name
// matches the current selection. Names are compared, not records, because adoptInstalledRecord can
// replace the selected record meanwhile.
void ExtensionsView::applyVersions(const Ref<String>& localName, const Ref<TextList>& versions) {
    VX_FRAME();
    if (!selected || !versions || versions->isEmpty()) return;
    if (!selected->localName || !localName || !selected->localName->equals(localName.get())) return;
    versionDropDown->clearItems();
    for (int32_t i = 0; i < versions->getSize(); i++) versionDropDown->addItem(versions->get(i));
    // The first entry is the fallback and the installed version is selected second, so it wins.
    // With 1.4, 1.3 and 1.2 listed, 1.3 is chosen when it is installed and 1.4 when nothing is.
    versionDropDown->setSelectedIndex(0);
    Ref<String> have = ExtensionManager::installedVersion(selected);
    if (!have->isEmpty()) versionDropDown->setSelectedLabel(have);
    // Has to follow the selection: run earlier, it would work from a list that was just cleared or
    // not yet set to the installed version.
    refreshDetailButtons();
    requestLayoutAndRepaint();
}

// Without settings the defaults of UnpackLimits stand. The install flows call this on the main
// thread and pass the result to the job by value, so a settings change does not move the limits of
// an install already queued.
ExtensionManager::UnpackLimits ExtensionsView::unpackLimits() {
    ExtensionManager::UnpackLimits limits;
    if (Ref<Settings> settings = Settings::current.get()) {
        limits.maxBytes = settings->extensionUnpackMaxBytes;
        limits.maxEntries = settings->extensionUnpackMaxEntries;
    }
    return limits;
}

// What a release's permissions are held against: for an update the grant stored for the
// installed version (nothing when none was stored), for a first install the card the user
// chose it from.
Ref<ExtensionsView::TextList> ExtensionsView::grantBasis(const ExtensionRef& extension) {
    // If the stored grant is {a, b} and the new release asks for {a, b, c}, the user is asked. An
    // installed extension without a stored grant gives an empty basis, so a release that wants
    // even one permission is asked about.
    if (!ExtensionManager::isInstalled(extension)) return copyOf(extension->permissions);
    return copyOf(ExtensionGrants::granted(extension->localName));
}

// Installs the version picked in the detail pane: fetches that version's record, stages its
// release and lets applyInstallResult decide on the main thread whether to commit or to ask first.
// A second call for an extension already in work returns without doing anything.
void ExtensionsView::installVersionOffMain(const ExtensionRef& extension, const Ref<String>& version,
                                           Vx::Uix::Window* window) {
    VX_FRAME();
    if (!window || isInstalling(extension)) return;
    // Marked before the job is scheduled, not when it starts, so a second click while the job
    // waits in the queue is refused too. The mark is lifted by applyInstallResult or by declining
    // the permissions.
    markInstalling(extension, true);
    // Taken before the job starts: staging may replace the record's permissions with those of the
    // release, and comparing the release with itself would find nothing to ask about.
    Ref<TextList> basis = grantBasis(extension);
    ExtensionManager::UnpackLimits limits = unpackLimits();
    Ref<ExtensionsView> view(this);
    Ref<Vx::Uix::Window> target(window);
    Ref<Modules::Extensions::ExtensionInstallRun> run = startRun(extension);
    Vx::Threading::TaskScheduler::schedule(IdeTasks::EXTENSIONS, [view, target, extension, version, basis, limits, run]() {
        // Stays the card's record until the registry has answered, so a failure before that still
        // posts a record with a name and a local name.
        ExtensionRef installed = extension;
        Ref<String> error;
        Ref<Modules::Extensions::StagedRelease> staged;
        try {
            // Without a registry address or a chosen version there is nothing to look up, and the
            // record's own resources are staged as they are.
            if (!String::isNullOrEmpty(extension->registryBaseUrl) && !String::isNullOrEmpty(version)) {
                // A name no install can take is refused before the release is fetched.
                ExtensionManager::requireOwnFolder(extension->localName);
                // The job may have waited behind others on the worker, so a cancel from that time
                // is noticed before the first request.
                run->check();
                auto client = make<RegistryClient>();
                client->baseUrl = extension->registryBaseUrl;
                // The release's details are the install's first wait: Cancel and its time
                // limit end it as they end the downloads.
                client->client()->stopRequested = [run] { return run->shouldStop(); };
                // 12400 ms left become 13 s. When nothing is left the quotient is 0 or less, and
                // the lower bound of 1 keeps the client from being given that value.
                client->client()->deadlineSeconds = static_cast<int32_t>(std::max<int64_t>((run->millisLeft() + 999) / 1000, 1));
                try {
                    installed = client->getVersion(extension->localName, version);
                } catch (Vx::Raised<Vx::Lang::Exception>&) {
                    // If the request broke off because the run was stopped, check() raises the
                    // run's own reason in place of the client's. Otherwise the original failure is
                    // passed on unchanged.
                    run->check();
                    throw;
                }
            }
            // Staging downloads and unpacks but does not touch an installed copy; that waits for
            // commitOffMain, after the permissions are settled.
            staged = ExtensionManager::stageFromResources(installed, limits, run);
        } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
            error = messageOf(failure);
            if (staged) staged->discard();
            staged = nullptr;
        }
        // Compared after staging, when the record holds what the release itself asks for. The job
        // only works out the answer; the question is put to the user on the main thread.
        bool asks = staged && !coversAll(basis, installed->permissions);
        target->postToMainThread(make<ExtensionInstallApplier>(view, installed, error, staged, asks));
    });
}

// A subset test in which order and duplicates do not matter: {a, b} covers {b} but not {b, c}. An
// empty or null request is covered by any basis, even a null one; a null basis covers nothing
// else.
bool ExtensionsView::coversAll(const Ref<TextList>& basis, const Ref<TextList>& asked) {
    for (int32_t i = 0; asked && i < asked->getSize(); i++)
        if (!basis || !basis->contains(asked->get(i))) return false;
    return true;
}

void ExtensionsView::handleInstall(const ExtensionRef& extension) {
    VX_FRAME();
    setStatus(VX_STR("Installing ") + extension->name + "...");
    Vx::Uix::Window* window = getOwnerWindow();
    if (!window || isInstalling(extension)) return;
    // Downloadable resources take precedence over files already on disk. With neither, no job is
    // scheduled and no mark is set, so there is nothing to undo.
    if (!extension->resources->isEmpty()) {
        runInstallResourcesOffMain(extension, window);
    } else if (ExtensionManager::isStagedOnDisk(extension)) {
        runInstallLocalOffMain(extension, window);
    } else {
        setStatus(extension->name + " has no installable release for this platform.");
    }
}

void ExtensionsView::runInstallResourcesOffMain(const ExtensionRef& extension, Vx::Uix::Window* window) {
    VX_FRAME();
    markInstalling(extension, true);
    Ref<TextList> basis = grantBasis(extension);
    ExtensionManager::UnpackLimits limits = unpackLimits();
    Ref<ExtensionsView> view(this);
    Ref<Vx::Uix::Window> target(window);
    // The job gets its own record, while the mark and the run are kept for the original. Both
    // carry the same local name, which is what applyInstallResult uses to find the run again.
    ExtensionRef own = jobRecord(extension);
    Ref<Modules::Extensions::ExtensionInstallRun> run = startRun(extension);
    // The capture gives the private copy the name extension, so the body cannot reach the shared
    // record by mistake.
    Vx::Threading::TaskScheduler::schedule(IdeTasks::EXTENSIONS, [view, target, extension = own, basis, limits, run]() {
        Ref<String> error;
        Ref<Modules::Extensions::StagedRelease> staged;
        try {
            // If this raises, the assignment never happens and staged stays null, so the catch has
            // nothing to discard.
            staged = ExtensionManager::stageFromResources(extension, limits, run);
        } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
            error = messageOf(failure);
        }
        bool asks = staged && !coversAll(basis, extension->permissions);
        target->postToMainThread(make<ExtensionInstallApplier>(view, extension, error, staged, asks));
    });
}

// No release is fetched, so there is no staging and no run, and Cancel has nothing to act on.
void ExtensionsView::runInstallLocalOffMain(const ExtensionRef& extension, Vx::Uix::Window* window) {
    VX_FRAME();
    // The files are already there and the record is what the card showed: its grant goes in
    // before the job marks it, and is taken back if the job fails.
    try {
        ExtensionGrants::grant(extension->localName, extension->permissions);
    } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
        setStatus(VX_STR("Install failed: ") + messageOf(failure));
        return;
    }
    // Set only once the grant is stored, so the early return above leaves no mark that would block
    // later installs.
    markInstalling(extension, true);
    Ref<ExtensionsView> view(this);
    Ref<Vx::Uix::Window> target(window);
    Vx::Threading::TaskScheduler::schedule(IdeTasks::EXTENSIONS, [view, target, extension]() {
        Ref<String> error;
        try {
            ExtensionManager::installLocal(extension);
        } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
            error = messageOf(failure);
        }
        // With no staged release and nothing to ask, applyInstallResult goes directly to its
        // finishing steps, or to its error branch.
        target->postToMainThread(make<ExtensionInstallApplier>(view, extension, error, nullptr, false));
    });
}

// Runs twice for a release that had to be staged: first with the staged release, which leads to
// the commit or to the permission question, and again from the commit's applier with staged null,
// which finishes the install. The installing mark stays set between the two, so no other install
// of the extension can slip in.
void ExtensionsView::applyInstallResult(const ExtensionRef& extension, const Ref<String>& error,
                                        const Ref<Modules::Extensions::StagedRelease>& staged, bool needsGrant) {
    VX_FRAME();
    VX_STR("[ext-inst] applyInstallResult: enter (main)")->println();
    // The staging is over: nothing is left to cancel.
    Ref<Modules::Extensions::ExtensionInstallRun> run = runOf(extension);
    // Dropped from the map on every outcome, while the local reference lives on for the
    // isCancelled() test below.
    if (run) runs->remove(extension->localName);
    if (error) {
        markInstalling(extension, false);
        Vx::Lang::LogLine::print(VX_STR("[ext-inst] applyInstallResult: error=") + error);
        // Only an extension that is not installed loses its grant. After a failed update the old
        // version is still there and needs the one it has. A failure to revoke is swallowed so
        // that the install's own error reaches the status line.
        if (!ExtensionManager::isInstalled(extension)) {
            try {
                ExtensionGrants::revoke(extension->localName);
            } catch (Vx::Raised<Vx::Lang::Exception>&) {
            }
        }
        // A cancelled run also ends with an error, so this test comes first and shows the user's
        // choice instead of a failure. A commit that fails has no run any more and shows its error
        // text.
        if (run && run->isCancelled()) setStatus(extension->name + " was not installed: the install was cancelled.");
        else setStatus(VX_STR("Install failed: ") + error);
        refreshDetailButtons();
        return;
    }
    // The question does not block: this method returns, and whichever answer comes holds the
    // staged release and must either commit or discard it.
    if (staged && needsGrant) {
        Ref<Modules::Extensions::StagedRelease> pending = staged;
        Ref<ExtensionsView> view(this);
        setStatus(extension->name + " asks for more permissions.");
        Program::showConfirm(
            VX_STR("Extension permissions"),
            extension->name + " asks for these permissions: " +
                Modules::Extensions::ExtensionPermission::shown(extension->permissions) +
                ". Grant them and finish installing?",
            VX_STR("Grant"), VX_STR("Cancel"),
            [view, pending]() {
                view->commitOffMain(pending);
                return true;
            },
            [view, pending]() {
                // Nothing of the release reaches the installed folder.
                pending->discard();
                view->markInstalling(pending->extension, false);
                view->setStatus(pending->extension->name + " was not installed: its permissions were not granted.");
                view->refreshDetailButtons();
                return true;
            });
        // The run is already gone, so the buttons are worked out anew while the question is still
        // open.
        refreshDetailButtons();
        return;
    }
    // Covered by the basis, so no question is needed. The success message waits for the second
    // call, after the commit.
    if (staged) {
        commitOffMain(staged);
        return;
    }
    // The new record goes into the catalog before the cards are rebuilt and before onInstalled
    // runs, since both are to see the installed state.
    markInstalling(extension, false);
    adoptInstalledRecord(extension);
    maybeApplyGitProvider(extension, true);
    setStatus(extension->name + " installed.");
    rebuildCards();
    refreshDetailFacts();
    refreshDetailButtons();
    requestLayoutAndRepaint();
    if (onInstalled) onInstalled();
    VX_STR("[ext-inst] applyInstallResult: DONE")->println();
}

// The record that was installed (for a registry release, the fresh one of that version) takes
// the catalog's place for its local name, with the installed manifest's contributions merged
// in, so the rebuild that onInstalled queues sees its path and menu items without a reload.
void ExtensionsView::adoptInstalledRecord(const ExtensionRef& extension) {
    VX_FRAME();
    if (!catalog || !extension || String::isNullOrEmpty(extension->localName)) return;
    auto one = make<ExtensionCatalog::EntryList>();
    one->add(extension);
    catalog->mergeRemote(one);
    // The detail pane must not keep showing the replaced record. The selection moves only if it is
    // another object with the same local name; a different extension chosen meanwhile stays
    // selected.
    if (selected && selected != extension && selected->localName && selected->localName->equals(extension->localName.get()))
        selected = extension;
}

void ExtensionsView::commitOffMain(const Ref<Modules::Extensions::StagedRelease>& staged) {
    VX_FRAME();
    ExtensionRef extension = staged->extension;
    Vx::Uix::Window* window = getOwnerWindow();
    // The grant is stored before the release is put in place, so an installed extension never
    // runs without the set the user agreed to; a commit that fails puts the old grant back.
    Ref<TextList> previous = copyOf(ExtensionGrants::granted(extension->localName));
    // Kept apart from the copy because copyOf turns a missing grant into an empty list, and only
    // this flag tells "no grant stored" from "a grant of nothing".
    bool hadGrant = ExtensionGrants::granted(extension->localName) != nullptr;
    try {
        // Raised inside the try so that a missing window takes the same path as a grant that
        // cannot be stored: the staged release is discarded and the failure applied.
        if (!window) VX_FAIL("the window was closed");
        ExtensionGrants::grant(extension->localName, extension->permissions);
    } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
        staged->discard();
        // Called directly, without an applier, since this already runs on the main thread. It also
        // lifts the installing mark.
        applyInstallResult(extension, messageOf(failure), nullptr, false);
        return;
    }
    Ref<ExtensionsView> view(this);
    Ref<Vx::Uix::Window> target(window);
    Vx::Threading::TaskScheduler::schedule(IdeTasks::EXTENSIONS, [view, target, staged, previous, hadGrant]() {
        Ref<String> error;
        try {
            ExtensionManager::commitStaged(staged);
        } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
            error = messageOf(failure);
        }
        // Done after success and failure alike, so the staging folder does not outlive the commit.
        staged->discard();
        auto applier = make<ExtensionInstallApplier>(view, staged->extension, error, nullptr, false);
        // If an update from {a} to {a, b} fails, {a} is handed over to be put back. A failed first
        // install has no earlier grant, and applyInstallResult revokes the new one instead.
        if (error && hadGrant) applier->restoreGrant = previous;
        target->postToMainThread(applier);
    });
}

void ExtensionsView::handleUninstall(const ExtensionRef& extension) {
    VX_FRAME();
    if (isInstalling(extension)) return;
    setStatus(VX_STR("Uninstalling ") + extension->name + "...");
    try {
        // The files go first and the grant second, so an uninstall that fails here leaves a still
        // installed extension with its grant.
        ExtensionManager::uninstall(extension);
        ExtensionGrants::revoke(extension->localName);
        maybeApplyGitProvider(extension, false);
        setStatus(extension->name + " uninstalled.");
    } catch (Vx::Raised<Vx::Lang::Exception>& failure) {
        setStatus(VX_STR("Uninstall failed: ") + messageOf(failure));
    }
    // Runs after a failure too: the error may have come from a later step, when the extension was
    // already removed.
    rebuildCards();
    requestLayoutAndRepaint();
    if (onInstalled) onInstalled();
}

// Concerns just the two git extensions named in the settings; for any other the method returns
// before it copies anything.
void ExtensionsView::maybeApplyGitProvider(const ExtensionRef& extension, bool installed) {
    VX_FRAME();
    if (!extension || !extension->localName) return;
    Ref<Settings> current = Settings::current.get();
    if (!current) return;
    Ref<String> path;
    if (extension->localName->equals(Settings::gitExtensionName.get())) path = Settings::gitExtensionProgram;
    else if (extension->localName->equals(Settings::systemGitExtensionName.get())) path = Settings::systemGitProgram;
    else return;
    // The change is made on a copy that replaces the current settings in one assignment, and only
    // if applyGitProviderWith returns true, so a half-changed object is never published.
    Ref<Settings> next = current->copy();
    if (next->applyGitProviderWith(installed, path)) Settings::current = next;
}

}  // namespace RiDir::Extensions
