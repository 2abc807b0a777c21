// RiDir::Syntax::ScriptedTokenizer: highlighting by a script of the IDE's own language. The
// script defines the class "Highlighter" with tokenizeLine(line: String, state: Int): Int,
// reports the line's runs through the host class Hl (its only one) and answers the state of
// the next line (non-zero: a multi-line construct is still open, the first state flag).
//
// One script is loaded once: its runtime, program, instance and Hl are a Session, shared by the
// editors of every file of its types. Each editor gets a tokenizer of its own over the session
// (forAnotherFile), which keeps what went wrong in that file:
// - every call has a step budget (backward jumps and calls) and a time limit, so a script that
//   loops or is too slow on a line ends that call; the file is then shown as plain text from
//   there on, with one "[highlight]" line, and the script is not called for it again;
// - a script is judged by what a line costs it, never by the length of the file: the costs of
//   its calls are taken in groups of consecutive lines, and a group whose middle cost (the
//   median, so that one long line among short ones is one slow call and not a slow script)
//   is past the bound sends the file to plain text the same way;
// - the script time of the calls since beginPass is counted (passSeconds), so that the editor
//   can end a pass at its slice of a frame and go on at the next one;
// - a call that fails otherwise gives the line no runs and ends the multi-line construct, as
//   before; only the file's first such failure is printed, not one line per line per paint.
// The runs a script emits are put in order before they leave: cut to the line, sorted by their
// start, a run that begins inside the one before starts after it, and runs left empty are
// dropped, since the painter walks a line's runs forward once.
//
// Main thread only: loading and every call run there, inside painting. It is built with the
// IDE (vx_ide), not with the other tokenizers, as it needs the script host's class Hl.
#pragma once

#include <functional>

#include "ide/syntax/SyntaxTokenizer.h"
#include "script/program/ScriptFunction.h"
#include "script/program/ScriptProgram.h"
#include "script/program/ScriptValue.h"
#include "script/vm/ScriptRuntime.h"

namespace RiDir::Script {
class HlTokensWrapper;
}

namespace RiDir::Syntax {

class ScriptedTokenizer : public SyntaxTokenizer {
    VX_OBJECT(ScriptedTokenizer, "RiDir.Syntax.ScriptedTokenizer", SyntaxTokenizer)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    static inline const char* const highlighterClassName = "Highlighter";
    static inline const char* const highlighterMethodName = "tokenizeLine";
    // Backward jumps and calls one line may take; a per-character scan of a line of some
    // thousand characters takes a few thousand.
    static constexpr int64_t lineStepBudget = 200000;
    // The wall time one line may take, behind the step budget.
    static constexpr double lineTimeLimitSeconds = 1.0;
    // A script whose lines cost more than this as a rule is too slow to colour a file with:
    // an ordinary highlighter costs some microseconds a line.
    static constexpr double lineCostLimitSeconds = 0.0005;
    // The calls judged together, an odd number so that their median is one of them.
    static constexpr int32_t judgedLines = 11;
    // Where script time is read, in seconds: the steady clock when empty. The tests put a clock
    // of their own here, so that what a pass costs does not hang on the machine's load.
    static inline std::function<double()> clock;

    // The loaded script, shared by the tokenizers of every file it highlights.
    class Session : public Vx::Lang::Object {
        VX_OBJECT(Session, "RiDir.Syntax.ScriptedTokenizer.Session", Vx::Lang::Object)
    public:
        StringRef path;
        Vx::Ref<Vx::Script::ScriptRuntime> runtime;
        Vx::Ref<Vx::Script::ScriptProgram> program;
        Vx::Script::ScriptValue instance = Vx::Script::ScriptValue::nullValue();
        Vx::Ref<Vx::Script::ScriptFunction> method;
        Vx::Ref<Script::HlTokensWrapper> hl;
    };

    explicit ScriptedTokenizer(Vx::Ref<Session> session) noexcept : session(std::move(session)) {}

    // The script at the path, compiled without the cache, with its "Highlighter" made; null
    // when there is no such file or it is empty (silently) or after one "[highlight]" line
    // saying why it did not load.
    static Vx::Ref<ScriptedTokenizer> load(const StringRef& path);
    // A tokenizer of the same script for another file, with nothing gone wrong in it yet.
    Vx::Ref<ScriptedTokenizer> forAnotherFile() const { return Vx::make<ScriptedTokenizer>(session); }

    Vx::Ref<TokenizedLine> tokenizeLine(const StringRef& line, const Vx::Ref<TokenizerState>& state) const override;
    void beginPass() const override { passSeconds_ = 0; }
    double passSeconds() const override { return passSeconds_; }
    bool hasStopped() const override { return plain; }

    // Whether this file is shown as plain text since a line took more than its budget.
    bool isPlain() const noexcept { return plain; }

    // Puts the runs in the order the painter walks them, inside a line of lineLength units.
    static void orderRuns(Vx::Collections::List<Vx::Ref<TokenRun>>& runs, int32_t lineLength);

    const Vx::Ref<Session> session;

private:
    // Adds one call's script time to the pass and to the group being judged; answers why the
    // script is too slow ("" while it is not).
    const char* spend(double seconds) const;
    // From this line on the file is plain, which one "[highlight]" line says.
    void becomePlain(const StringRef& reason) const;

    mutable double passSeconds_ = 0;
    // The costs of the calls of the group being judged.
    mutable double costs_[judgedLines] = {};
    mutable int32_t judged_ = 0;
    mutable bool plain = false;
    mutable bool failureShown = false;
};

}  // namespace RiDir::Syntax
