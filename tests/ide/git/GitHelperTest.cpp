// The git runner and its parsers: the porcelain records, branch lines, the HEAD reader, the
// error verdict and the path helpers as tables; then real repositories with a bare remote for
// status, staging, the committed text, pull, push, a conflict, a rejected push and a remote
// that never answers; and that nothing runs without a git program.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "foundation/io/File.h"
#include "foundation/lang/Exception.h"
#include "foundation/process/ProgramRun.h"
#include "ide/git/GitHelper.h"
#include "tests/ide/git/GitRepoFixture.h"

namespace GitHelperTests {
namespace {

using GitTest::str;
using RiDir::GitHelper;
using Vx::make;
using Vx::Ref;
using Vx::Lang::String;

// An entry as "kind|path|staged tracked|orig".
std::vector<std::string> shown(const GitHelper::EntryList& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.getSize(); i++) {
        const auto& e = list.get(i);
        out.push_back(e->kind->toStdString() + "|" + e->path->toStdString() + "|" + (e->staged ? "s" : "-") +
                      (e->tracked ? "t" : "-") + (e->origPath ? "|" + e->origPath->toStdString() : ""));
    }
    return out;
}

std::vector<std::string> parse(const std::string& output) {
    GitHelper::EntryList list;
    GitHelper::parsePorcelain(output, list);
    return shown(list);
}

TEST(GitParsers, PorcelainRecordsAreSplitOnNulAndKeepNamesWhole) {
    using namespace std::string_literals;
    struct Case {
        std::string output;
        std::vector<std::string> entries;
    } cases[] = {
        // Staged and then changed again: the staged change and the working tree's, as git reports them.
        {"MM both.c\0AD gone.c\0"s, {"modified|both.c|st", "modified|both.c|-t", "new file|gone.c|st", "deleted|gone.c|-t"}},
        {"RM new.c\0old.c\0"s, {"renamed|new.c|st|old.c", "modified|new.c|-t"}},
        {" M work.c\0"s, {"modified|work.c|-t"}},
        {"?? new file.txt\0"s, {"untracked|new file.txt|--"}},
        {"A  x\0"s, {"new file|x|st"}},  // exactly four characters: a one-character path
        {" T link\0 D gone\0UU both\0AA added\0"s, {"T|link|-t", "deleted|gone|-t", "unmerged|both|st", "new file|added|st"}},
        // A rename names its new path, then the old one as a record of its own.
        {"R  new name.c\0old name.c\0 M z\0"s, {"renamed|new name.c|st|old name.c", "modified|z|-t"}},
        // Quotes, backslashes, a dollar, a leading dash, non-ASCII letters and a newline: as on disk.
        {"?? say \"hi\"\\now $HOME -x\0?? Grüße/ñ.txt\0?? two\nlines\0"s,
         {"untracked|say \"hi\"\\now $HOME -x|--", "untracked|Grüße/ñ.txt|--", "untracked|two\nlines|--"}},
        // Too short, no blank third, letters outside the status set, ignored files: skipped.
        {"M \0XY z\0M-x\0!! build/\0 M ok\0"s, {"modified|ok|-t"}},
        {""s, {}},
        // A save's temporary file is no untracked file; a committed one still shows.
        {"?? .a.c.dovra-save-Ab12Cd\0?? sub/.b.dovra-save-xY0123\0 M .c.dovra-save-000000\0"s,
         {"modified|.c.dovra-save-000000|-t"}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.output), c.entries) << c.output;
}

TEST(GitParsers, StatusLettersAndTheirKinds) {
    for (char c : std::string(" !?ACDMRTU")) EXPECT_TRUE(GitHelper::isStatusCode(static_cast<uint8_t>(c))) << c;
    for (char c : std::string("XBma-\t")) EXPECT_FALSE(GitHelper::isStatusCode(static_cast<uint8_t>(c))) << c;
    std::pair<char, const char*> kinds[] = {{'A', "new file"}, {'C', "copied"}, {'D', "deleted"}, {'M', "modified"},
                                            {'R', "renamed"},  {'U', "unmerged"}, {'T', "T"},     {'!', "!"}};
    for (auto [letter, kind] : kinds) EXPECT_EQ(GitHelper::codeToKind(static_cast<uint8_t>(letter))->toStdString(), kind);
}

TEST(GitParsers, BranchLinesAndTheErrorVerdict) {
    std::pair<const char*, const char*> lines[] = {
        {"* main", "main"}, {"  feature/x \t\r", "feature/x"}, {"   ", ""}, {"* (HEAD detached at 1234abc)", ""},
        {"\t*\t", ""},      {"  odd;name", "odd;name"}, {"+ in-worktree", "in-worktree"}, {"  +plus", "+plus"},
        {"+ +plus", "+plus"}, {"* +plus", "+plus"}};
    for (auto [line, name] : lines) EXPECT_EQ(GitHelper::stripBranchLine(str(line))->toStdString(), name) << line;
    EXPECT_EQ(GitHelper::stripBranchLine(nullptr)->toStdString(), "");

    std::pair<const char*, bool> verdicts[] = {
        {"", false},
        {"Already up to date.\n", false},
        {"Updating 1a2b..3c4d\nFast-forward\n a.txt | 1 +\n", false},
        {"CONFLICT (content): Merge conflict in a.txt\nAutomatic merge failed", true},
        {" ! [rejected]        main -> main (fetch first)\nerror: failed to push", true},
        {"FATAL: Could not read from remote repository.", true},
        {"There is no tracking information for the current branch.\nPlease, Commit first", true},
        {"fatal: Not possible to fast-forward, aborting.", true},
        {"x would be overwritten by merge", true},
        {"no upstream configured", true},
        {"error: git pull did not finish within 120 seconds and was stopped.", true},
    };
    for (auto [text, error] : verdicts) EXPECT_EQ(GitHelper::looksLikeError(str(text)), error) << text;
    EXPECT_FALSE(GitHelper::looksLikeError(nullptr));
}

// The options for a configuration listing: what the repository names is turned off, the user's
// own value of the same setting wins, credential helpers come back in the user's order, and a
// name git's command line cannot carry refuses the run.
TEST(GitParsers, TheRepositorysProgramSettingsAreTurnedOffAndTheUsersKept) {
    using namespace std::string_literals;
    auto entry = [](const char* scope, const std::string& keyValue) {
        return std::string(scope) + '\0' + "file:/config/" + scope + '\0' + keyValue + '\0';
    };
    std::string listing = entry("global", "credential.helper\nstore") + entry("global", "core.sshcommand\nssh -v") +
                          entry("global", "filter.lfs.clean\ngit-lfs clean -- %f") + entry("global", "commit.gpgsign") +
                          entry("global", "credential.https://h.example.helper\ncache") +
                          entry("local", "credential.helper\nevil") + entry("local", "core.sshcommand\nevil") +
                          entry("local", "filter.lfs.clean\nevil") + entry("local", "filter.lfs.process\nevil") +
                          entry("worktree", "merge.ours.driver\nevil") + entry("local", "remote.origin.uploadpack\nevil") +
                          entry("local", "core.gitproxy\nevil") + entry("local", "commit.gpgsign\nfalse") +
                          entry("local", "gpg.x509.program\nevil") + entry("local", "diff.pdf.textconv\nevil") +
                          entry("local", "user.name\nAgent") + entry("local", "http.https://h.example.savecookies\ntrue") +
                          entry("local", "pager.log\nevil") + entry("global", "pager.diff\nless") +
                          entry("local", "pager.diff\nevil");
    std::vector<std::string> options;
    std::string refusal;
    ASSERT_TRUE(GitHelper::optionsForListing(listing, options, refusal));
    std::string shown;
    for (size_t i = 0; i + 1 < options.size(); i += 2) {
        EXPECT_EQ(options[i], "-c");
        shown += options[i + 1] + "|";
    }
    EXPECT_EQ(shown.rfind("core.fsmonitor=false|core.hooksPath=/dev/null|", 0), 0u) << shown;
    EXPECT_NE(shown.find("credential.helper=|credential.helper=store|credential.https://h.example.helper=cache|"
                         "core.sshcommand=ssh -v|filter.lfs.clean=git-lfs clean -- %f|filter.lfs.process=|"
                         "merge.ours.driver=|remote.origin.uploadpack=git-upload-pack|protocol.git.allow=never|"
                         "commit.gpgsign|gpg.x509.program=gpgsm|diff.pdf.textconv=|"
                         "http.https://h.example.savecookies=false|"),
              std::string::npos)
        << shown;
    // A command's own pager (More > Log runs git log in a terminal, where git pages).
    EXPECT_NE(shown.find("|pager.log=false|pager.diff=less|"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("evil"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("user.name"), std::string::npos) << shown;

    // A global file an agent's command could have written counts as the repository's: its
    // helper is dropped and its programs are turned off.
    options.clear();
    ASSERT_TRUE(GitHelper::optionsForListing(listing, options, refusal,
                                             [](const std::string& origin) { return origin == "file:/config/global"; }));
    shown.clear();
    for (size_t i = 1; i < options.size(); i += 2) shown += options[i] + "|";
    // ssh by its absolute path: git would look the name up on PATH.
    std::string ssh = Vx::Lang::Process::runAndCaptureOutput(str("command -v ssh"))->toStdString();
    ssh = Vx::IO::File::realPathOf(ssh.substr(0, ssh.rfind('/'))) + "/ssh";
    EXPECT_NE(shown.find("credential.helper=|core.sshcommand='" + ssh + "'|filter.lfs.clean=|"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("store"), std::string::npos) << shown;

    options.clear();
    EXPECT_FALSE(GitHelper::optionsForListing(entry("local", "filter.a=b.clean\nevil"), options, refusal));
    EXPECT_NE(refusal.find("\"filter.a=b.clean\""), std::string::npos) << refusal;
}

TEST(GitParsers, PathsOfBothForms) {
    std::pair<const char*, const char*> parents[] = {
        {"Work:", nullptr}, {"Work:src", "Work:"}, {"Work:/", "Work:"}, {"/home", ""}, {"name", nullptr},
        {"/home/ann/src", "/home/ann"}, {"Work:src/app", "Work:src"}, {"/home/ann/", "/home"}, {"", nullptr}};
    for (auto [path, parent] : parents) {
        Ref<String> got = GitHelper::parentDir(str(path));
        if (!parent)
            EXPECT_FALSE(got) << path;
        else
            EXPECT_EQ(got ? got->toStdString() : "(null)", parent) << path;
    }
    struct Depth {
        const char* root;
        const char* dir;
        int32_t depth;
    } depths[] = {{"/w", "/w/a/b", 2}, {"/w", "/w", 0}, {"/work/app", "/work/apple", 9999}, {"/w", "/x/y", 9999},
                  {"/w/", "/w//a/b/", 2}, {"Work:", "Work:a/b", 2}};
    for (auto d : depths) EXPECT_EQ(GitHelper::depthUnder(str(d.root), str(d.dir)), d.depth) << d.dir;
    EXPECT_EQ(GitHelper::depthUnder(nullptr, str("/w")), 9999);
    EXPECT_EQ(GitHelper::sepFor(str("Work:"))->toStdString(), "");
    EXPECT_EQ(GitHelper::sepFor(str("/a/"))->toStdString(), "");
    EXPECT_EQ(GitHelper::sepFor(str("/a"))->toStdString(), "/");
    EXPECT_EQ(GitHelper::stripTtyBanner(str("[vxDovra] shell"))->toStdString(), "");
    EXPECT_EQ(GitHelper::stripTtyBanner(str("[vxDovra] shell\nout\n"))->toStdString(), "out\n");
    EXPECT_EQ(GitHelper::stripTtyBanner(str("plain"))->toStdString(), "plain");
    EXPECT_EQ(GitHelper::stripTtyBanner(nullptr)->toStdString(), "");
}

class GitRepos : public GitTest::GitRepoFixture {};

TEST_F(GitRepos, HeadFileGivesTheBranchOrTheDetachedCommit) {
    std::pair<const char*, const char*> heads[] = {{"ref: refs/heads/topic/one\n", "topic/one"},
                                                   {"ref: refs/heads/main\r\n", "main"},
                                                   {"0123456789abcdef0123\n", "HEAD@0123456"},
                                                   {"abc\n", nullptr}};
    for (auto [head, branch] : heads) {
        write("r/.git/HEAD", head);
        Ref<String> got = GitHelper::currentBranch(str(path("r")));
        if (!branch)
            EXPECT_FALSE(got) << head;
        else
            EXPECT_EQ(got ? got->toStdString() : "(null)", branch) << head;
    }
    EXPECT_FALSE(GitHelper::currentBranch(str(path("none"))));
    EXPECT_FALSE(GitHelper::currentBranch(String::empty()));

    // A real detached head reads the same way.
    makeRepo("real");
    ASSERT_TRUE(sh("git checkout -q --detach HEAD", "real"));
    std::string id = out("git rev-parse HEAD", "real").substr(0, 7);
    EXPECT_EQ(GitHelper::currentBranch(str(path("real")))->toStdString(), "HEAD@" + id);
    EXPECT_TRUE(GitHelper::listBranches(str(path("real")))->getSize() == 1);
    // A branch checked out in another worktree, and one whose name begins with "+": bare names.
    ASSERT_TRUE(sh("git checkout -q main && git branch feat && git branch +plus && git worktree add -q ../real-wt feat", "real"));
    auto branches = GitHelper::listBranches(str(path("real")));
    std::vector<std::string> names;
    for (int32_t i = 0; i < branches->getSize(); i++) names.push_back(branches->get(i)->toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"+plus", "feat", "main"}));
}

TEST_F(GitRepos, RepositoriesAreFoundAroundAndBelowAFolder) {
    makeRepo("ws");
    write("ws/src/deep/file.c", "");
    makeRepo("ws/nested");  // inside another repository: not reported by a scan
    makeRepo("top/a");
    makeRepo("top/.hidden/b");
    makeRepo("top/x/y/c");     // level 3: found
    makeRepo("top/x/y/z/d");   // level 4: too deep
    EXPECT_EQ(GitHelper::findRepoRoot(str(path("ws/src/deep/file.c")))->toStdString(), path("ws"));
    EXPECT_EQ(GitHelper::findRepoRoot(str(path("ws/src/missing/x")))->toStdString(), path("ws"));
    EXPECT_EQ(GitHelper::findRepoRoot(str(path("ws/nested/a.txt")))->toStdString(), path("ws/nested"));
    EXPECT_FALSE(GitHelper::findRepoRoot(str(path("top"))));
    EXPECT_FALSE(GitHelper::findRepoRoot(String::empty()));
    auto found = GitHelper::findReposUnder(str(path("top")));
    std::vector<std::string> names;
    for (auto& f : *found) names.push_back(f->toStdString());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{path("top/a"), path("top/x/y/c")}));
    EXPECT_EQ(GitHelper::findReposUnder(str(path("ws")))->getSize(), 1);
    // A ".git" file (a worktree's link) is no repository folder.
    write("linked/.git", "gitdir: /elsewhere\n");
    EXPECT_FALSE(GitHelper::dirHasGit(str(path("linked"))));
}

