// The account file: what a missing, damaged or foreign file reads as, the eleven keys written
// privately through the replace-file path, signing out that never lets memory and disk
// disagree, the single-owner lock held by a second process, and the renewal queries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "foundation/io/File.h"
#include "foundation/json/JsonObject.h"
#include "foundation/json/JsonParser.h"
#include "foundation/lang/Exception.h"
#include "foundation/util/TextParser.h"
#include "ide/account/RegistryAccount.h"
#include "tests/ide/account/AccountTestSupport.h"
#include "tests/support/OpenWatch.h"
#include "tests/support/SaveKills.h"

using namespace AccountTest;
using RiDir::RegistryAccount;

namespace {

void writeAccountFile(const std::string& body, mode_t mode = 0600) {
    mkdir("config", 0755);
    std::ofstream("config/account.json", std::ios::binary) << body;
    chmod("config/account.json", mode);
}

Ref<Vx::Json::JsonObject> parse(const std::string& body) {
    Vx::Json::JsonParser parser(Vx::make<Vx::Util::Parsers::Text::TextParser>(str(body)));
    return parser.parse()->asObject();
}

using AccountFile = AccountFixture;

}  // namespace

TEST_F(AccountFile, AMissingEmptyOrDamagedFileReadsAsFarAsItGoes) {
    struct Case {
        const char* name;
        const char* body;  // null: no file
        std::string username, accessToken, refreshToken;
        uint64_t expiresAt, renewAt;
    };
    const Case cases[] = {
        {"no file", nullptr, "", "", "", 0, 0},
        {"empty", "", "", "", "", 0, 0},
        {"not JSON", "account: yes", "", "", "", 0, 0},
        {"no expiry", R"({"username":"u","accessToken":"a","expiresAt":0})", "u", "a", "", 0, 0},
        {"negative expiry", R"({"accessToken":"a","expiresAt":-5})", "", "a", "", 0, 0},
        // A value of the wrong kind keeps its default; the keys before it and after it are read.
        {"a number for the user name", R"({"username":5,"accessToken":"a","refreshToken":"r","renewAt":"soon","expiresAt":-1})",
         "", "a", "r", 0, 0},
    };
    for (const Case& c : cases) {
        RegistryAccount::forgetSession();
        ::unlink("config/account.json");
        if (c.body) writeAccountFile(c.body);
        Ref<RegistryAccount> account = RegistryAccount::current();
        EXPECT_EQ(text(account->username), c.username) << c.name;
        EXPECT_EQ(text(account->accessToken), c.accessToken) << c.name;
        EXPECT_EQ(text(account->refreshToken), c.refreshToken) << c.name;
        EXPECT_EQ(account->expiresAt, c.expiresAt) << c.name;
        EXPECT_EQ(account->renewAt, c.renewAt) << c.name;
        EXPECT_FALSE(account->isLoggedIn()) << c.name;
        EXPECT_TRUE(account->isExpired()) << c.name;
        EXPECT_EQ(account->minutesLeft(), 0) << c.name;
        EXPECT_EQ(text(account->rolesText()), "(none)") << c.name;
        EXPECT_EQ(text(RegistryAccount::loadProblem), "") << c.name;
    }
}

TEST_F(AccountFile, SavingWritesEveryKeyIntoAPrivateFileThatReadsBack) {
    // An older file that others could read: it is not used, and the next save makes it private.
    writeAccountFile(R"({"accessToken":"old","expiresAt":9000000000000})", 0644);
    Ref<RegistryAccount> before = RegistryAccount::current();
    EXPECT_FALSE(before->hasToken());
    EXPECT_NE(text(RegistryAccount::loadProblem).find("permissions (0644)"), std::string::npos);

    Ref<RegistryAccount> account = signIn("acc", "ref");
    account->roles->add(str("author"));
    account->roles->add(str("admin"));
    account->refreshAttemptAt = now - 5;
    account->renewalBlocked = true;
    account->save();
    EXPECT_EQ(modeOf(accountFile()), 0600);
    Ref<Vx::Json::JsonObject> file = parse(slurp(accountFile()));
    EXPECT_EQ(file->size(), 11);
    // What extshelf reads.
    EXPECT_EQ(text(file->getString(str("accessToken"))), "acc");
    EXPECT_EQ(uint64_t(file->getLong(str("expiresAt"))), now + 3600000);
    EXPECT_EQ(text(file->getString(str("username"))), "u");

    RegistryAccount::forgetSession();
    Ref<RegistryAccount> back = RegistryAccount::current();
    EXPECT_EQ(text(RegistryAccount::loadProblem), "");
    EXPECT_EQ(text(back->displayName), "User One");
    EXPECT_EQ(text(back->email), "u@example.com");
    EXPECT_EQ(text(back->refreshToken), "ref");
    EXPECT_EQ(back->expiresAt, now + 3600000);
    EXPECT_EQ(back->refreshExpiresAt, now + 31536000000ULL);
    EXPECT_EQ(back->renewAt, now + 1800000);
    EXPECT_EQ(back->refreshAttemptAt, now - 5);
    EXPECT_TRUE(back->renewalBlocked);
    EXPECT_EQ(text(back->rolesText()), "author, admin");
    EXPECT_TRUE(back->isLoggedIn());
    EXPECT_EQ(back->minutesLeft(), 60);
}

