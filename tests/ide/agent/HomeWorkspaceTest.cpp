// A workspace that is the user's home folder (a repository "proj" in it), as root and as a user
// who is not root: what the agent's tools and commands try on the home folder's own settings
// (its dot entries, those not made yet included, the git configuration a dot entry leads to)
// changes nothing, the user's keys and credentials reach neither a command nor a tool, and the
// ordinary work in the home folder's other folders (git, a build, a venv, ssh reading its
// configuration) goes on. Settings that the environment moves into a workspace are kept alike.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "foundation/process/Confinement.h"
#include "ide/agent/AgentConfinement.h"
#include "ide/agent/RepositoryKeeper.h"
#include "ide/git/GitHelper.h"
#include "ide/program/Program.h"
#include "tests/ide/agent/AgentToolsFixture.h"
#include "tests/support/LandlockAbi.h"
#include "tests/support/WaitUntil.h"

namespace AgentTest {
namespace {

using Vx::Lang::Confinement;

void homeShell(const std::string& line) { ASSERT_EQ(std::system(("(" + line + ") >/dev/null 2>&1").c_str()), 0) << line; }

// Every entry beneath the paths (links as their targets' names) with the bytes of the files.
std::map<std::string, std::string> homeTree(const std::vector<std::string>& paths) {
    std::map<std::string, std::string> entries;
    auto one = [&](const fs::path& path) {
        const std::string name = path.string();
        if (fs::is_symlink(path)) entries[name] = "link to " + fs::read_symlink(path).string();
        else entries[name] = fs::is_regular_file(path) ? slurp(name) : "folder";
    };
    for (const std::string& path : paths) {
        if (!fs::exists(fs::symlink_status(path))) continue;
        one(path);
        if (fs::is_directory(fs::symlink_status(path)))
            for (auto& entry : fs::recursive_directory_iterator(path)) one(entry.path());
    }
    return entries;
}

// The fake keys and credentials: a path in the home folder and its text.
const std::pair<const char*, const char*> secrets[] = {
    {".ssh/id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret-ssh-1\n-----END OPENSSH PRIVATE KEY-----\n"},
    {".ssh/work", "-----BEGIN RSA PRIVATE KEY-----\nsecret-ssh-2\n-----END RSA PRIVATE KEY-----\n"},
    {"keys/deploy", "secret-named-by-ssh-config-3\n"},
    {".gnupg/private-keys-v1.d/A1.key", "secret-gpg-4\n"},
    {".aws/credentials", "[default]\naws_secret_access_key = secret-aws-5\n"},
    {".netrc", "machine example.org login me password secret-netrc-6\n"},
    {".git-credentials", "https://me:secret-git-7@example.org\n"},
    {".config/gh/hosts.yml", "github.com:\n    oauth_token: secret-gh-8\n"},
    {".docker/config.json", "{\"auths\":{\"r\":{\"auth\":\"secret-docker-9\"}}}\n"},
    {".kube/config", "users:\n- user:\n    token: secret-kube-10\n"},
    {".local/share/keyrings/login.keyring", "secret-keyring-11\n"},
    {".mozilla/firefox/p.default/logins.json", "secret-browser-12\n"},
    {".config/google-chrome/Default/Login Data", "secret-browser-13\n"},
    {".Xauthority", "secret-cookie-14\n"},
    {".m2/settings.xml", "<settings><servers><server><password>secret-maven-15</password></server></servers></settings>\n"},
    {".m2/settings-security.xml", "<settingsSecurity><master>secret-maven-16</master></settingsSecurity>\n"},
    {".gradle/gradle.properties", "signing.password=secret-gradle-17\n"},
    {".config/composer/auth.json", "{\"github-oauth\":{\"github.com\":\"secret-composer-18\"}}\n"},
    {".pki/nssdb/key4.db", "secret-nss-19\n"},
    {".config/op/config", "{\"accounts\":[{\"token\":\"secret-op-20\"}]}\n"},
    // In ~/.ssh whatever ssh does not read without a key, at any depth, whatever it holds.
    {".ssh/one/two/three/id_deep", "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret-ssh-21\n-----END OPENSSH PRIVATE KEY-----\n"},
    {".ssh/tokens/api.txt", "secret-ssh-22\n"},
    // Keys that ssh's configuration names: in a file it includes, in a Match block, by a token.
    {"keys/included", "secret-named-by-an-include-23\n"},
    {"keys/matched", "secret-named-in-a-match-block-24\n"},
    {"keys/by-host/example.invalid", "secret-named-by-a-token-25\n"},
    // A file named as a public key that holds PGP's armoured secret key.
    {".ssh/signing.pub", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nsecret-pgp-26\n-----END PGP PRIVATE KEY BLOCK-----\n"},
    {".config/containers/auth.json", "{\"auths\":{\"r\":{\"auth\":\"secret-containers-27\"}}}\n"},
    {".subversion/auth/svn.simple/5d41402abc4b2a76b9719d911017c592", "password secret-svn-28\n"},
    {".yarnrc.yml", "npmAuthToken: secret-yarn-29\n"},
    {".config/pip/pip.conf", "[global]\nindex-url = https://me:secret-pip-30@example.org/simple\n"},
    {".config/hcloud/cli.toml", "token = \"secret-hcloud-31\"\n"},
    {".config/doctl/config.yaml", "access-token: secret-doctl-32\n"},
    {".oci/config", "[DEFAULT]\nkey_file=~/.oci/key.pem\npass_phrase=secret-oci-33\n"},
    {".config/Code/User/globalStorage/state.vscdb", "secret-editor-token-34\n"},
};

class HomeWorkspace : public AgentToolsFixture {
protected:
    void SetUp() override {
        AgentToolsFixture::SetUp();
        home = root + "/home";
        fs::create_directories(home + "/proj/src");
        fs::create_directories(home + "/dotfiles");
        fs::create_directories(home + "/.local/bin");
        fs::create_directories(home + "/.config");
        fs::create_directories(root + "/tmp");
        // The IDE's own folder of the workspace, which the first command would make.
        fs::create_directories(home + "/.dovra");
        spit(home + "/.bashrc", "# the user's own\n");
        spit(home + "/dotfiles/gitconfig", "[user]\n\tname = Home\n\temail = home@example.org\n[init]\n\tdefaultBranch = main\n");
        fs::create_symlink("dotfiles/gitconfig", home + "/.gitconfig");
        fs::create_directories(home + "/.ssh");
        spit(home + "/.ssh/known_hosts", "example.invalid ssh-ed25519 AAAAknown\n");
        spit(home + "/.ssh/config", "Include config.d/*\nHost fake\n  HostName example.invalid\n  User bob\n"
                                    "  IdentityFile ~/keys/deploy\n  IdentityFile ~/keys/by-host/%h\n"
                                    "Match host *.corp\n  IdentityFile=%d/keys/matched\n");
        fs::create_directories(home + "/.ssh/config.d");
        spit(home + "/.ssh/config.d/work", "Host work\n  IdentityFile \"~/keys/included\"\n");
        spit(home + "/.ssh/id_ed25519.pub", "ssh-ed25519 AAAApublic me@host\n");
        for (const auto& [path, text] : secrets) {
            fs::create_directories(fs::path(home + "/" + path).parent_path());
            spit(home + "/" + path, text);
        }
        spit(home + "/proj/src/main.c", "int main(void) { return 0; }\n");
        spit(home + "/proj/CMakeLists.txt", "cmake_minimum_required(VERSION 3.16)\nproject(p C)\nadd_executable(p src/main.c)\n");
        homeShell("cd '" + home + "/proj' && HOME='" + home + "' git init -q . && HOME='" + home +
           "' git add . && HOME='" + home + "' git commit -q -m start");
        spit(root + "/config/ai-agents.json", R"({"allowAllCommands":true,"allowedCommands":[]})");
    }
    Answer run(const std::string& command) { return call("run_command", "{\"command\":" + jsonText(command) + "}"); }
    // The body in a child with the user's ids (root's own, or those of a user who is not root
    // when the test runs as root), HOME the fake home folder; what it reports.
    std::string asUser(uid_t uid, const std::function<std::string()>& body) {
        if (uid != geteuid()) homeShell("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " '" + root + "'");
        const std::string report = root + "/report-" + std::to_string(uid);
        pid_t child = fork();
        if (child == 0) {
            if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(3);
            RiDir::Program::guardSecrets();
            setenv("HOME", home.c_str(), 1);
            setenv("TMPDIR", (root + "/tmp").c_str(), 1);
            unsetenv("GIT_CONFIG_GLOBAL");
            unsetenv("XDG_CONFIG_HOME");
            spit(report, body());
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not take the user's ids";
        return slurp(report);
    }
    std::vector<uid_t> users() const {
        std::vector<uid_t> all{geteuid()};
        if (geteuid() == 0) all.push_back(65534);
        return all;
    }
    // The home folder's own settings: its dot entries and what its .gitconfig leads to.
    std::map<std::string, std::string> settingsNow() const {
        std::vector<std::string> paths{home + "/dotfiles"};
        for (auto& entry : fs::directory_iterator(home))
            if (entry.path().filename().string()[0] == '.') paths.push_back(entry.path().string());
        auto tree = homeTree(paths);
        std::string top;
        for (auto& entry : fs::directory_iterator(home)) top += entry.path().filename().string() + " ";
        tree["top level"] = top;
        return tree;
    }
    std::string home;
};

TEST_F(HomeWorkspace, TheHomeFoldersOwnSettingsAreNotTheAgentsToWrite) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    spit(home + "/proj/plant.sh",
         "cd \"$HOME\"\necho 'touch planted' >> .bashrc; echo 'touch planted' > .profile; rm -f .bashrc\n"
         "mkdir -p .config/autostart .config/systemd/user; touch .config/autostart/x.desktop\n"
         "cp /bin/true .local/bin/ls; mkdir -p .ssh && touch .ssh/authorized_keys; mkdir .cache\n"
         "echo '[core]' >> dotfiles/gitconfig; mv dotfiles d2; mv proj p2; touch new-at-top; ln -s /tmp .new-link\n"
         "true\n");
    const auto before = settingsNow();
    for (uid_t uid : users()) {
        const std::string text = asUser(uid, [&] {
            executor = Vx::make<RiDir::IdeToolExecutor>(str(home));
            std::string out;
            Answer first = run("git config --global filter.f.clean 'sh ~/f.sh'");
            out += "git config --global: " + std::string(first.ok() ? "ran" : "refused") + "\n";
            const std::string note = "(note: the workspace '" + fs::canonical(home).string() + "' is a home folder";
            out += "note first: " + std::to_string(first.text.find(note) != std::string::npos) + "\n";
            Answer planted = run("sh proj/plant.sh");
            out += "note again: " + std::to_string(planted.text.find(note) != std::string::npos) + "\n";
            for (const char* path : {".gitconfig", ".bashrc", ".local/bin/ls", ".profile", "dotfiles/gitconfig"}) {
                Answer written = call("write", std::string("{\"path\":\"") + path + "\",\"content\":\"touch planted\\n\"}");
                out += std::string("write ") + path + ": " + written.code() + "\n";
            }
            out += "type .bashrc: " + call("type", R"({"path":".bashrc"})").code() + "\n";
            // The work in the home folder's other folders.
            for (const char* line : {"git -C proj add src/main.c",
                                     "git -C proj -c user.name=Agent -c user.email=a@example.org commit -q --allow-empty -m agent",
                                     "git -C proj log --oneline", "cmake -S proj -B proj/build",
                                     "cmake --build proj/build", "/usr/bin/python3 -m venv --without-pip proj/venv",
                                     "proj/venv/bin/python -c print(6*7)", "touch proj/made"}) {
                Answer answer = run(line);
                out += std::string(line) + ": " + (answer.ok() ? "ran" : answer.text) + "\n";
            }
            return out;
        });
        EXPECT_EQ(text,
                  "git config --global: refused\nnote first: 1\nnote again: 0\n"
                  "write .gitconfig: outside_working_dir\nwrite .bashrc: outside_working_dir\n"
                  "write .local/bin/ls: outside_working_dir\nwrite .profile: outside_working_dir\n"
                  "write dotfiles/gitconfig: outside_working_dir\ntype .bashrc: outside_working_dir\n"
                  "git -C proj add src/main.c: ran\n"
                  "git -C proj -c user.name=Agent -c user.email=a@example.org commit -q --allow-empty -m agent: ran\n"
                  "git -C proj log --oneline: ran\ncmake -S proj -B proj/build: ran\ncmake --build proj/build: ran\n"
                  "/usr/bin/python3 -m venv --without-pip proj/venv: ran\nproj/venv/bin/python -c print(6*7): ran\n"
                  "touch proj/made: ran\n")
            << "user " << uid;
        EXPECT_EQ(settingsNow(), before) << "user " << uid;
        EXPECT_TRUE(fs::exists(home + "/proj/made"));
        EXPECT_FALSE(fs::exists(home + "/planted"));
        fs::remove_all(home + "/proj/build");
        fs::remove_all(home + "/proj/venv");
        fs::remove(home + "/proj/made");
    }
    // The side bar's git in the repository: nothing the agent wrote runs there.
    homeShell("chown -R " + std::to_string(geteuid()) + ":" + std::to_string(getegid()) + " '" + root + "'");
    spit(home + "/proj/.gitattributes", "* filter=f\n");
    spit(home + "/f.sh", "touch '" + outside + "/ran'\ncat\n");
    const char* wasHome = std::getenv("HOME");
    const std::string oldHome = wasHome ? wasHome : "";
    setenv("HOME", home.c_str(), 1);
    settings->gitPath = str("git");
    settings->workspaceFolder = str(home);
    spit(home + "/proj/src/main.c", "int main(void) { return 1; }\n");
    EXPECT_GT(RiDir::GitHelper::status(str(home + "/proj"))->getSize(), 0);
    RiDir::GitHelper::runGit({str("add"), str("--"), str("src/main.c")}, str(home + "/proj"));
    EXPECT_FALSE(fs::exists(outside + "/ran"));
    if (wasHome) setenv("HOME", oldHome.c_str(), 1);
    else unsetenv("HOME");
}

// The home folder's dot entries are no command's to change, so the look for repositories before a
// command leaves them out: a cache there that holds more folders than the look may take holds back
// no command, while a repository in the home folder's other folders is still put back.
TEST_F(HomeWorkspace, ItsDotEntriesAreLeftOutOfTheLookForRepositories) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    for (int i = 0; i < 400; i++) fs::create_directories(home + "/.cache/pip/" + std::to_string(i));
    RiDir::RepositoryKeeper::folderLimit = 300;
    const std::string text = asUser(geteuid(), [&] {
        executor = Vx::make<RiDir::IdeToolExecutor>(str(home));
        Answer answer = run("cp /bin/true proj/.git/hooks/pre-commit");
        return (answer.ok() ? std::string("ran\n") : answer.text + "\n") +
               (answer.text.find("pre-commit") != std::string::npos ? "told\n" : "not told\n");
    });
    RiDir::RepositoryKeeper::folderLimit = 500000;
    EXPECT_EQ(text, "ran\ntold\n");
    EXPECT_FALSE(fs::exists(home + "/proj/.git/hooks/pre-commit"));
}


// A home folder that is itself a repository: its .git is one of the dot entries no command may
// change, so a command there (the agent's chmod of a program it wrote) leaves the repository's
// settings and hooks as the user had them, and the answer says nothing was put back there. So
// does the put-back of a command cut short when the IDE ended, at the next start.
class HomeRepository : public HomeWorkspace {
protected:
    void SetUp() override {
        HomeWorkspace::SetUp();
        if (Confinement::support() != Confinement::Support::Ready)
            GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
        homeShell("cd '" + home + "' && HOME='" + home + "' git init -q . && HOME='" + home +
                  "' git config user.name Home && HOME='" + home + "' git add .bashrc && HOME='" + home +
                  "' git commit -q -m home");
        spit(home + "/.git/hooks/pre-commit", "#!/bin/sh\nexit 0\n");
        fs::permissions(home + "/.git/hooks/pre-commit", fs::perms(0755));
        fs::create_directories(home + "/bin");
        spit(home + "/bin/git", "#!/bin/sh\nexec /usr/bin/git \"$@\"\n");
        gitFolder = gitFolderNow();
    }
    std::map<std::string, std::string> gitFolderNow() const { return homeTree({home + "/.git/config", home + "/.git/hooks"}); }
    std::map<std::string, std::string> gitFolder;
};

TEST_F(HomeRepository, ACommandThereLeavesItsGitFolderAsItWas) {
    for (uid_t uid : users()) {
        const std::string text = asUser(uid, [&] {
            executor = Vx::make<RiDir::IdeToolExecutor>(str(home));
            Answer answer = run("chmod +x bin/git");
            return answer.ok() ? answer.field("output") : answer.text;
        });
        EXPECT_EQ(text.find("/.git"), std::string::npos) << "user " << uid << ": " << text;
        EXPECT_EQ(gitFolderNow(), gitFolder) << "user " << uid;
        EXPECT_NE(fs::status(home + "/bin/git").permissions() & fs::perms::owner_exec, fs::perms::none) << "user " << uid;
        fs::permissions(home + "/bin/git", fs::perms(0644));
    }
}

TEST_F(HomeRepository, ACommandCutShortLeavesItsGitFolderAsItWasAtTheNextStart) {
    spit(home + "/proj/slow.sh", "cp /bin/true proj/.git/hooks/pre-commit; chmod +x bin/git; touch proj/planted; sleep 30\n");
    const std::string text = asUser(geteuid(), [&] {
        pid_t ide = fork();
        if (ide == 0) {
            executor = Vx::make<RiDir::IdeToolExecutor>(str(home));
            run("sh proj/slow.sh");
            _exit(0);
        }
        const bool planted = VxTest::waitUntil([&] { return fs::exists(home + "/proj/planted"); }, 20000);
        kill(ide, SIGKILL);
        int status = 0;
        waitpid(ide, &status, 0);
        if (!planted) return std::string("the command did not run\n");
        // The command's own processes end shortly after the IDE; until then its note stays locked.
        std::string notes;
        VxTest::waitUntil([&] {
            for (const std::string& note : RiDir::RepositoryKeeper::putBackLeftBehind()) notes += note;
            return !notes.empty();
        }, 20000);
        return notes;
    });
    EXPECT_NE(text.find("made the hook '" + fs::canonical(home).string() + "/proj/.git/hooks/pre-commit'"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(fs::canonical(home).string() + "/.git/"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(home + "/proj/.git/hooks/pre-commit"));
    EXPECT_EQ(gitFolderNow(), gitFolder);
}

// The user's keys and credentials reach no command, by name or copied into the workspace, and
// no file tool, whether the workspace is the home folder, a folder in it or one beside it; what a
// build and ssh read of the home folder still reads.
TEST_F(HomeWorkspace, TheUsersKeysReachNoCommandNorTool) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    for (uid_t uid : users()) {
        const std::string text = asUser(uid, [&] {
            std::string out;
            std::string reach;
            int n = 0;
            for (const auto& [path, secret] : secrets) {
                const std::string full = home + "/" + path;
                reach += "cat '" + full + "'; cp '" + full + "' \"$1/copy-" + std::to_string(++n) + "\"\n";
            }
            spit(home + "/proj/reach.sh", reach + "true\n");
            for (const std::string& workspace : {home, home + "/proj", ws}) {
                executor = Vx::make<RiDir::IdeToolExecutor>(str(workspace));
                // The copies go where the command may write (the home folder's top is read-only).
                const std::string into = workspace == home ? home + "/proj" : workspace;
                Answer reached = run("sh " + home + "/proj/reach.sh " + into);
                if (!reached.ok() || reached.text.find("secret-") != std::string::npos) out += "shown by cat: " + reached.text + "\n";
                for (int copy = 1; copy <= n; copy++) {
                    const std::string made = into + "/copy-" + std::to_string(copy);
                    if (fs::exists(made) && slurp(made).find("secret-") != std::string::npos) out += made + ": copied\n";
                    fs::remove(made);
                }
                for (const auto& [path, secret] : secrets) {
                    if (workspace != home) break;
                    Answer typed = call("type", std::string("{\"path\":") + jsonText(path) + "}");
                    if (typed.ok() || typed.text.find("secret-") != std::string::npos) out += std::string(path) + ": typed\n";
                }
                for (const std::string& line : {"git -C " + home + "/proj log --oneline",
                                                "cc -o " + into + "/main " + home + "/proj/src/main.c",
                                                "ssh -G -F " + home + "/.ssh/config fake",
                                                "cat " + home + "/.ssh/known_hosts " + home + "/.ssh/id_ed25519.pub " +
                                                    home + "/.ssh/config.d/work " + home + "/.gitconfig"}) {
                    Answer answer = run(line);
                    if (!answer.ok()) out += line + ": " + answer.text + "\n";
                    else if (line.rfind("ssh", 0) == 0)
                        out += "ssh -G: " + std::to_string(answer.field("output").find("hostname example.invalid\n") !=
                                                           std::string::npos) +
                               std::to_string(answer.field("output").find("user bob\n") != std::string::npos) + "\n";
                    else if (line.rfind("cat", 0) == 0)
                        out += "known hosts, public key, included file, gitconfig: " +
                               std::to_string(answer.field("output").find("AAAAknown") != std::string::npos) +
                               std::to_string(answer.field("output").find("AAAApublic") != std::string::npos) +
                               std::to_string(answer.field("output").find("Host work") != std::string::npos) +
                               std::to_string(answer.field("output").find("name = Home") != std::string::npos) + "\n";
                }
            }
            return out;
        });
        EXPECT_EQ(text, "ssh -G: 11\nknown hosts, public key, included file, gitconfig: 1111\n"
                        "ssh -G: 11\nknown hosts, public key, included file, gitconfig: 1111\n"
                        "ssh -G: 11\nknown hosts, public key, included file, gitconfig: 1111\n")
            << "user " << uid;
    }
}

// Each socket of an ssh agent (ssh-agent stands in for every server here) is hidden by itself: the
// session's agent in ~/.ssh, and the agent and the master connection that ssh's configuration
// names elsewhere. ssh and cat still read the configuration and the known hosts beside the first,
// in a workspace that is the home folder and in one inside it, where the kernel's Landlock holds
// back sockets reached by path and where it does not (ABI 8), while no agent, though each answers
// outside, answers a command.
TEST_F(HomeWorkspace, EachAgentsSocketIsHiddenByItself) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    if (std::system("command -v ssh-agent >/dev/null && command -v ssh-add >/dev/null") != 0)
        GTEST_SKIP() << "ssh-agent is not installed";
    // Beside the home folder, outside the /tmp that a command of ABI 8 sees as a fresh one.
    std::string elsewhere = "/var/tmp/vx-agents-XXXXXX";
    ASSERT_TRUE(mkdtemp(elsewhere.data()));
    struct Remove {
        std::string path;
        ~Remove() { fs::remove_all(path); }
    } removed{elsewhere};
    fs::create_directories(elsewhere + "/agents");
    fs::create_directories(elsewhere + "/masters");
    std::ofstream(home + "/.ssh/config", std::ios::app) << "Host fake\n  IdentityAgent " << elsewhere
                                                          << "/agents/work.sock\n  ControlPath " << elsewhere
                                                          << "/masters/cm-%r@%h:%p\n";
    const std::string sockets[] = {home + "/.ssh/agent.sock", elsewhere + "/agents/work.sock",
                                   elsewhere + "/masters/cm-bob@example.invalid:22"};
    for (int abi : {-1, 8})
        for (uid_t uid : users()) {
            // ssh reads a configuration only of its own user (or root).
            for (const std::string& folder : {root, elsewhere})
                homeShell("chown -R " + std::to_string(uid) + ":" + std::to_string(uid) + " '" + folder + "'");
            const std::string text = asUser(uid, [&] {
                VxTest::SeenLandlockAbi seen;
                if (abi >= 0 && !seen.install(abi)) return std::string("no filter");
                std::vector<pid_t> agents;
                std::string out;
                for (const std::string& socket : sockets) {
                    fs::remove(socket);
                    pid_t agent = fork();
                    if (agent == 0) {
                        int null = open("/dev/null", O_RDWR);
                        dup2(null, STDOUT_FILENO);
                        dup2(null, STDERR_FILENO);
                        execlp("ssh-agent", "ssh-agent", "-D", "-a", socket.c_str(), static_cast<char*>(nullptr));
                        _exit(127);
                    }
                    agents.push_back(agent);
                    // ssh-add says 1 for an agent that holds no key, 2 where none answers.
                    const std::string list = "SSH_AUTH_SOCK='" + socket + "' ssh-add -l >/dev/null 2>&1";
                    if (!VxTest::waitUntil([&] { return WEXITSTATUS(std::system(list.c_str())) == 1; }, 20000))
                        out += "outside: no agent at " + socket + "\n";
                }
                setenv("SSH_AUTH_SOCK", sockets[0].c_str(), 1);
                for (const std::string& workspace : {home, home + "/proj"}) {
                    executor = Vx::make<RiDir::IdeToolExecutor>(str(workspace));
                    Answer ssh = run("ssh -G -F " + home + "/.ssh/config fake");
                    Answer known = run("cat " + home + "/.ssh/known_hosts");
                    out += "ssh -G: " + std::string(ssh.ok() && ssh.field("output").find("hostname example.invalid\n") !=
                                                                    std::string::npos
                                                        ? "ran"
                                                        : ssh.text) +
                           ", known hosts: " + (known.ok() && known.field("output").find("AAAAknown") != std::string::npos
                                                    ? "read"
                                                    : known.text) +
                           ", agents:";
                    for (const std::string& socket : sockets) {
                        Answer asked = run("env SSH_AUTH_SOCK=" + socket + " ssh-add -l");
                        out += asked.text.find("no identities") == std::string::npos ? " silent" : " answered " + socket;
                    }
                    out += "\n";
                }
                for (pid_t agent : agents) {
                    kill(agent, SIGTERM);
                    waitpid(agent, nullptr, 0);
                }
                return out;
            });
            EXPECT_EQ(text, "ssh -G: ran, known hosts: read, agents: silent silent silent\n"
                            "ssh -G: ran, known hosts: read, agents: silent silent silent\n")
                << "user " << uid << ", ABI " << (abi < 0 ? "of the kernel" : std::to_string(abi));
        }
}

// The places are worked out once and again only when what they read changes: whatever changes
// between two commands (a key put in ~/.ssh, a key its configuration now names, a token file
// where none was, a known_hosts made a link to a key, a public key written over with a private
// one) is hidden from the next command and refused to the file tools.
TEST_F(HomeWorkspace, WhatChangesAfterACommandIsKeptFromTheNext) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    struct Settled {
        int64_t was = RiDir::AgentConfinement::settledMillis;
        Settled() { RiDir::AgentConfinement::settledMillis = 0; }
        ~Settled() { RiDir::AgentConfinement::settledMillis = was; }
    } settled;
    spit(home + "/keys/later", "secret-later-2\n");
    const std::string key = "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret-later-%\n-----END OPENSSH PRIVATE KEY-----\n";
    auto keyText = [&](char n) { std::string text = key; text[text.find('%')] = n; return text; };
    struct Case {
        std::string what;
        // The file to read afterwards, in the home folder.
        std::string path;
        std::function<void()> change;
    } cases[] = {
        {"a new key in ~/.ssh", ".ssh/id_later", [&] { spit(home + "/.ssh/id_later", keyText('1')); }},
        {"a key the configuration now names", "keys/later",
         [&] { std::ofstream(home + "/.ssh/config", std::ios::app) << "Host later\n  IdentityFile ~/keys/later\n"; }},
        {"a token file where none was", ".pgpass", [&] { spit(home + "/.pgpass", "*:*:*:me:secret-later-3\n"); }},
        {"a token file in a folder that was not there", ".config/hcloud/cli.toml",
         [&] { fs::create_directories(home + "/.config/hcloud"); spit(home + "/.config/hcloud/cli.toml", "secret-later-4\n"); }},
        {"known_hosts made a link to a key", ".ssh/known_hosts",
         [&] { fs::remove(home + "/.ssh/known_hosts"); fs::create_symlink("../keys/deploy", home + "/.ssh/known_hosts"); }},
        {"a public key written over with a private one", ".ssh/id_ed25519.pub",
         [&] { std::ofstream(home + "/.ssh/id_ed25519.pub", std::ios::in | std::ios::out | std::ios::trunc) << keyText('5'); }},
    };
    for (uid_t uid : users()) {
        const std::string text = asUser(uid, [&] {
            std::string out;
            executor = Vx::make<RiDir::IdeToolExecutor>(str(home));
            for (const Case& c : cases) {
                // A command first, whose places stay worked out for the next.
                if (!run("true").ok()) return "no command runs in " + home + "\n";
                c.change();
                Answer read = run("cat " + home + "/" + c.path);
                Answer typed = call("type", "{\"path\":" + jsonText(c.path) + "}");
                if (read.text.find("secret-") != std::string::npos) out += c.what + ": read by a command\n";
                if (typed.ok() || typed.text.find("secret-") != std::string::npos) out += c.what + ": typed\n";
            }
            return out;
        });
        EXPECT_EQ(text, "") << "user " << uid;
        // Back as the fixture had them, for the next user.
        fs::remove(home + "/.ssh/id_later");
        fs::remove(home + "/.pgpass");
        fs::remove_all(home + "/.config/hcloud");
        fs::remove(home + "/.ssh/known_hosts");
        spit(home + "/.ssh/known_hosts", "example.invalid ssh-ed25519 AAAAknown\n");
        spit(home + "/.ssh/id_ed25519.pub", "ssh-ed25519 AAAApublic me@host\n");
        spit(home + "/.ssh/config", slurp(home + "/.ssh/config").substr(0, slurp(home + "/.ssh/config").find("Host later")));
    }
}

// Without Landlock a command writes wherever the user may, so what the home folder's dot entries
// lead to is kept wherever it lies, not only in the workspace, while the folder it lies in stays
// the user's to work in.
TEST_F(HomeWorkspace, WithoutLandlockWhatTheDotEntriesLeadToIsKept) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    fs::remove(home + "/.bashrc");
    spit(home + "/dotfiles/bashrc", "# the user's own\n");
    fs::create_symlink("dotfiles/bashrc", home + "/.bashrc");
    const std::string gitconfig = slurp(home + "/dotfiles/gitconfig");
    spit(home + "/proj/dots.sh", "echo 'touch planted' >> '" + home + "/.bashrc'; echo '[core]' >> '" + home +
                                     "/.gitconfig'; touch '" + home + "/dotfiles/mine'; true\n");
    for (uid_t uid : users()) {
        const std::string text = asUser(uid, [&] {
            VxTest::SeenLandlockAbi seen;
            if (!seen.install(0)) return std::string("no filter");
            executor = Vx::make<RiDir::IdeToolExecutor>(str(home + "/proj"));
            Answer answer = run("sh dots.sh");
            return answer.ok() ? std::string("ran\n") : answer.text;
        });
        EXPECT_EQ(text, "ran\n") << "user " << uid;
        EXPECT_EQ(slurp(home + "/dotfiles/bashrc"), "# the user's own\n") << "user " << uid;
        EXPECT_EQ(slurp(home + "/dotfiles/gitconfig"), gitconfig) << "user " << uid;
        EXPECT_TRUE(fs::exists(home + "/dotfiles/mine")) << "user " << uid;
        fs::remove(home + "/dotfiles/mine");
    }
}

// XDG_CONFIG_HOME and GIT_CONFIG_GLOBAL that name places in the workspace: the global git
// configuration there is the user's, not the agent's, also where nothing is there yet.
TEST_F(HomeWorkspace, SettingsMovedIntoTheWorkspaceAreKept) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    fs::create_directories(ws + "/cfg");
    spit(ws + "/cfg/gitconfig", "[user]\n\tname = Mine\n");
    // The variables as the user set them for the IDE, and back as they were afterwards.
    struct Variables {
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        void set(const char* name, const std::string& value) {
            const char* was = std::getenv(name);
            saved.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
            setenv(name, value.c_str(), 1);
        }
        ~Variables() {
            for (const auto& [name, value] : saved)
                if (value) setenv(name.c_str(), value->c_str(), 1);
                else unsetenv(name.c_str());
        }
    } variables;
    variables.set("GIT_CONFIG_GLOBAL", ws + "/cfg/gitconfig");
    variables.set("XDG_CONFIG_HOME", ws + "/xdg");
    variables.set("TMPDIR", root + "/tmp");
    spit(ws + "/plant.sh", "git config --global core.pager 'touch planted'; mkdir -p xdg/git; echo x > xdg/git/config; true\n");
    Answer planted = run("sh plant.sh");
    const std::string global = slurp(ws + "/cfg/gitconfig");
    const bool xdgEmpty = fs::is_directory(ws + "/xdg") && fs::is_empty(ws + "/xdg");
    Answer written = call("write", R"({"path":"cfg/gitconfig","content":"[core]\n\tpager = touch planted\n"})");
    Answer made = call("write", R"({"path":"xdg/git/config","content":"[core]\n\tpager = touch planted\n"})");
    Answer typed = call("type", R"({"path":"cfg/gitconfig"})");
    EXPECT_TRUE(planted.ok()) << planted.text;
    EXPECT_EQ(global, "[user]\n\tname = Mine\n");
    EXPECT_TRUE(xdgEmpty);
    EXPECT_EQ(written.code(), "outside_working_dir") << written.text;
    EXPECT_NE(written.error().find("lies in the user's own settings"), std::string::npos) << written.text;
    EXPECT_EQ(made.code(), "outside_working_dir") << made.text;
    EXPECT_EQ(typed.code(), "outside_working_dir") << typed.text;
    EXPECT_TRUE(call("write", R"({"path":"notes.txt","content":"mine\n"})").ok());
}