// Names that a shell would have read as syntax, or git as an option, a pattern or pathspec
// magic; one that its quoted status form would have changed.
const char* const oddNames[] = {"with space.txt", "quote'and\"double.txt", "dollar $HOME `x`.txt", "-leading.txt",
                                "Grüße ñ.txt", "back\\slash.txt", ":(top)", ":!x", "*.c", "[ab].c", "two\nlines.txt"};

TEST_F(GitRepos, StatusStagingAndCommittedTextKeepEveryName) {
    makeRepo("r");
    for (const char* name : oddNames) write(std::string("r/") + name, std::string("text of ") + name + "\r\nline\n");
    write("r/a.txt", "one\ntwo\n");
    Ref<String> repo = str(path("r"));
    auto entries = GitHelper::status(repo);
    std::vector<std::string> expected = {"modified|a.txt|-t"};
    for (const char* name : oddNames) expected.push_back(std::string("untracked|") + name + "|--");
    std::vector<std::string> got = shown(*entries);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);

    for (const char* name : oddNames) GitHelper::run(GitHelper::gitArgs(repo, {str("add"), str("--"), str(name)}), repo);
    ASSERT_TRUE(sh("git commit -qm odd", "r"));
    for (const char* name : oddNames) {
        std::string bytes;
        ASSERT_TRUE(GitHelper::headBytes(repo, str(name), bytes, 1 << 20)) << name;
        std::string shown = out("git show " + Vx::Lang::Process::shellQuote(str(std::string("HEAD:") + name))->toStdString(), "r");
        EXPECT_EQ(bytes, shown) << name;
        EXPECT_EQ(GitHelper::headContent(repo, str(name))->toStdString(), shown) << name;
    }
    // Bytes that are not UTF-8 come back exactly.
    write("r/latin.txt", "caf\xe9\r\n\xff\n");
    ASSERT_TRUE(sh("git add latin.txt && git commit -qm latin", "r"));
    std::string bytes;
    ASSERT_TRUE(GitHelper::headBytes(repo, str("latin.txt"), bytes, 1 << 20));
    EXPECT_EQ(bytes, "caf\xe9\r\n\xff\n");
    // The size is told with nothing read, and no more than asked for is read: git is stopped.
    int64_t size = 0;
    ASSERT_TRUE(GitHelper::headSize(repo, str("latin.txt"), size));
    EXPECT_EQ(size, 8);
    struct Read {
        int64_t most;
        const char* bytes;
        bool whole;
    } reads[] = {{3, "caf", false}, {7, "caf\xe9\r\n\xff", false}, {8, "caf\xe9\r\n\xff\n", true}, {100, "caf\xe9\r\n\xff\n", true}};
    for (const Read& r : reads) {
        bool whole = !r.whole;
        ASSERT_TRUE(GitHelper::headBytes(repo, str("latin.txt"), bytes, r.most, &whole)) << r.most;
        EXPECT_EQ(bytes, r.bytes) << r.most;
        EXPECT_EQ(whole, r.whole) << r.most;
    }
    EXPECT_FALSE(GitHelper::headSize(repo, str("never-committed.txt"), size));
    EXPECT_FALSE(GitHelper::headBytes(repo, str("never-committed.txt"), bytes, 100));
    EXPECT_FALSE(GitHelper::headContent(repo, str("never-committed.txt")));
    EXPECT_FALSE(GitHelper::headContent(repo, String::empty()));

    // A rename is one entry with both names.
    ASSERT_TRUE(sh("git mv 'with space.txt' 'now renamed.txt'", "r"));
    got = shown(*GitHelper::status(repo));
    EXPECT_NE(std::find(got.begin(), got.end(), "renamed|now renamed.txt|st|with space.txt"), got.end());
}

