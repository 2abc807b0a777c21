#include "toolkit/host/RequesterProgram.h"

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/lang/Array.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Environment.h"
#include "foundation/process/ProgramRun.h"

namespace Vx::Uix {

using Lang::String;

namespace {

constexpr const char* programName = "zenity";

// zenity answers with the path and one line end.
Ref<String> chosenPath(const std::string& output) {
    std::string_view text = output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) return nullptr;
    return String::fromUtf8(text);
}

void report(const std::string& line) {
    std::fprintf(stderr, "[vx-ui/linux-x64] %s\n", line.c_str());
    std::fflush(stderr);
}

// The PATH is taken while the process starts, before any code of the program can change it.
const bool resolvedAtStart = (RequesterProgram::shared(), true);

}  // namespace

Ref<RequesterProgram> RequesterProgram::resolve(const Ref<String>& searchPath) {
    auto program = make<RequesterProgram>();
    if (searchPath) program->searchPath_ = searchPath->toStdString();
    return program;
}

const Ref<RequesterProgram>& RequesterProgram::shared() {
    static const Ref<RequesterProgram> program = resolve(Lang::Environment::get(VX_STR("PATH")));
    (void)resolvedAtStart;
    return program;
}

Lang::ProgramSearch::Result RequesterProgram::lookUp() const {
    if (searchPath_.empty()) return {};
    return Lang::ProgramSearch::find(programName, searchPath_);
}

Ref<String> RequesterProgram::getProgramPath() const {
    Lang::ProgramSearch::Result found = lookUp();
    return found.program.empty() ? nullptr : String::fromUtf8(found.program);
}

Ref<String> RequesterProgram::choose(Choice choice, const Ref<String>& title,
                                     const Ref<String>& directory) const {
    Lang::ProgramSearch::Result found = lookUp();
    if (found.program.empty()) {
        report(found.refusal.empty() ? std::string(programName) + " not found on PATH: no file or folder requester"
                                     : std::string(programName) + " is not run: " + found.refusal +
                                           "; no file or folder requester");
        return nullptr;
    }
    std::vector<Ref<String>> args;
    args.push_back(String::fromUtf8(found.program));
    args.push_back(VX_STR("--file-selection"));
    if (choice == Choice::Folder) args.push_back(VX_STR("--directory"));
    // One argument each, "--option=value", so that no value is ever read as an option.
    if (title) args.push_back(String::fromUtf8("--title=" + title->toStdString()));
    // Without a folder of the caller's the chooser starts in the home folder: left to itself it
    // opens an empty "Recent" view in which nothing can be chosen.
    Ref<String> startFolder = directory;
    if (!startFolder || startFolder->isEmpty()) startFolder = Lang::Environment::get(VX_STR("HOME"));
    if (startFolder && !startFolder->isEmpty()) {
        // A trailing "/" makes the chooser open that folder instead of preselecting it.
        std::string start = startFolder->toStdString();
        if (start.back() != '/') start += '/';
        args.push_back(String::fromUtf8("--filename=" + start));
    }
    auto argv = Lang::Array<Ref<String>>::create(static_cast<int32_t>(args.size()));
    for (size_t i = 0; i < args.size(); i++) argv->set(static_cast<uint32_t>(i), args[i]);
    auto run = make<Lang::ProgramRun>(argv);
    // What the chooser starts by name comes from trusted places too.
    run->search = Lang::ProgramSearch::Where::AtTrustedPlaces;
    try {
        run->run();
    } catch (Raised<Lang::Exception>&) {
        // A child that cannot be started counts as no choice, like a cancel.
        return nullptr;
    }
    if (run->exitStatus != 0) return nullptr;
    return chosenPath(run->outputBytes);
}

}  // namespace Vx::Uix
