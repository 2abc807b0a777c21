// dovra-aminet: runs the IDE's Aminet bridge once and prints what it read, for tests and for
// users checking their `arcfind`.
//
//     dovra-aminet search QUERY [PAGE] | recent [PAGE] | detail PATH | download PATH FOLDER
//
// The tool is found, its values are quoted and its reply file is kept as in the IDE (ARCFIND,
// "./arcfind", then the search path; a private reply folder). A listing prints one line with
// the page numbers and then one line per file, its fields separated by tabs: name, path, size,
// version, date, arch, downloads, description (on one line). A detail prints one "key: value"
// line per field; a download saves PATH's file into FOLDER and prints the saved path and the
// byte count. PATH is the archive's Aminet path, folder and name ("dev/misc/tool.lha"). The
// tool's recent feed has a single page: a page given to "recent" is checked and not sent. A
// failure prints "dovra-aminet: " and the message on standard error and ends
// with status 1; a wrong command line ends with status 2.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "foundation/async/Awaitable.h"
#include "foundation/threading/TaskScheduler.h"
#include "ide/aminet/AminetRowList.h"
#include "ide/aminet/ArcfindBridge.h"

namespace {

using RiDir::ArcfindBridge;
using Vx::Ref;
using Vx::Lang::String;

VX_FILE_CLASS("RiDir.DovraAminet")

Ref<String> str(const std::string& text) { return String::fromUtf8(text); }
std::string text(const Ref<String>& s) { return s ? s->toStdString() : std::string(); }

struct Outcome {
    std::atomic<bool> done{false};
    std::string printed;
    std::string error;
};

std::string listing(const Ref<RiDir::AminetSearchResult>& page) {
    std::string out = "page " + std::to_string(page->page) + " of " + std::to_string(page->totalPages) + ", " +
                      std::to_string(page->totalCount) + " files in all, " + std::to_string(page->files->getSize()) +
                      " here\n";
    for (const Ref<RiDir::AminetFile>& f : *page->files)
        out += text(f->name) + "\t" + text(f->path) + "\t" + text(f->size) + "\t" + text(f->version) + "\t" +
               text(f->date) + "\t" + text(f->arch) + "\t" + std::to_string(f->downloads) + "\t" +
               text(RiDir::AminetRowList::oneLine(f->description)) + "\n";
    return out;
}

std::string detailText(const Ref<RiDir::AminetFileDetail>& d) {
    std::string out;
    auto line = [&out](const char* key, const std::string& value) { out += std::string(key) + ": " + value + "\n"; };
    line("name", text(d->name));
    line("path", text(d->path));
    line("shortDescription", text(d->shortDescription));
    line("author", text(d->author));
    line("uploader", text(d->uploader));
    line("fileType", text(d->fileType));
    line("version", text(d->version));
    line("architecture", text(d->architecture));
    line("date", text(d->date));
    line("url", text(d->url));
    line("downloadPath", text(d->downloadPath));
    line("readmePath", text(d->readmePath));
    line("downloads", std::to_string(d->downloads));
    line("readme", text(RiDir::AminetRowList::oneLine(d->readme)));
    return out;
}

int usage() {
    std::fprintf(stderr,
                 "usage: dovra-aminet search QUERY [PAGE] | recent [PAGE] | detail PATH | download PATH FOLDER\n");
    return 2;
}

// A page argument as the view reads it; 0 for text that is not a page number.
int32_t pageOf(const char* arg) {
    std::string s = arg ? arg : "1";
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::atoi(s.c_str());
}

Vx::Async::Awaitable<void> run(std::shared_ptr<Outcome> out, Ref<ArcfindBridge> bridge, std::string command,
                               std::string first, std::string second, int32_t page) {
    VX_FRAME();
    try {
        if (command == "search") {
            out->printed = listing(VX_AWAIT(bridge->searchAsync(str(first), page)));
        } else if (command == "recent") {
            out->printed = listing(VX_AWAIT(bridge->recentAsync()));
        } else if (command == "detail") {
            size_t slash = first.rfind('/');
            std::string folder = slash == std::string::npos ? std::string() : first.substr(0, slash);
            out->printed = detailText(VX_AWAIT(bridge->getDetailAsync(str(folder), str(first.substr(slash + 1)))));
        } else {
            std::string name = first.substr(first.rfind('/') + 1);
            std::string target = second.empty() || second.back() == '/' || second.back() == ':' ? second + name
                                                                                               : second + "/" + name;
            int32_t bytes = VX_AWAIT(bridge->downloadToAsync(str(first), str(target)));
            out->printed = "saved " + target + " (" + std::to_string(bytes) + " bytes)\n";
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        out->error = text(e.message());
    }
    out->done = true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::string first = argc > 2 ? argv[2] : "";
    std::string second = argc > 3 ? argv[3] : "";
    int32_t page = 1;
    if (command == "search") {
        if (argc < 3 || argc > 4) return usage();
        page = pageOf(argc > 3 ? argv[3] : nullptr);
    } else if (command == "recent") {
        if (argc > 3 || pageOf(argc > 2 ? argv[2] : nullptr) < 1) return usage();
    } else if (command == "detail") {
        if (argc != 3) return usage();
    } else if (command == "download") {
        if (argc != 4) return usage();
    } else {
        return usage();
    }
    if (command == "search" && page < 1) return usage();
    auto out = std::make_shared<Outcome>();
    try {
        run(out, Vx::make<ArcfindBridge>(), command, first, second, page).start();
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        out->error = text(e.message());
        out->done = true;
    }
    while (!out->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Vx::Threading::TaskScheduler::stopAll();
    if (!out->error.empty()) {
        std::fprintf(stderr, "dovra-aminet: %s\n", out->error.c_str());
        return 1;
    }
    std::fputs(out->printed.c_str(), stdout);
    return 0;
}
