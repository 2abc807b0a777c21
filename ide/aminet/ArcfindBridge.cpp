/*
 * Turns a request for Aminet data into one run of the `arcfind` tool, and the tool's JSON reply
 * into result objects. A word list becomes a shell line that sends standard output to a temporary
 * reply file; runLine runs it, reads the file back and removes it. The awaiting coroutine then
 * checks the text and parses it. A failure inside the run travels as text in a RunResult and is
 * raised again as an exception on the caller's side. Lookups carry an optional stop, while
 * downloads have a worker of their own and no stop. Tool lookup, quoting and temporary paths
 * differ between the Amiga family and other systems.
 */
#include "ide/aminet/ArcfindBridge.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "foundation/async/Continuation.h"
#include "foundation/io/File.h"
#include "foundation/io/FileAccess.h"
#include "foundation/io/FileStream.h"
#include "foundation/io/PrivateTempFolder.h"
#include "foundation/io/StringFiles.h"
#include "foundation/json/JsonArray.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/StringBuilder.h"
#include "foundation/process/Environment.h"
#include "foundation/process/Process.h"
#include "foundation/process/ProgramRun.h"
#include "foundation/process/ProgramSearch.h"
#include "foundation/threading/TaskScheduler.h"
#include "foundation/util/TextParser.h"
#include "ide/apps/IdeTasks.h"
#include "ide/cli/CommandPath.h"

