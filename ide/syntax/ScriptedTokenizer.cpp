/*
 * Colours lines by calling a user's script and falls back to plain text for a file on which the
 * script is too slow. load() compiles the script and makes its instance once, in a session that
 * several tokenizers may share. Each tokenizeLine() call clears the shared Hl, runs the script
 * method under its limits, then tidies the runs gathered in Hl and takes the answer as the next
 * line's state. The time of each call goes through spend(), whose verdict can switch this
 * tokenizer, but not the session, to plain text for good.
 */
#include "ide/syntax/ScriptedTokenizer.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/io/StringFiles.h"
#include "foundation/lang/Exception.h"
#include "foundation/lang/LogLine.h"
#include "ide/script/HlTokensWrapper.h"

namespace RiDir::Syntax {

using Vx::Ref;
using Vx::Lang::String;
using Vx::Script::ScriptValue;

namespace {

void highlightLine(std::initializer_list<const String*> parts) { Vx::Lang::LogLine::print(String::concat(parts)); }

// The runtime's own texts for a call stopped by its step budget or its time limit.
bool ranOutOfTime(const Ref<String>& message) {
    // The match is on the opening words of the runtime's messages. If those were reworded, a
    // stopped call would count as an ordinary failure and the script would go on being called.
    return message && (message->startsWith(VX_STR("script: step budget exhausted")) ||
                       message->startsWith(VX_STR("script: time limit of ")));
}

double now() {
    if (ScriptedTokenizer::clock) return ScriptedTokenizer::clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Ref<ScriptedTokenizer> ScriptedTokenizer::load(const StringRef& path) {
    VX_FRAME();
    if (String::isNullOrEmpty(path)) return nullptr;
    Vx::IO::File file(path);
    if (!file.exists() || file.isDirectory()) return nullptr;
    Ref<String> source;
    try {
        source = Vx::IO::readFromFile(path);
    } catch (Vx::Raised<Vx::Lang::Exception>&) {
        // A file that cannot be read is treated like a missing one, without a log line.
        return nullptr;
    }
    if (String::isNullOrEmpty(source)) return nullptr;
    try {
        auto session = Vx::make<Session>();
        session->path = path;
        session->runtime = Vx::make<Vx::Script::ScriptRuntime>();
        session->hl = Vx::make<Script::HlTokensWrapper>();
        session->runtime->registerClass(session->hl);
        session->program = session->runtime->compile(source, path);
        // Errors are checked before native compilation and before any script code runs.
        if (session->program->hasErrors()) {
            highlightLine({VX_STR("[highlight] script compile error: ").get(), path.get(), VX_STR(" -- ").get(),
                 session->program->firstError().get()});
            return nullptr;
        }
        session->runtime->compileAllNative(*session->program);
        // The constructor runs under the same limits as every line.
        session->runtime->setStepBudget(lineStepBudget);
        session->runtime->setTimeLimitSeconds(lineTimeLimitSeconds);
        session->instance = session->runtime->newInstance(*session->program, highlighterClassName, {});
        session->method = session->program->lookup(highlighterClassName, highlighterMethodName);
        if (!session->method) {
            highlightLine({VX_STR("[highlight] script missing Highlighter.tokenizeLine: ").get(), path.get()});
            return nullptr;
        }
        highlightLine({VX_STR("[highlight] custom-script (vx-script) loaded: ").get(), path.get()});
        return Vx::make<ScriptedTokenizer>(session);
    } catch (Vx::RaisedBase& e) {
        highlightLine({VX_STR("[highlight] script load failed: ").get(), path.get(), VX_STR(" -- ").get(), e.message().get()});
        return nullptr;
    }
}

Ref<TokenizedLine> ScriptedTokenizer::tokenizeLine(const StringRef& line, const Ref<TokenizerState>& state) const {
    VX_FRAME();
    bool nothingToScan = false;
    Ref<TokenizedLine> result = beginLine(line, state, nothingToScan);
    if (nothingToScan) return result;
    // This comes after beginLine, so an empty line has no runs in a plain file either.
    if (plain) {
        result->add(0, line->length(), VX_STR("source"));
        return result;
    }
    Session& s = *session;
    // Hl belongs to the session, so without this the runs of an earlier call, perhaps for another
    // file, would mix with this line's.
    s.hl->reset();
    ScriptValue answer;
    const double started = now();
    try {
        s.runtime->setStepBudget(lineStepBudget);
        s.runtime->setTimeLimitSeconds(lineTimeLimitSeconds);
        bool open = state && state->inBlockComment;
        answer = s.runtime->call(*s.program, &s.instance, *s.method,
                                 {ScriptValue::ofString(line), ScriptValue::ofInt(open ? 1 : 0)});
    } catch (Vx::RaisedBase& e) {
        // The end state started as a copy of the given one, so an open construct would otherwise
        // carry on past the failed line.
        result->endState->inBlockComment = false;
        // A failed call is charged as well, so it counts towards the pass and the group's median.
        const char* bound = spend(now() - started);
        if (ranOutOfTime(e.message()) || *bound) {
            // A script that cannot keep up would take the editor's frames for as long as the
            // file is long: this file goes on without it.
            becomePlain(ranOutOfTime(e.message()) ? e.message() : String::fromUtf8(bound));
            result->add(0, line->length(), VX_STR("source"));
        } else if (!failureShown) {
            // The script stays in use after such a failure; only later messages are held back.
            failureShown = true;
            highlightLine({VX_STR("[highlight] script tokenizeLine threw: ").get(), e.message().get()});
        }
        return result;
    }
    result->endState->inBlockComment = answer.asInt() != 0;
    Ref<Script::HlTokensWrapper::Runs> runs = s.hl->tokens;
    // The list is put in order in place and the result then holds that same list, not a copy.
    orderRuns(*runs, line->length());
    result->runs = runs;
    // The line that showed the script too slow keeps the runs it cost; the lines after it are
    // plain.
    if (const char* bound = spend(now() - started); *bound) becomePlain(String::fromUtf8(bound));
    return result;
}

// Gives a verdict only on the last call of each group of eleven and answers "" otherwise, never
// null, so callers can test the first character.
const char* ScriptedTokenizer::spend(double seconds) const {
    static_assert(lineCostLimitSeconds == 0.0005, "the answer names the bound");
    passSeconds_ += seconds;
    costs_[judged_++] = seconds;
    if (judged_ < judgedLines) return "";
    // The next group starts from zero whatever the verdict, so nth_element may freely reorder the
    // costs.
    judged_ = 0;
    double* middle = costs_ + judgedLines / 2;
    std::nth_element(costs_, middle, costs_ + judgedLines);
    // The middle is the sixth smallest cost. Five calls of 30 ms among six of 0.1 ms pass, while
    // six calls of 0.6 ms among eleven do not. A median of exactly the limit passes.
    return *middle > lineCostLimitSeconds ? "script time past 0.5 ms a line" : "";
}

// Nothing clears the flag again, and tokenizeLine returns early once it is set, so the message
// appears once per tokenizer.
void ScriptedTokenizer::becomePlain(const StringRef& reason) const {
    plain = true;
    highlightLine({VX_STR("[highlight] script too slow, plain text from here on: ").get(), session->path.get(),
                   VX_STR(" -- ").get(), reason.get()});
}

// Works in two passes: cut and sort, then remove overlaps. With a line of 10 units, the runs
// (start, length) (-2, 5), (2, 4) and (8, 9) are cut to (0, 3), (2, 4) and (8, 2), and the second
// then becomes (3, 3).
void ScriptedTokenizer::orderRuns(Vx::Collections::List<Ref<TokenRun>>& runs, int32_t lineLength) {
    std::vector<Ref<TokenRun>> kept;
    kept.reserve(static_cast<size_t>(runs.getSize()));
    for (int32_t i = 0; i < runs.getSize(); i++) {
        const Ref<TokenRun>& run = runs.get(i);
        int64_t start = std::max<int64_t>(run->start, 0);
        // The sum is taken in 64 bits because a script's start and length together may overflow
        // 32.
        int64_t end = std::min<int64_t>(static_cast<int64_t>(run->start) + run->length, lineLength);
        if (end <= start || !run->scopeName) continue;
        // New run objects are made, so the trimming below does not write to those the script
        // reported.
        kept.push_back(Vx::make<TokenRun>(static_cast<int32_t>(start), static_cast<int32_t>(end - start), run->scopeName));
    }
    // Stable: runs that start together keep the order the script gave them.
    std::stable_sort(kept.begin(), kept.end(), [](const Ref<TokenRun>& a, const Ref<TokenRun>& b) { return a->start < b->start; });
    runs.clear();
    int32_t reached = 0;
    for (const Ref<TokenRun>& run : kept) {
        int32_t end = run->start + run->length;
        // A run lying wholly inside what is already covered is dropped: after 0 to 10, a run from
        // 2 to 4 is lost.
        if (end <= reached) continue;
        if (run->start < reached) {
            run->length = end - reached;
            run->start = reached;
        }
        runs.add(run);
        reached = end;
    }
}

}  // namespace RiDir::Syntax