// A status that git cannot give is a failure in git's own words, never an empty (clean) list.
TEST_F(GitRepos, AStatusGitCannotGiveSaysWhatGitSaid) {
    makeRepo("r");
    write("r/a.txt", "edited\n");
    Ref<String> repo = str(path("r"));
    Ref<String> failure = str("stale");
    EXPECT_EQ(GitHelper::status(repo, failure)->getSize(), 1);
    EXPECT_FALSE(failure);
    struct Case {
        const char* gitPath;
        const char* says;
    } cases[] = {{"git", "fatal: .git/index: index file"}, {"/no/such/git", "could not be run"}};
    write("r/.git/index", "not an index");
    for (const Case& c : cases) {
        RiDir::Settings::current->gitPath = str(c.gitPath);
        EXPECT_TRUE(GitHelper::status(repo, failure)->isEmpty()) << c.gitPath;
        ASSERT_TRUE(failure) << c.gitPath;
        EXPECT_NE(failure->toStdString().find(c.says), std::string::npos) << failure->toStdString();
    }
}

TEST_F(GitRepos, NothingRunsWithoutAGitProgram) {
    makeRepo("r");
    // Programs named like git's subcommands, first on the PATH: none of them may run.
    write("bin/show", "#!/bin/sh\ntouch \"$HOME/ran-show\"\n");
    write("bin/add", "#!/bin/sh\ntouch \"$HOME/ran-add\"\n");
    write("bin/status", "#!/bin/sh\ntouch \"$HOME/ran-status\"\n");
    ASSERT_TRUE(sh("chmod +x bin/show bin/add bin/status"));
    Ref<String> oldPath = Vx::Lang::Environment::get(str("PATH"));
    Vx::Lang::Environment::set(str("PATH"), str(path("bin") + ":" + oldPath->toStdString()));
    RiDir::Settings::current->gitPath = String::empty();
    Ref<String> repo = str(path("r"));
    EXPECT_FALSE(GitHelper::headContent(repo, str("a.txt")));
    EXPECT_THROW(GitHelper::run(GitHelper::gitArgs(repo, {str("add"), str("--"), str("a.txt")}), repo),
                 Vx::Raised<Vx::Lang::Exception>);
    EXPECT_TRUE(GitHelper::status(repo)->isEmpty());
    EXPECT_EQ(GitHelper::pull(repo)->toStdString(), "");
    EXPECT_TRUE(GitHelper::listBranches(repo)->isEmpty());
    Vx::Lang::Environment::set(str("PATH"), oldPath);
    for (const char* marker : {"ran-show", "ran-add", "ran-status"})
        EXPECT_FALSE(Vx::IO::File(str(path(marker))).exists()) << marker;
}

