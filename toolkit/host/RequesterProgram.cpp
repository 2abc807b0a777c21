#include "toolkit/host/RequesterProgram.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/lang/Array.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/Environment.h"
#include "foundation/process/Process.h"

namespace Vx::Uix {

using Lang::String;

namespace {

constexpr const char* programName = "zenity";

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// zenity answers with the path and one line end.
Ref<String> chosenPath(const Ref<String>& output) {
    if (!output) return nullptr;
    std::string_view text = output->view();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty()) return nullptr;
    return String::fromUtf8(text);
}

// Resolved while the process starts, before any code of the program can change PATH.
const bool resolvedAtStart = (RequesterProgram::shared(), true);

}  // namespace

Ref<RequesterProgram> RequesterProgram::resolve(const Ref<String>& searchPath) {
    auto program = make<RequesterProgram>();
    if (!searchPath) return program;
    std::string_view path = searchPath->view();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string_view::npos) end = path.size();
        std::string folder(path.substr(start, end - start));
        // A relative entry would make the program depend on the folder the process is in.
        if (!folder.empty() && folder[0] == '/') {
            std::string candidate = folder + (folder.back() == '/' ? "" : "/") + programName;
            if (isExecutableFile(candidate)) {
                program->programPath_ = String::fromUtf8(candidate);
                break;
            }
        }
        start = end + 1;
    }
    return program;
}

const Ref<RequesterProgram>& RequesterProgram::shared() {
    static const Ref<RequesterProgram> program = resolve(Lang::Environment::get(VX_STR("PATH")));
    (void)resolvedAtStart;
    return program;
}

Ref<String> RequesterProgram::choose(Choice choice, const Ref<String>& title,
                                     const Ref<String>& directory) const {
    if (!programPath_) {
        std::fprintf(stderr,
                     "[vx-ui/linux-x64] %s not found on PATH: no file or folder requester\n",
                     programName);
        std::fflush(stderr);
        return nullptr;
    }
    std::vector<Ref<String>> args;
    args.push_back(programPath_);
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
    Ref<Lang::CapturedOutput> result;
    try {
        result = Lang::Process::captureProgram(argv, nullptr);
    } catch (Raised<Lang::Exception>&) {
        // A child that cannot be started counts as no choice, like a cancel.
        return nullptr;
    }
    if (!result || result->exitStatus != 0) return nullptr;
    return chosenPath(result->output);
}

}  // namespace Vx::Uix
