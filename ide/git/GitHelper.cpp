#include "ide/git/GitHelper.h"

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/CapturedOutput.h"
#include "foundation/process/Process.h"
#include "ide/settings/Settings.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;

namespace {

Ref<String> gitProgram() {
    const Ref<Settings>& settings = Settings::current;
    if (!settings || !settings->gitPath) return String::empty();
    return settings->gitPath;
}

Ref<Vx::Lang::CapturedOutput> runGit(const Ref<String>& repoDir, std::initializer_list<Ref<String>> args) {
    auto argv = Vx::Lang::Array<Ref<String>>::create(static_cast<int32_t>(args.size() + 1));
    argv->data()[0] = gitProgram();
    uint32_t i = 1;
    for (const Ref<String>& arg : args) argv->data()[i++] = arg;
    return Vx::Lang::Process::captureProgram(argv, repoDir);
}

bool isBranchLead(uint16_t c) { return c == ' ' || c == '\t' || c == '*'; }
bool isLineTail(uint16_t c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

bool GitHelper::isConfigured() { return !gitProgram()->isEmpty(); }

Ref<String> GitHelper::findRepoRoot(const Ref<String>& path) {
    VX_FRAME();
    if (Vx::Lang::String::isNullOrEmpty(path)) return nullptr;
    Ref<String> dir = path;
    while (!dir->isEmpty()) {
        Vx::IO::File git(Vx::IO::File::joinPath(dir, VX_STR(".git")));
        if (git.exists() && git.isDirectory()) return dir;
        int32_t slash = dir->lastIndexOf(VX_STR("/"));
        if (slash < 0) return nullptr;
        // The root folder is the last one asked about.
        Ref<String> parent = slash == 0 ? VX_STR("/") : dir->substring(0, static_cast<uint32_t>(slash));
        if (parent->equals(dir.get())) return nullptr;
        dir = parent;
    }
    return nullptr;
}

Ref<String> GitHelper::currentBranch(const Ref<String>& repoDir) {
    if (Vx::Lang::String::isNullOrEmpty(repoDir)) return nullptr;
    Ref<String> headPath = Vx::IO::File::joinPath(Vx::IO::File::joinPath(repoDir, VX_STR(".git")), VX_STR("HEAD"));
    Vx::IO::File head(headPath);
    if (!head.exists() || head.isDirectory()) return nullptr;
    try {
        Ref<String> text = Vx::IO::readFromFile(headPath);
        if (!text) return nullptr;
        int32_t end = text->indexOf(VX_STR("\n"));
        Ref<String> line = end < 0 ? text : text->substring(0, static_cast<uint32_t>(end));
        line = line->trim();
        Ref<String> prefix = VX_STR("ref: refs/heads/");
        if (line->startsWith(prefix)) return line->substringToEnd(static_cast<uint32_t>(prefix->length()));
        // A detached head names a commit, not a branch.
        uint32_t shortLength = line->length() < 7 ? static_cast<uint32_t>(line->length()) : 7;
        return String::concat({VX_STR("HEAD@").get(), line->substring(0, shortLength).get()});
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        return nullptr;
    }
}

Ref<GitHelper::BranchList> GitHelper::parseBranchList(const Ref<String>& output) {
    auto branches = Vx::make<BranchList>();
    if (!output) return branches;
    Ref<Vx::Lang::Array<Ref<String>>> lines = output->split('\n');
    for (uint32_t i = 0; i < lines->length(); i++) {
        const Ref<String>& line = lines->data()[i];
        uint32_t start = 0;
        uint32_t end = static_cast<uint32_t>(line->length());
        while (start < end && isBranchLead(line->characterAt(start))) start++;
        while (end > start && isLineTail(line->characterAt(end - 1))) end--;
        if (start == end) continue;
        Ref<String> name = line->substring(start, end - start);
        if (name->startsWith(VX_STR("("))) continue;
        branches->add(name);
    }
    return branches;
}

Ref<GitHelper::BranchList> GitHelper::listBranches(const Ref<String>& repoDir) {
    VX_FRAME();
    if (Vx::Lang::String::isNullOrEmpty(repoDir) || !isConfigured()) return Vx::make<BranchList>();
    Ref<Vx::Lang::CapturedOutput> result = runGit(repoDir, {VX_STR("branch"), VX_STR("--list")});
    if (result->exitStatus != 0) return Vx::make<BranchList>();
    return parseBranchList(result->output);
}

Ref<String> GitHelper::checkout(const Ref<String>& repoDir, const Ref<String>& branch) {
    VX_FRAME();
    if (!isConfigured()) return VX_STR("git is not configured");
    // "--" after the branch keeps a branch name from being read as a path list or an option
    // group; a name that starts with "-" is refused by git itself as a branch.
    return runGit(repoDir, {VX_STR("checkout"), branch, VX_STR("--")})->output;
}

}  // namespace RiDir