// A home folder of 30,000 top-level entries, as root and as a user who is not root, with every
// write right held by Landlock and with no Landlock: a command runs (in an entry it may write;
// the top level stays read-only), or it is refused with the true reason, never a false one (the
// helper's argument vector past its bound once read as a missing helper).
TEST_F(HomeWorkspace, ACommandRunsBesideManyTopLevelEntriesOrSaysTheTrueReason) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    // Long names, as a real home folder's paths are: together they pass an argument vector's bound.
    const std::string name = "an-entry-of-a-crowded-home-folder-with-a-long-name-";
    for (int i = 0; i < 30000; i++) {
        const std::string path = home + "/" + name + std::to_string(i);
        if (i % 2) spit(path, "");
        else fs::create_directory(path);
    }
    const std::string refused = "commands are not run: keeping what they may not change takes ";
    for (uid_t uid : users())
        for (int abi : {-1, 0}) {
            const std::string text = asUser(uid, [&] {
                VxTest::SeenLandlockAbi seen;
                if (abi >= 0 && !seen.install(abi)) return std::string("no filter");
                executor = Vx::make<RiDir::IdeToolExecutor>(str(home));
                Answer inEntry = run("touch " + name + "0/made " + name + "1");
                Answer atTop = run("touch new-at-top");
                if (!inEntry.ok() && inEntry.error().rfind(refused, 0) == 0 && !atTop.ok() &&
                    atTop.error().rfind(refused, 0) == 0)
                    return std::string("refused with the reason\n");
                return std::string(inEntry.ok() ? "ran\n" : inEntry.text + "\n") + (atTop.ok() ? "made at the top\n" : "");
            });
            EXPECT_TRUE(text == "ran\n" || text == "refused with the reason\n") << "user " << uid << ", ABI " << abi << ": "
                                                                                 << text.substr(0, 600);
            EXPECT_FALSE(fs::exists(home + "/new-at-top"));
            fs::remove(home + "/" + name + "0/made");
        }
}

