/*
 * Walks a PATH value entry by entry, keeping the real folders a replaceable judge accepts and
 * picking the first acceptable executable of a given name. The public find and trustedPath calls
 * share one walk, search, which fetches a judge, resolves each entry and has chainRefusal question
 * the judge about every folder up to the root. Refusals go to the log once and, when no program is
 * found, into the result's reason. The judge maker and the record of logged refusals are
 * process-wide state behind one mutex. The candidates call bypasses all of this and only builds
 * paths.
 */
#include "foundation/process/ProgramSearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <utility>

#include "foundation/io/File.h"
#include "foundation/lang/LogLine.h"
#include "foundation/process/Environment.h"

namespace Vx::Lang {

namespace {

// The lock guards both the maker and the told set.
struct Installed {
    std::mutex lock;
    ProgramSearch::JudgeMaker maker;
    // The entries already said in the log, with why.
    std::set<std::pair<std::string, std::string>> told;
};

// A function-local static is built on first use, so a call during another file's static
// initialization still finds it ready.
Installed& installed() {
    static Installed state;
    return state;
}

// The maker is copied under the lock but called after it is released, so a maker that comes back
// into this code does not deadlock on the non-recursive mutex.
ProgramSearch::Judge currentJudge() {
    ProgramSearch::JudgeMaker maker;
    {
        std::lock_guard<std::mutex> hold(installed().lock);
        maker = installed().maker;
    }
    return maker ? maker() : ProgramSearch::Judge();
}

// Empty entries are kept because they carry meaning: "/bin::/usr/bin" gives "/bin", "" and
// "/usr/bin", and an empty value gives one empty entry.
std::vector<std::string> entriesOf(const std::string& pathValue) {
    std::vector<std::string> entries;
    size_t start = 0;
    while (true) {
        size_t end = pathValue.find(':', start);
        entries.push_back(pathValue.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return entries;
        start = end + 1;
    }
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The regular-file test is needed because a folder can pass X_OK too; stat follows links, so a
// link to a program counts.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Why the judge does not trust the real path or a folder above it; "" when it trusts them all.
std::string chainRefusal(const ProgramSearch::Judge& judge, const std::string& real) {
    if (!judge || real.empty()) return {};
    std::string at = real;
    while (true) {
        std::string why = judge(at);
        if (!why.empty()) return at == real ? quoted(real) + " " + why : "the folder " + quoted(at) + " above " + quoted(real) + " " + why;
        if (at == "/") return {};
        size_t slash = at.rfind('/');
        // Steps to the parent: "/usr/bin" becomes "/usr", then "/", where the loop ends after
        // judging the root as well.
        at = slash == 0 || slash == std::string::npos ? "/" : at.substr(0, slash);
    }
}

// `what` is "the PATH entry" or "the program".
void tell(const char* what, const std::string& path, const std::string& why) {
    {
        std::lock_guard<std::mutex> hold(installed().lock);
        // The key includes the reason, so the same path refused for a different reason is logged
        // again.
        if (!installed().told.emplace(path, why).second) return;
    }
    LogLine::print(std::string("[programs] ") + what + " " + quoted(path) +
                   " is passed over for the programs started by name: " + why);
}

// One walk of the PATH value: the trusted real folders in order and, for a name, the program.
ProgramSearch::Result search(const std::string& name, const std::string& pathValue, const std::string& startFolder) {
    const ProgramSearch::Judge judge = currentJudge();
    ProgramSearch::Result result;
    std::vector<std::string> held;
    std::set<std::string> kept;
    for (const std::string& entry : entriesOf(pathValue)) {
        std::string why, real;
        if (entry.empty() || entry[0] != '/') {
            why = entry.empty() ? "an empty entry of PATH stands for the folder the program starts in"
                                : quoted(entry) + " is a relative entry of PATH";
            // Resolved only so a refusal can name where the program was seen; the non-empty reason
            // already rules this entry out.
            real = IO::File::realPathOf(joined(startFolder.empty() ? std::string(".") : startFolder, entry));
        } else {
            real = IO::File::realPathOf(entry);
            // No folder there: nothing to find, and nothing to hand on.
            if (real.empty()) continue;
            why = chainRefusal(judge, real);
        }
        if (!why.empty()) {
            tell("the PATH entry", entry, why);
            if (!name.empty() && !real.empty() && isExecutableFile(joined(real, name)))
                held.push_back(joined(real, name) + " (" + why + ")");
            continue;
        }
        // Two entries with the same real folder, such as a link and its target, add it once, at
        // its first position.
        if (kept.insert(real).second) result.searchPath += (result.searchPath.empty() ? "" : ":") + real;
        // The walk goes on after the program is found, since searchPath must still collect the
        // later trusted folders.
        if (name.empty() || !result.program.empty()) continue;
        const std::string candidate = joined(real, name);
        if (!isExecutableFile(candidate)) continue;
        // The file itself, and where a link there leads, with the folders that hold it.
        const std::string fileWhy = chainRefusal(judge, IO::File::realPathOf(candidate));
        if (fileWhy.empty()) {
            result.program = candidate;
        } else {
            tell("the program", candidate, fileWhy);
            held.push_back(candidate + " (" + fileWhy + ")");
        }
    }
    // Places passed over matter only when nothing was found; a trusted match later in PATH leaves
    // the refusal empty.
    if (result.program.empty() && !held.empty()) {
        result.refusal = "PATH holds it only where it is passed over: ";
        for (size_t i = 0; i < held.size(); i++) result.refusal += (i ? "; " : "") + held[i];
    }
    return result;
}

}  // namespace

void ProgramSearch::setJudgeMaker(JudgeMaker maker) {
    std::lock_guard<std::mutex> hold(installed().lock);
    // A search already under way keeps the judge it fetched at its start; the new maker serves
    // later ones.
    installed().maker = std::move(maker);
}

ProgramSearch::Result ProgramSearch::find(const std::string& name, const std::string& pathValue,
                                          const std::string& startFolder) {
    return search(name, pathValue, startFolder);
}

ProgramSearch::Result ProgramSearch::find(const std::string& name) { return search(name, processPath(), {}); }

// The empty name makes the walk skip the program lookup and gather folders only.
std::string ProgramSearch::trustedPath(const std::string& pathValue) { return search({}, pathValue, {}).searchPath; }

std::string ProgramSearch::placeRefusal(const std::string& program) {
    const std::string real = IO::File::realPathOf(program);
    if (real.empty()) return {};
    return chainRefusal(currentJudge(), real);
}

std::vector<std::string> ProgramSearch::candidates(const std::string& name, const std::string& pathValue) {
    std::vector<std::string> paths;
    for (const std::string& entry : entriesOf(pathValue)) paths.push_back(entry.empty() ? name : joined(entry, name));
    return paths;
}

std::string ProgramSearch::processPath() {
    Ref<String> path = Environment::get(VX_STR("PATH"));
    return path ? path->toStdString() : std::string("/bin:/usr/bin");
}

}  // namespace Vx::Lang