// A hard link to the account file, made before config/ was out of reach, never hands out the
// tokens: each save renames a new file into place, and the IDE that takes the session finds the
// file's other name and leaves it nothing, the file itself keeping its bytes.
// Another name of the account file in the workspace, where the agent's tools read: a hard link
// keeps nothing once the owner takes the session and receives no renewed token; a symbolic link
// at the file's name is not read (what it leads to was never stored there by the IDE, and its
// tokens are not taken as the user's), is replaced by a file of its own, and what it led to gets
// no token.
TEST_F(AccountFile, NoOtherNameOfTheFileReceivesTheTokens) {
    struct Case {
        const char* what;
        bool symbolic;
        const char* heldAfterOwning;  // what the workspace's name holds once the session is owned
        const char* tokenRead;
        const char* problem;
    } cases[] = {{"a hard link", false, "", "tok-earlier", ""},
                 {"a symbolic link", true, R"({"accessToken":"tok-earlier","expiresAt":9000000000000})", "",
                  "The saved session in config/account.json is not used: it is a symbolic link. Signing in again "
                  "replaces it with a private file."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryAccount::forgetSession();
        ::unlink("config/account.json");
        ::unlink("workspace/stolen.json");
        mkdir("workspace", 0755);
        if (c.symbolic) {
            writeAccountFile(R"({"accessToken":"tok-earlier","expiresAt":9000000000000})");
            ASSERT_EQ(rename(accountFile().c_str(), "workspace/stolen.json"), 0);
            ASSERT_EQ(symlink("../workspace/stolen.json", accountFile().c_str()), 0);
        } else {
            writeAccountFile(R"({"accessToken":"tok-earlier","expiresAt":9000000000000})");
            ASSERT_EQ(link(accountFile().c_str(), "workspace/stolen.json"), 0);
        }
        ASSERT_TRUE(RegistryAccount::ownSession());
        EXPECT_EQ(slurp("workspace/stolen.json"), c.heldAfterOwning);
        EXPECT_EQ(text(RegistryAccount::current()->accessToken), c.tokenRead);
        EXPECT_EQ(text(RegistryAccount::loadProblem), c.problem);

        signIn("tok-renewed", "ref-renewed")->save();
        EXPECT_EQ(slurp("workspace/stolen.json").find("tok-renewed"), std::string::npos);
        EXPECT_EQ(slurp("workspace/stolen.json").find("ref-renewed"), std::string::npos);
        struct stat own {};
        ASSERT_EQ(lstat(accountFile().c_str(), &own), 0);
        EXPECT_TRUE(S_ISREG(own.st_mode));
        EXPECT_EQ(own.st_nlink, 1u);
        EXPECT_EQ(modeOf(accountFile()), 0600);
        EXPECT_NE(slurp(accountFile()).find("tok-renewed"), std::string::npos);
        RegistryAccount::forgetSession();
    }
}

TEST_F(AccountFile, AFileOfAnotherUserIsNeitherReadNorWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give the file to another user";
    writeAccountFile(R"({"accessToken":"theirs","expiresAt":9000000000000})");
    ASSERT_EQ(chown("config/account.json", 65534, 65534), 0);
    EXPECT_FALSE(RegistryAccount::current()->hasToken());
    EXPECT_NE(text(RegistryAccount::loadProblem).find("belongs to another user"), std::string::npos);
    auto account = Vx::make<RegistryAccount>();
    account->accessToken = str("mine");
    EXPECT_NE(failureOf([&] { account->install(); }).find("belongs to another user"), std::string::npos);
    EXPECT_EQ(slurp(accountFile()).find("mine"), std::string::npos);
}

TEST_F(AccountFile, ANamedPipeInTheFilesPlaceIsNotWaitedOn) {
    mkdir("config", 0755);
    ASSERT_EQ(mkfifo("config/account.json", 0600), 0);
    std::future<bool> reading = std::async(std::launch::async, [] { return RegistryAccount::load()->hasToken(); });
    bool done = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!done) {
        // Let the stuck read go, so the test ends.
        int fd = ::open("config/account.json", O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(done);
    EXPECT_FALSE(reading.get());
    // What it is is said, and a pipe is never opened to be read.
    EXPECT_EQ(text(RegistryAccount::loadProblem),
              "The saved session in config/account.json is not used: it is a named pipe, not a regular file.");
    VxTest::OpenWatch watch;
    ASSERT_TRUE(watch.add("config/account.json"));
    EXPECT_FALSE(RegistryAccount::load()->hasToken());
    EXPECT_EQ(watch.opens(), 0);
}

// Signing out cleared the session in memory before the file was written; when the write
// failed, memory said signed out while the file (and the next start) still held the session.
TEST_F(AccountFile, SigningOutThatCannotBeWrittenKeepsTheSession) {
    Ref<RegistryAccount> account = signIn();
    uint32_t generation = RegistryAccount::generation;
    // The file cannot be replaced: a folder with something in it stands in its place.
    ASSERT_EQ(::unlink("config/account.json"), 0);
    ASSERT_EQ(mkdir("config/account.json", 0700), 0);
    std::ofstream("config/account.json/x") << "x";
    EXPECT_EQ(failureOf([&] { account->clear(); }), "Cannot save the Dovra session; check config directory permissions");
    EXPECT_TRUE(RegistryAccount::current()->isLoggedIn());
    EXPECT_EQ(text(RegistryAccount::current()->accessToken), "a1");
    EXPECT_EQ(RegistryAccount::generation, generation);

    Vx::IO::File(str("config/account.json")).deleteRecursive();
    account->clear();
    EXPECT_FALSE(Vx::IO::File(str("config/account.json")).exists());
    EXPECT_FALSE(RegistryAccount::current()->hasToken());
    EXPECT_EQ(RegistryAccount::current().get(), account.get());
    EXPECT_EQ(RegistryAccount::generation, generation + 1);
}

TEST_F(AccountFile, ALockThatCannotBeTakenAtAllIsNotBlamedOnAnotherIde) {
    // No other IDE runs: a folder stands where the lock file goes, or where the configuration
    // folder goes. Signing in must say what is wrong there, not send the user to a window
    // that does not exist.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        const char* message;
    } cases[] = {
        {"lock is a folder", [] { mkdir("config", 0755), mkdir("config/account.json.lock", 0700); },
         "Cannot save the Dovra session: its lock file config/account.json.lock cannot be opened"},
        {"config is a file", [] { std::ofstream("config") << "x"; },
         "Cannot save the Dovra session: the folder config cannot be made"},
    };
    for (const Case& c : cases) {
        RegistryAccount::forgetSession();
        c.spoil();
        auto account = Vx::make<RegistryAccount>();
        account->accessToken = str("a1");
        std::string saving = failureOf([&] { account->save(); });
        std::string clearing = failureOf([&] { account->clear(); });
        EXPECT_EQ(saving.rfind(c.message, 0), 0u) << c.name << ": " << saving;
        EXPECT_EQ(clearing.rfind(c.message, 0), 0u) << c.name << ": " << clearing;
        Vx::IO::File(str("config")).deleteRecursive();
    }
}

TEST_F(AccountFile, OnlyTheProcessHoldingTheLockWritesAndAnotherTakesOverWhenItEnds) {
    writeAccountFile(R"({"username":"u","accessToken":"a","expiresAt":9000000000000})");
    {
        ChildIde other("hold", folder->path(), registry.url());
        ASSERT_TRUE(other.started());
        ASSERT_TRUE(VxTest::waitUntil([] { return lockHeldElsewhere("config/account.json.lock"); }, 20000));
        EXPECT_FALSE(RegistryAccount::ownSession());
        Ref<RegistryAccount> account = RegistryAccount::current();
        EXPECT_EQ(failureOf([&] { account->save(); }), "Another Dovra owns this session; sign in or out in that window");
        EXPECT_EQ(failureOf([&] { account->clear(); }), "Another Dovra owns this session; sign out in that window");
        EXPECT_EQ(text(RegistryAccount::current()->accessToken), "a");
        // The owner changed the file meanwhile.
        writeAccountFile(R"({"username":"u2","accessToken":"b","expiresAt":9000000000000})");
    }
    uint32_t generation = RegistryAccount::generation;
    EXPECT_TRUE(RegistryAccount::ownSession());
    EXPECT_EQ(text(RegistryAccount::current()->username), "u2");
    EXPECT_EQ(RegistryAccount::generation, generation + 1);
    // The lock file is private and stays.
    EXPECT_EQ(modeOf("config/account.json.lock"), 0600);
}

TEST_F(AccountFile, ClearingTakesTheLockAndMovesTheGenerationTwice) {
    writeAccountFile(R"({"username":"u","accessToken":"a","expiresAt":9000000000000})");
    Ref<RegistryAccount> account = RegistryAccount::current();
    EXPECT_EQ(RegistryAccount::generation, 0u);
    account->clear();
    EXPECT_EQ(RegistryAccount::generation, 2u);
    EXPECT_FALSE(Vx::IO::File(str("config/account.json")).exists());
}

TEST_F(AccountFile, RenewalIsDueOnlyForARenewableSessionWhoseTimeHasCome) {
    struct Case {
        const char* name;
        const char* refreshToken;
        bool blocked;
        uint64_t refreshExpiresIn, renewIn, attemptAt;  // relative to now; attemptAt absolute (0: none)
        bool canRenew, due;
    };
    const Case cases[] = {
        {"waiting", "r", false, 1000, 500, 0, true, false},
        {"due", "r", false, 1000, 0, 0, true, true},
        {"an attempt makes it due at once", "r", false, 1000, 500, 1, true, true},
        {"blocked", "r", true, 1000, 0, 1, false, false},
        {"no refresh token", "", false, 1000, 0, 0, false, false},
        {"refresh token expired", "r", false, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        RegistryAccount account;
        account.refreshToken = str(c.refreshToken);
        account.renewalBlocked = c.blocked;
        account.refreshExpiresAt = now + c.refreshExpiresIn;
        account.renewAt = now + c.renewIn;
        account.refreshAttemptAt = c.attemptAt;
        EXPECT_EQ(account.canRenew(now), c.canRenew) << c.name;
        EXPECT_EQ(account.renewalDue(now), c.due) << c.name;
    }
    RegistryAccount account;
    account.accessToken = str("a");
    account.expiresAt = now;
    EXPECT_TRUE(account.isExpired());
    account.expiresAt = now + 59999;
    EXPECT_TRUE(account.isLoggedIn());
    EXPECT_EQ(account.minutesLeft(), 0);
}

// The IDE killed at each step of saving the account leaves the old file or the new one, private
// and never torn, and it reads back; the next save leaves no temporary file behind.
TEST_F(AccountFile, ASaveKilledAtAnyStepLeavesTheOldOrTheNewAccount) {
    int steps = VxTest::killAtEverySaveStep(
        [&] { signIn("old-access", "old-refresh"); },
        [&] {
            Ref<RegistryAccount> next = RegistryAccount::load();
            next->accessToken = str("new-access");
            next->refreshToken = str("new-refresh");
            next->save();
        },
        [&](int step) {
            SCOPED_TRACE(testing::Message() << "killed at step " << step);
            Ref<RegistryAccount> back = RegistryAccount::load();
            EXPECT_EQ(text(RegistryAccount::loadProblem), "");
            EXPECT_EQ(modeOf(accountFile()), 0600);
            std::string tokens = text(back->accessToken) + " " + text(back->refreshToken);
            EXPECT_TRUE(tokens == "old-access old-refresh" || tokens == "new-access new-refresh") << slurp(accountFile());
            if (step == 0) {
                EXPECT_EQ(tokens, "new-access new-refresh");
            }
            EXPECT_EQ(text(back->username), "u");
            back->save();
            EXPECT_EQ(VxTest::temporariesIn("config"), "");
        });
    EXPECT_GT(steps, 0);
}