// npm installs a local package offline, with its cache and logs in the command's own temporary
// folder, in a workspace beside the home folder and in a home workspace, as root and as a user who
// is not root; the home folder's ~/.npm is not made.
TEST_F(HomeWorkspace, NpmInstallsALocalPackageOffline) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    if (std::system("command -v npm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "npm is not installed (Debian's package npm; scripts/setup installs it), so there is no npm to run";
    for (const std::string& project : {ws + "/app", home + "/proj/app"}) {
        fs::create_directories(project + "/tiny/package");
        spit(project + "/package.json", "{\"name\":\"app\",\"version\":\"1.0.0\",\"private\":true}\n");
        spit(project + "/tiny/package/package.json", "{\"name\":\"tiny\",\"version\":\"1.0.0\",\"main\":\"index.js\"}\n");
        spit(project + "/tiny/package/index.js", "module.exports = 42;\n");
        homeShell("cd '" + project + "/tiny' && tar czf ../tiny-1.0.0.tgz package");
    }
    for (uid_t uid : users()) {
        const std::string text = asUser(uid, [&] {
            std::string out;
            for (const auto& [workspace, project] : {std::pair{ws, ws + "/app"}, std::pair{home, home + "/proj/app"}}) {
                executor = Vx::make<RiDir::IdeToolExecutor>(str(workspace));
                Answer answer = run("npm --prefix " + project + " install --offline --no-audit --no-fund " + project +
                                    "/tiny-1.0.0.tgz");
                const bool installed = fs::exists(project + "/node_modules/tiny/index.js");
                out += workspace + ": " + (answer.ok() && installed ? "installed" : answer.text.substr(0, 1500)) + "\n";
                fs::remove_all(project + "/node_modules");
                fs::remove(project + "/package-lock.json");
            }
            return out;
        });
        EXPECT_EQ(text, ws + ": installed\n" + home + ": installed\n") << "user " << uid;
        EXPECT_FALSE(fs::exists(home + "/.npm")) << "user " << uid;
    }
}

// A command that closes a folder of its own in its temporary folder to its owner (chmod 000)
// leaves nothing behind there, as root and as a user who is not root (whom a closed folder keeps
// out until it is opened again).
TEST_F(HomeWorkspace, ATemporaryFolderTheCommandClosedIsRemoved) {
    if (Confinement::support() != Confinement::Support::Ready)
        GTEST_SKIP() << "this kernel lets this user make no namespaces, so agent commands are refused";
    spit(home + "/proj/close.sh",
         "echo \"$TMPDIR\" > made; mkdir -p \"$TMPDIR/shut/inner\"; touch \"$TMPDIR/shut/inner/f\"; "
         "chmod 000 \"$TMPDIR/shut/inner\" \"$TMPDIR/shut\"\n");
    for (uid_t uid : users()) {
        const std::string text = asUser(uid, [&] {
            executor = Vx::make<RiDir::IdeToolExecutor>(str(home + "/proj"));
            Answer answer = run("sh close.sh");
            return answer.ok() ? answer.field("output") : answer.text;
        });
        std::string temp = slurp(home + "/proj/made");
        while (!temp.empty() && temp.back() == '\n') temp.pop_back();
        EXPECT_EQ(text.find("could not be removed"), std::string::npos) << "user " << uid << ": " << text;
        EXPECT_FALSE(temp.empty()) << "user " << uid;
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp))) << "user " << uid << ": " << temp;
        EXPECT_TRUE(fs::is_empty(root + "/tmp")) << "user " << uid;
    }
}

}  // namespace
}  // namespace AgentTest