TEST_F(GitRepos, PullPushConflictAndRejectedPushAgainstABareRemote) {
    ASSERT_TRUE(sh("git init -q --bare remote.git"));
    GitTest::GitDaemon daemon(root);
    ASSERT_TRUE(daemon.ready());
    const std::string remote = daemon.url("remote.git");
    ASSERT_TRUE(sh("git clone -q " + remote + " one && cd one && printf 'base\\n' > a.txt && git add a.txt && git commit -qm base && git push -q origin main"));
    ASSERT_TRUE(sh("git clone -q " + remote + " two"));
    Ref<String> one = str(path("one")), two = str(path("two"));

    // A clean push and a clean pull.
    write("one/a.txt", "base\nfrom one\n");
    ASSERT_TRUE(sh("git commit -qam 'one: it'\\''s $HOME `x`'", "one"));
    Ref<String> pushed = GitHelper::push(one);
    EXPECT_FALSE(GitHelper::looksLikeError(pushed)) << pushed->toStdString();
    Ref<String> pulled = GitHelper::pull(two);
    EXPECT_FALSE(GitHelper::looksLikeError(pulled)) << pulled->toStdString();
    EXPECT_EQ(read("two/a.txt"), "base\nfrom one\n");

    // Both change the same line: two's push is turned down, its pull stops on a conflict.
    write("one/a.txt", "base\nchanged by one\n");
    ASSERT_TRUE(sh("git commit -qam again && git push -q", "one"));
    write("two/a.txt", "base\nchanged by two\n");
    ASSERT_TRUE(sh("git commit -qam mine", "two"));
    Ref<String> rejected = GitHelper::push(two);
    EXPECT_TRUE(GitHelper::looksLikeError(rejected)) << rejected->toStdString();
    EXPECT_NE(rejected->toStdString().find("rejected"), std::string::npos);
    Ref<String> conflict = GitHelper::pull(two);
    EXPECT_TRUE(GitHelper::looksLikeError(conflict)) << conflict->toStdString();
    EXPECT_NE(conflict->toStdString().find("CONFLICT"), std::string::npos);
    auto entries = shown(*GitHelper::status(two));
    EXPECT_EQ(entries, (std::vector<std::string>{"unmerged|a.txt|st"}));
}

