// Vx::Lang::Process: running shell commands and starting long-running children.
//
// A command is one line for "/bin/sh -c"; quoting its words is the caller's business, and
// shellQuote is the way to put outside text into one. Programs that must get untrusted
// arguments are better run without a shell at all: captureProgram, startProgram and
// startProgramBinary take an argument vector. Every child gets its environment explicitly,
// a snapshot taken under the environment lock when it is started.
#pragma once

#include "foundation/lang/String.h"
#include "foundation/process/CapturedOutput.h"
#include "foundation/process/Environment.h"
#include "foundation/process/RunningProcess.h"

namespace Vx::Lang {

class Process : public Object {
    VX_OBJECT(Process, "Vx.Lang.Process", Object)
public:
    // Runs the command and waits: its exit status, 128 plus the signal that ended it, or -1
    // when the shell cannot be started.
    static int32_t run(const Ref<String>& command, ChildEnvironment environment = ChildEnvironment::Whole);
    // Everything the command wrote to standard output; its standard error is not captured.
    static Ref<String> runAndCaptureOutput(const Ref<String>& command);
    // The same in `dir` (null or empty: the current folder); the command does not run when
    // the folder cannot be entered.
    static Ref<String> runAndCaptureOutputInDir(const Ref<String>& command, const Ref<String>& dir,
                                                ChildEnvironment environment = ChildEnvironment::Whole);
    static Ref<String> captureStdoutInDir(const Ref<String>& command, const Ref<String>& dir);

    // Symbolic links, "." and ".." resolved; the path itself when that fails.
    static Ref<String> canonicalPath(const Ref<String>& path);
    // The current folder, "" when it cannot be read.
    static Ref<String> getCwd();
    // Nothing to do here: children search the PATH of their environment.
    static bool setSpawnSearchPath(const Ref<String>& path);

    // A child on a pseudo-terminal of 80 columns and 24 rows.
    static Ref<RunningProcess> start(const Ref<String>& command, const Ref<String>& dir);
    static Ref<RunningProcess> startWithReportedSize(const Ref<String>& command,
                                                     const Ref<String>& dir, int32_t rows,
                                                     int32_t columns);
    static Ref<RunningProcess> startWithReportedSizeAndStack(const Ref<String>& command,
                                                             const Ref<String>& dir, int32_t rows,
                                                             int32_t columns, int32_t stackBytes);
    // A child on a socket pair.
    static Ref<RunningProcess> startBinary(const Ref<String>& command, const Ref<String>& dir);

    // The text as one shell word: wrapped in single quotes, each ' written as '\''.
    static Ref<String> shellQuote(const Ref<String>& text);
    // The same for the AmigaDOS shell: wrapped in double quotes, with "*" its escape character
    // ("**", "*\"", "*N" for a line feed, "*E" for the escape character).
    static Ref<String> amigaShellQuote(const Ref<String>& text);
    // Runs args[0] with the arguments args (no shell) in `dir` and waits for it. A program
    // that cannot be run, or a folder that cannot be entered, gives status 127.
    static Ref<CapturedOutput> captureProgram(const Ref<Array<Ref<String>>>& args,
                                              const Ref<String>& dir);
    // The same program as a running child, on a pseudo-terminal of 80 by 24 or a socket pair.
    static Ref<RunningProcess> startProgram(const Ref<Array<Ref<String>>>& args,
                                            const Ref<String>& dir);
    static Ref<RunningProcess> startProgramBinary(const Ref<Array<Ref<String>>>& args,
                                                  const Ref<String>& dir);
};

}  // namespace Vx::Lang