namespace RiDir {

using Vx::Ref;
using Vx::Lang::String;
using StringRef = ArcfindBridge::StringRef;

namespace {

int64_t arcfindNow() { return ArcfindBridge::epochMillis(); }

StringRef arcfindNumber(int64_t n) { return String::fromUtf8(std::to_string(n)); }

// Accepts ASCII digits only: "12" passes, while "", "-1" and "1.5" do not. argumentString leaves
// such words bare because digits need no quoting in a shell.
bool isPlainNumber(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A null word is stored as an empty string, so the words after it keep their positions.
Ref<ArcfindBridge::Words> arcfindWords(std::initializer_list<StringRef> list) {
    auto out = Vx::make<ArcfindBridge::Words>(static_cast<uint32_t>(list.size()));
    uint32_t at = 0;
    for (const StringRef& w : list) out->data()[at++] = w ? w : String::empty();
    return out;
}

}  // namespace

// Wall-clock time: a difference of two values shifts if the system clock is set in between. In
// this file the values feed only log lines.
int64_t ArcfindBridge::epochMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool ArcfindBridge::isAmigaFamily() { return isAmigaFamily(CommandPath::platform()); }

// Matches by prefix, so whatever follows "amigaos" or "morphos" is ignored. A null platform counts
// as not Amiga.
bool ArcfindBridge::isAmigaFamily(const StringRef& platform) {
    return platform && (platform->startsWith(VX_STR("amigaos")) || platform->startsWith(VX_STR("morphos")));
}

// Library exceptions end here, so a log that cannot be written does not fail the request being
// logged.
void ArcfindBridge::log(const StringRef& line) {
    VX_FRAME();
    try {
        std::string_view text = line ? line->view() : std::string_view();
        Ref<String> name = VX_STR("aminet-bridge.log");
        auto file = Vx::make<Vx::IO::File>(name);
        int64_t size = file->getSize();
        // The 1 counts the newline added below. At size 0 nothing is moved, so a single line
        // longer than the cap is still written.
        if (size > 0 && size + static_cast<int64_t>(text.size()) + 1 > logCapBytes)
            file->move(VX_STR("aminet-bridge.log.1"));
        auto stream = Vx::make<Vx::IO::FileStream>(file, Vx::IO::FileAccess::APPEND);
        Vx::Lang::Array<uint8_t> bytes(static_cast<uint32_t>(text.size() + 1));
        std::copy(text.begin(), text.end(), bytes.begin());
        bytes.data()[text.size()] = '\n';
        stream->write(bytes, 0, bytes.length());
        stream->close();
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
    }
}

// Returns shell text for the front of the command line, not a plain path. The first match wins:
// the ARCFIND variable, a file in the current directory, then the system's own lookup. The
// configured value is used as written apart from trimming, so a path with blanks must bring its
// own quotes.
StringRef ArcfindBridge::toolPath() {
    VX_FRAME();
    StringRef configured = Vx::Lang::Environment::get(VX_STR("ARCFIND"));
    if (configured && !configured->trim()->isEmpty()) return configured->trim();
    Vx::IO::File local(VX_STR("arcfind"));
    // Elsewhere than on the Amiga family the "./" is needed, because sh looks up a bare name in
    // the PATH and not in the current directory.
    if (local.exists() || local.isSymbolicLink()) return isAmigaFamily() ? VX_STR("arcfind") : VX_STR("./arcfind");
    if (isAmigaFamily()) return VX_STR("arcfind");
    // By its absolute path, from a place of the PATH its run gets that no agent may write.
    Vx::Lang::ProgramSearch::Result found =
        Vx::Lang::ProgramSearch::find("arcfind", CommandPath::pathWithoutExtensions()->toStdString());
    if (!found.refusal.empty()) VX_FAIL(String::fromUtf8("arcfind was not run: " + found.refusal));
    // If nothing was found, the bare name still goes to the shell. sh then ends with code 127,
    // which runLine reports as "arcfind exited with code 127".
    return found.program.empty() ? VX_STR("arcfind") : quote(String::fromUtf8(found.program));
}

StringRef ArcfindBridge::quote(const StringRef& value) {
    StringRef text = value ? value : String::empty();
    return isAmigaFamily() ? Vx::Lang::Process::amigaShellQuote(text) : Vx::Lang::Process::shellQuote(text);
}

// Joins the words with blanks and quotes each one except the first and plain numbers. {"search",
// "a b", "2"} gives search, the quoted form of "a b", and a bare 2. The first word must therefore
// be a fixed subcommand that needs no quoting.
StringRef ArcfindBridge::argumentString(const Words& args) {
    VX_FRAME();
    Vx::Lang::StringBuilder text;
    for (uint32_t i = 0; i < args.length(); i++) {
        StringRef word = args.data()[i] ? args.data()[i] : String::empty();
        if (i > 0) text.add(" ");
        text.add(i == 0 || isPlainNumber(word->view()) ? word : quote(word));
    }
    return text.toString();
}

// `tool` and `args` must already be shell text; only the reply path is quoted here. The
// redirection takes standard output alone, so error messages do not mix with the JSON.
StringRef ArcfindBridge::commandLine(const StringRef& tool, const StringRef& args, const StringRef& replyPath) {
    return String::concat({tool.get(), VX_STR(" ").get(), args.get(), VX_STR(" --json > ").get(), quote(replyPath).get()});
}

StringRef ArcfindBridge::tempReplyPath() {
    VX_FRAME();
    if (!isAmigaFamily()) return Vx::IO::PrivateTempFolder::newPath("ostrel-aminet-", ".json");
    // fetch_add returns the value before the increment, so n is the new count. tempDownloadPath
    // draws from the same counter.
    int32_t n = replyCounter.fetch_add(1) + 1;
    return String::concat({VX_STR("T:ostrel-aminet-").get(), arcfindNumber(n).get(), VX_STR(".json").get()});
}

StringRef ArcfindBridge::tempDownloadPath() {
    VX_FRAME();
    // The tool makes the file itself, so only the name is taken.
    if (!isAmigaFamily())
        return Vx::IO::PrivateTempFolder::newPath("ostrel-aminet-", ".download", Vx::IO::PrivateTempFolder::Entry::NameOnly);
    int32_t n = replyCounter.fetch_add(1) + 1;
    return String::concat({VX_STR("T:ostrel-aminet-").get(), arcfindNumber(n).get(), VX_STR(".download").get()});
}

// Takes the same platform branch as tempReplyPath, so a path is released the way it was made.
void ArcfindBridge::releaseReplyPath(const StringRef& replyPath) {
    VX_FRAME();
    if (isAmigaFamily())
        Vx::IO::File(replyPath).deleteFile();
    else
        Vx::IO::PrivateTempFolder::remove(replyPath);
}

// Reports library exceptions through the result instead of raising them, and releases the reply
// path whatever the outcome. A path therefore serves a single run, and the caller must not read it
// afterwards.
ArcfindBridge::RunResult ArcfindBridge::runLine(const StringRef& line, const StringRef& replyPath, int64_t limitMillis,
                                                const Ref<ArcfindStop>& stop) {
    VX_FRAME();
    RunResult result;
    Vx::IO::File reply(replyPath);
    try {
        // A run whose reply nobody wants any more is not started.
        if (stop && stop->isRequested()) VX_FAIL(stoppedText);
        // A shell is needed for the redirection and the quoting in the line. The line stays one
        // word after -c, so its quotes are read once, by sh.
        auto argv = arcfindWords({VX_STR("/bin/sh"), VX_STR("-c"), line});
        auto run = Vx::make<Vx::Lang::ProgramRun>(argv);
        run->timeoutMillis = limitMillis;
        std::string replyName = replyPath->toStdString();
        int64_t bound = maxReplyBytes;
        bool tooLarge = false;
        // Ends the run on a requested stop or once the reply file passes the bound. A file that
        // does not exist yet makes stat fail and counts as small enough. tooLarge is captured by
        // reference so that the code after the run can tell why it ended; the callback must not
        // outlive this block.
        run->stopRequested = [replyName, bound, &tooLarge, stop] {
            if (stop && stop->isRequested()) return true;
            struct stat st {};
            tooLarge = ::stat(replyName.c_str(), &st) == 0 && st.st_size > bound;
            return tooLarge;
        };
        if (!isAmigaFamily()) {
            run->setVariable("PATH", CommandPath::pathWithoutExtensions()->cString());
            // What arcfind starts by name comes from no place an agent may write either.
            run->search = Vx::Lang::ProgramSearch::Where::AtTrustedPlaces;
        }
        run->run();
        // Both conditions matter: if the stop was requested just after the tool ended by itself,
        // run->stopped is false and the finished reply is still used.
        if (stop && stop->isRequested() && run->stopped) {
            result.error = String::fromUtf8(stoppedText);
        } else if (run->timedOut) {
            result.error = String::fromUtf8("arcfind did not finish within " + std::to_string(limitMillis / 1000) +
                                            " s and was stopped");
        } else if (tooLarge || reply.getSize() > maxReplyBytes) {
            result.error = String::fromUtf8("arcfind's reply is larger than " + std::to_string(maxReplyBytes) +
                                            " bytes and was dropped");
        } else {
            // The status is set only in this branch, so a stopped, timed-out or oversized run
            // keeps the default. The reply is read only for exit code 0; an error text inside the
            // JSON reaches parseReply only then.
            result.status = run->exitStatus;
            if (result.status != 0)
                result.error = VX_STR("arcfind exited with code ") + arcfindNumber(result.status);
            else
                result.reply = Vx::IO::readFromFile(replyPath);
        }
    } catch (Vx::Raised<Vx::Lang::Exception>& e) {
        // Callers recognise a failure by a non-null error, so an exception without a message must
        // still leave an empty string here.
        result.error = e.message() ? e.message() : String::empty();
    }
    // Placed after the try block so that it also runs for a request that was stopped before it
    // started.
    releaseReplyPath(replyPath);
    return result;
}

// Blocks the calling thread until the run ends and offers no stop; failures are raised as
// exceptions.
StringRef ArcfindBridge::runToolSync(const Words& args) {
    VX_FRAME();
    StringRef tool = toolPath();
    StringRef replyPath = tempReplyPath();
    StringRef line = commandLine(tool, argumentString(args), replyPath);
    log(VX_STR("run(sync): ") + line);
    RunResult ran = runLine(line, replyPath, timeLimitMillis, nullptr);
    if (ran.error) VX_FAIL(ran.error);
    if (!ran.reply || ran.reply->isEmpty()) VX_FAIL(VX_STR("arcfind produced no output"));
    return ran.reply;
}

Vx::Async::Awaitable<StringRef> ArcfindBridge::runToolAsync(Ref<Words> args, int64_t limitMillis, Ref<ArcfindStop> stop,
                                                            int32_t worker) {
    VX_FRAME();
    // Holds a reference to the bridge in the coroutine, so it stays alive while the run is
    // awaited.
    Ref<ArcfindBridge> self(this);
    // toolPath can raise, so it comes before the reply path is made; from then on runLine is what
    // releases that path.
    StringRef tool = toolPath();
    StringRef replyPath = tempReplyPath();
    StringRef line = commandLine(tool, argumentString(*args), replyPath);
    log(String::concat({VX_STR("run: tool='").get(), tool.get(), VX_STR("' cwd='").get(),
                        Vx::IO::File::getCurrentDirectory().get(), VX_STR("'").get()}));
    log(VX_STR("run: cmd: ") + line);
    // Carries the outcome from the worker to the coroutine. The worker fills it before resuming,
    // and the coroutine reads it only afterwards.
    auto holder = Vx::make<ArcfindRunHolder>();
    holder->startMillis = arcfindNow();
    VX_SUSPEND([holder, line, replyPath, limitMillis, stop, worker](Ref<Vx::Async::Continuation> continuation) {
        Vx::Threading::TaskScheduler::schedule(worker, [holder, line, replyPath, limitMillis, stop, continuation] {
            RunResult ran = runLine(line, replyPath, limitMillis, stop);
            if (ran.status >= 0) log(VX_STR("run: exit code ") + arcfindNumber(ran.status));
            // An exit code such as 3 also sets an error, but the line above has logged it already.
            // This one covers errors without an exit code.
            if (ran.error && ran.status <= 0) log(VX_STR("run: exception: ") + ran.error);
            holder->error = ran.error;
            holder->reply = ran.reply;
            // Must stay last: the coroutine may read the holder as soon as it is resumed.
            continuation->resume();
        });
    });
    int64_t resumedAt = arcfindNow();
    // The start was taken before the task was scheduled, so time spent waiting for the worker is
    // included.
    log(String::concat({VX_STR("time: child run+read ").get(), arcfindNumber(resumedAt - holder->startMillis).get(),
                        VX_STR(" ms").get()}));
    if (holder->error) VX_FAIL(holder->error);
    // Trimmed first, so a reply of only blanks or a newline counts as no output and never reaches
    // the parser.
    if (!holder->reply || holder->reply->trim()->isEmpty()) {
        log(String::concat({VX_STR("run: reply file empty or unreadable (").get(), replyPath.get(), VX_STR(")").get()}));
        VX_FAIL(String::concat({VX_STR("arcfind produced no output (is '").get(), tool.get(),
                                VX_STR("' installed next to the IDE?)").get()}));
    }
    StringRef copy = holder->reply;
    log(String::concat({VX_STR("run: reply ").get(), arcfindNumber(copy->length()).get(), VX_STR(" bytes (copy ").get(),
                        arcfindNumber(arcfindNow() - resumedAt).get(), VX_STR(" ms)").get()}));
    co_return copy;
}

Vx::Async::Awaitable<Ref<AminetSearchResult>> ArcfindBridge::searchAsync(StringRef query, int32_t page,
                                                                           Ref<ArcfindStop> stop) {
    VX_FRAME();
    Ref<ArcfindBridge> self(this);
    // Pages start at 1: 0 and -3 are sent as 1, while 2 and above pass unchanged.
    int32_t sent = page >= 2 ? page : 1;
    StringRef text = VX_AWAIT(runToolAsync(arcfindWords({VX_STR("search"), query, arcfindNumber(sent)}), lookupTimeLimitMillis, stop));
    int64_t start = arcfindNow();
    Ref<AminetSearchResult> result = listFromJson(parseReply(text));
    log(String::concat({VX_STR("time: parse+models (search) ").get(), arcfindNumber(arcfindNow() - start).get(),
                        VX_STR(" ms, ").get(), arcfindNumber(result->files->getSize()).get(), VX_STR(" files").get()}));
    co_return result;
}

Vx::Async::Awaitable<Ref<AminetSearchResult>> ArcfindBridge::recentAsync(Ref<ArcfindStop> stop) {
    VX_FRAME();
    Ref<ArcfindBridge> self(this);
    StringRef text = VX_AWAIT(runToolAsync(arcfindWords({VX_STR("recent")}), lookupTimeLimitMillis, stop));
    int64_t start = arcfindNow();
    Ref<AminetSearchResult> result = listFromJson(parseReply(text));
    log(String::concat({VX_STR("time: parse+models (recent) ").get(), arcfindNumber(arcfindNow() - start).get(),
                        VX_STR(" ms, ").get(), arcfindNumber(result->files->getSize()).get(), VX_STR(" files").get()}));
    co_return result;
}

Vx::Async::Awaitable<Ref<AminetFileDetail>> ArcfindBridge::getDetailAsync(StringRef path, StringRef name,
                                                                            Ref<ArcfindStop> stop) {
    VX_FRAME();
    Ref<ArcfindBridge> self(this);
    StringRef text = VX_AWAIT(runToolAsync(arcfindWords({VX_STR("detail"), path, name}), lookupTimeLimitMillis, stop));
    co_return detailFromJson(parseReply(text));
}

// arcfind writes localPath itself and its reply holds only the byte count, so the limit on reply
// size does not bound the download.
Vx::Async::Awaitable<int32_t> ArcfindBridge::downloadToAsync(StringRef remotePath, StringRef localPath) {
    VX_FRAME();
    Ref<ArcfindBridge> self(this);
    StringRef text = VX_AWAIT(runToolAsync(arcfindWords({VX_STR("download"), remotePath, localPath}), timeLimitMillis,
                                                 nullptr, IdeTasks::AMINET_DOWNLOADS));
    co_return parseReply(text)->getInt(VX_STR("bytes"));
}

// Success needs "ok" to be present and true. {"ok": false, "error": "no such file"} raises "no
// such file"; a reply with neither a true "ok" nor an "error" raises the general text.
Ref<Vx::Json::JsonObject> ArcfindBridge::parseReply(const StringRef& text) {
    VX_FRAME();
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(text ? text : String::empty()));
    Ref<Vx::Json::JsonObject> reply = parser.parse()->asObject();
    if (reply->has(VX_STR("ok")) && reply->getBool(VX_STR("ok"))) return reply;
    if (reply->has(VX_STR("error"))) VX_FAIL(reply->getString(VX_STR("error")));
    VX_FAIL(VX_STR("arcfind failed"));
}

// Expects a reply that parseReply has accepted. Files keep the order of the reply, and an empty
// array gives a result without files.
Ref<AminetSearchResult> ArcfindBridge::listFromJson(const Ref<Vx::Json::JsonObject>& reply) {
    VX_FRAME();
    auto result = Vx::make<AminetSearchResult>();
    result->page = reply->getInt(VX_STR("page"));
    result->totalPages = reply->getInt(VX_STR("totalPages"));
    result->totalCount = reply->getInt(VX_STR("totalCount"));
    Ref<Vx::Json::JsonArray> files = reply->getArray(VX_STR("files"));
    for (int32_t i = 0; i < files->size(); i++) {
        Ref<Vx::Json::JsonObject> entry = files->getJsonObject(i);
        auto file = Vx::make<AminetFile>();
        file->name = entry->getString(VX_STR("name"));
        file->path = entry->getString(VX_STR("path"));
        file->size = entry->getString(VX_STR("size"));
        file->description = entry->getString(VX_STR("description"));
        file->version = entry->getString(VX_STR("version"));
        file->date = entry->getString(VX_STR("date"));
        file->arch = entry->getString(VX_STR("arch"));
        file->downloads = entry->getInt(VX_STR("downloads"));
        result->files->add(file);
    }
    return result;
}

Ref<AminetFileDetail> ArcfindBridge::detailFromJson(const Ref<Vx::Json::JsonObject>& reply) {
    VX_FRAME();
    // The fields of a detail sit one level down, in the "detail" object, whereas those of a list
    // are at the top of the reply.
    Ref<Vx::Json::JsonObject> d = reply->getObject(VX_STR("detail"));
    auto detail = Vx::make<AminetFileDetail>();
    detail->name = d->getString(VX_STR("name"));
    detail->path = d->getString(VX_STR("path"));
    detail->shortDescription = d->getString(VX_STR("shortDescription"));
    detail->author = d->getString(VX_STR("author"));
    detail->uploader = d->getString(VX_STR("uploader"));
    detail->fileType = d->getString(VX_STR("fileType"));
    detail->version = d->getString(VX_STR("version"));
    detail->architecture = d->getString(VX_STR("architecture"));
    detail->date = d->getString(VX_STR("date"));
    detail->url = d->getString(VX_STR("url"));
    detail->downloadPath = d->getString(VX_STR("downloadPath"));
    detail->readmePath = d->getString(VX_STR("readmePath"));
    detail->downloads = d->getInt(VX_STR("downloads"));
    detail->readme = d->getString(VX_STR("readme"));
    return detail;
}

}  // namespace RiDir