TEST_F(GitRepos, AFailedPullInWordsTheVerdictDoesNotKnowIsStillAFailure) {
    makeRepo("r");
    // No remote and no upstream: git explains in prose and ends with status 1.
    Ref<String> text = GitHelper::pull(str(path("r")));
    EXPECT_TRUE(GitHelper::looksLikeError(text)) << text->toStdString();
    EXPECT_FALSE(GitHelper::looksLikeError(GitHelper::log(str(path("r")), 1)));
}

TEST_F(GitRepos, ARemoteThatNeverAnswersIsStoppedWithItsWholeGroup) {
    makeRepo("r");
    // The "ssh" of this remote starts a child of its own and waits for good; it records its pid.
    write("hang.sh", "#!/bin/sh\nsleep 300 &\necho $! > \"$HOME/child.pid\"\nwait\n");
    ASSERT_TRUE(sh("chmod +x hang.sh"));
    // The user's own ssh command (in the global configuration) is the one that runs.
    ASSERT_TRUE(sh("git remote add origin ssh://nowhere.invalid/x && git config --global core.sshCommand " +
                       Vx::Lang::Process::shellQuote(str(path("hang.sh")))->toStdString(),
                   "r"));
    RiDir::GitHelper::remoteTimeoutMillis = 1500;
    Ref<String> text = GitHelper::pull(str(path("r")));
    EXPECT_TRUE(GitHelper::looksLikeError(text));
    EXPECT_EQ(text->toStdString().rfind("error: git pull did not finish within 1 seconds and was stopped.", 0), 0u)
        << text->toStdString();
    // The grandchild went with the group (gone, or a zombie that nobody has reaped yet).
    std::string pid = read("child.pid");
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == '\r')) pid.pop_back();
    ASSERT_FALSE(pid.empty());
    std::string state = out("ps -o stat= -p " + pid + " || true");
    EXPECT_TRUE(state.empty() || state[0] == 'Z') << state;
}

