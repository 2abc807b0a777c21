#include "ide/git/RepoRegistry.h"

#include "foundation/collections/HashMap.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

using RepoMap = Vx::Collections::HashMap<Ref<String>, Ref<RepoRegistry::RepoList>>;

Ref<RepoMap>& repos() {
    static Ref<RepoMap> map = Vx::make<RepoMap>();
    return map;
}

Ref<String> keyOf(const Ref<String>& workspaceDir) { return workspaceDir ? workspaceDir : String::empty(); }

}  // namespace

Ref<RepoRegistry::RepoList> RepoRegistry::getRepos(const Ref<String>& workspaceDir) {
    auto result = Vx::make<RepoList>();
    Ref<String> key = keyOf(workspaceDir);
    if (repos()->containsKey(key)) {
        const Ref<RepoList>& known = repos()->get(key);
        for (int32_t i = 0; i < known->getSize(); i++) result->add(known->get(i));
    }
    return result;
}

void RepoRegistry::addRepo(const Ref<String>& workspaceDir, const Ref<String>& repoDir) {
    if (!repoDir || repoDir->isEmpty()) return;
    Ref<String> key = keyOf(workspaceDir);
    if (!repos()->containsKey(key)) repos()->set(key, Vx::make<RepoList>());
    Ref<RepoList> list = repos()->get(key);
    if (!list->contains(repoDir)) list->add(repoDir);
}

}  // namespace RiDir
