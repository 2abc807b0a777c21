#include "ide/git/RepoRegistry.h"

#include "foundation/io/File.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonFileReading.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/git/GitHelper.h"
#include "ide/settings/Settings.h"
#include "ide/workspace/WorkspaceFiles.h"

namespace RiDir {

using Vx::make;
using Vx::Ref;
using Vx::Lang::String;
using StringRef = RepoRegistry::StringRef;

StringRef RepoRegistry::joinPath(const StringRef& folder, const StringRef& name) {
    if (folder->endsWith(VX_STR("/")) || folder->endsWith(VX_STR(":")))
        return String::concat({folder.get(), name.get()});
    return String::concat({folder.get(), VX_STR("/").get(), name.get()});
}

StringRef RepoRegistry::registryPath(const StringRef& workspaceDir) {
    return joinPath(joinPath(workspaceDir, VX_STR(".dovra")), VX_STR("repos.json"));
}

bool RepoRegistry::listContains(const RepoList& list, const StringRef& text) {
    for (int32_t i = 0; i < list.getSize(); i++)
        if (list.get(i)->equals(text.get())) return true;
    return false;
}

int32_t RepoRegistry::scanDepth() {
    const Ref<Settings>& settings = Settings::current;
    return settings ? settings->gitRepoScanDepth : 3;
}

bool RepoRegistry::isSuppressed(const StringRef& workspaceDir, const StringRef& repoDir) {
    if (String::isNullOrEmpty(workspaceDir) || String::isNullOrEmpty(repoDir)) return true;
    if (Vx::IO::File::isWithin(repoDir->view(), workspaceDir->view()))
        return GitHelper::depthUnder(workspaceDir, repoDir) > scanDepth();
    // Above the workspace only the repository that holds it counts, found from the workspace
    // upwards: a list copied along with the workspace (or shipped with a clone) names a
    // repository that merely shares the text of its path, and git run there would change
    // another repository.
    StringRef holding = GitHelper::findRepoRoot(workspaceDir);
    return !holding || !holding->equals(repoDir.get());
}

Ref<RepoRegistry::RepoList> RepoRegistry::ensureLoaded(const StringRef& workspaceDir) {
    VX_FRAME();
    if (cachedRepos && loadedRoot->equals(workspaceDir.get())) return cachedRepos;
    loadedRoot = workspaceDir;
    auto list = make<RepoList>();
    StringRef path = registryPath(workspaceDir);
    try {
        // Read beneath the workspace: a list that leads out of it is no workspace's. Each entry
        // on its own: one that is no text is left out and told, the others stay.
        auto files = make<WorkspaceFiles>(workspaceDir);
        Vx::Json::JsonFileReading reading(files->getFolder(), path, Vx::Json::JsonFileReading::Written::Back);
        Vx::Json::JsonItems repos = reading.root().items(VX_STR("repos"));
        for (int32_t i = 0; i < repos.size(); i++) {
            StringRef repo;
            if (repos.readString(i, repo) && !repo->isEmpty() && !listContains(*list, repo)) list->add(repo);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // No workspace folder to read beneath: no list.
    }
    cachedRepos = list;
    return list;
}

void RepoRegistry::save(const RepoList& list) {
    VX_FRAME();
    if (loadedRoot->isEmpty()) return;
    try {
        // Written beneath the workspace: a ".dovra" or a list that leads out of it is refused.
        auto files = make<WorkspaceFiles>(loadedRoot);
        files->makeFolders(joinPath(loadedRoot, VX_STR(".dovra")));
        auto repos = make<Vx::Json::JsonArray>();
        for (int32_t i = 0; i < list.getSize(); i++) repos->addString(list.get(i));
        auto top = make<Vx::Json::JsonObject>();
        top->putArray(VX_STR("repos"), repos);
        files->replaceText(registryPath(loadedRoot), top->toJsonString());
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // The old file stays; the cache keeps the new list. Nobody asked for this save, so the
        // reason goes to the log.
        Vx::Lang::LogLine::print(String::concat({VX_STR("[git] the repository list was not saved: ").get(), e.message().get()}));
    }
}

void RepoRegistry::noteRepo(const StringRef& workspaceDir, const StringRef& repoDir) {
    VX_FRAME();
    if (String::isNullOrEmpty(workspaceDir) || String::isNullOrEmpty(repoDir)) return;
    if (isSuppressed(workspaceDir, repoDir)) return;
    Ref<RepoList> list = ensureLoaded(workspaceDir);
    if (listContains(*list, repoDir)) return;
    list->add(repoDir);
    save(*list);
}

Ref<RepoRegistry::RepoList> RepoRegistry::getRepos(const StringRef& workspaceDir) {
    VX_FRAME();
    Ref<RepoList> list = ensureLoaded(workspaceDir);
    bool changed = false;
    for (int32_t i = 0; i < list->getSize();) {
        StringRef repo = list->get(i);
        bool keep = GitHelper::dirHasGit(repo) && !isSuppressed(workspaceDir, repo);
        if (keep) {
            i++;
        } else {
            list->removeAt(i);
            changed = true;
        }
    }
    try {
        Ref<Vx::Lang::Array<StringRef>> names = Vx::IO::File(workspaceDir).listDirectoryNames();
        bool hasGit = false;
        for (const StringRef& name : *names)
            if (name->equals(VX_STR(".git").get())) hasGit = true;
        if (hasGit && !listContains(*list, workspaceDir)) {
            list->add(workspaceDir);
            changed = true;
        }
        for (const StringRef& name : *names) {
            if (name->isEmpty() || name->startsWith(VX_STR("."))) continue;
            StringRef folder = joinPath(workspaceDir, name);
            if (!listContains(*list, folder) && !isSuppressed(workspaceDir, folder) && GitHelper::dirHasGit(folder)) {
                list->add(folder);
                changed = true;
            }
        }
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A workspace that cannot be listed adds nothing here.
    }
    StringRef enclosing = GitHelper::findRepoRoot(workspaceDir);
    if (enclosing && !listContains(*list, enclosing)) {
        list->add(enclosing);
        changed = true;
    }
    if (changed) save(*list);
    return list;
}

}  // namespace RiDir