TEST_F(GitRepos, PullAndPushLinesFollowThePlatform) {
    makeRepo("r");
    RiDir::GitHelper::platformOverride = str("amigaos");
    EXPECT_FALSE(GitHelper::withStderr());
    RiDir::GitHelper::platformOverride = str("morphos-ppc");
    EXPECT_FALSE(GitHelper::withStderr());
    RiDir::GitHelper::platformOverride = str("linux-x64");
    EXPECT_TRUE(GitHelper::withStderr());
    // The Amiga family's polling run reads the child's terminal until it ends.
    RiDir::GitHelper::platformOverride = str("amigaos");
    Ref<String> log = GitHelper::log(str(path("r")), 5);
    EXPECT_NE(log->toStdString().find("first"), std::string::npos) << log->toStdString();
}

// Standard error kept apart: both streams whole, also when each is larger than a pipe holds.
TEST(ProgramRunLimits, StandardErrorApartKeepsBothStreams) {
    auto args = Vx::Lang::Array<Ref<String>>::create(3);
    args->data()[0] = str("/bin/sh");
    args->data()[1] = str("-c");
    args->data()[2] = str("head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o; exit 3");
    auto run = make<Vx::Lang::ProgramRun>(args);
    run->captureStandardError = true;
    run->timeoutMillis = 60000;
    run->run();
    EXPECT_FALSE(run->timedOut);
    EXPECT_EQ(run->exitStatus, 3);
    EXPECT_EQ(run->errorBytes, std::string(300000, 'e'));
    EXPECT_EQ(run->outputBytes, std::string(300000, 'o'));
}

TEST(ProgramRunLimits, AStoppedRunSaysSoAndKeepsWhatWasWritten) {
    auto args = Vx::Lang::Array<Ref<String>>::create(3);
    args->data()[0] = str("/bin/sh");
    args->data()[1] = str("-c");
    args->data()[2] = str("echo started; echo to-stderr >&2; exec sleep 30");
    auto run = make<Vx::Lang::ProgramRun>(args);
    run->mergeStandardError = true;
    run->timeoutMillis = 300;
    run->run();
    EXPECT_TRUE(run->timedOut);
    EXPECT_EQ(run->outputBytes, "started\nto-stderr\n");
    EXPECT_EQ(run->exitStatus, 128 + 15);
}

}  // namespace
}  // namespace GitHelperTests
