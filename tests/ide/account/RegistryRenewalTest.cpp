// Session renewal against a fake registry: the attempt on disk before the request, a replacement
// installed with the old profile, a rejected token, the grace window and the five-minute pause,
// sign-outs during a refresh, a second process, a replacement that cannot be stored, a process
// killed mid-refresh and restarted, the timer, and a stop that a silent registry cannot hold up.
#include <chrono>
#include <string>

#include "foundation/io/File.h"
#include "ide/account/RegistryAccount.h"
#include "ide/account/RegistryRenewal.h"
#include "tests/ide/account/AccountTestSupport.h"
#include "tests/support/toolkit/Headless.h"
#include "toolkit/window/Window.h"

using namespace AccountTest;
using RiDir::RegistryAccount;
using RiDir::RegistryRenewal;
using VxTest::httpReply;

namespace {

// Drives a RegistryRenewal by hand: a test moves the fixture's clock, calls tick, and looks at the
// requests, the session in memory and the file. Only the timer test uses the service made by
// start.
class Renewal : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        window = VxTest::Headless::openWindow(200, 100);
        renewal = Vx::make<RegistryRenewal>(window);
    }
    // The order matters: posted results need the window and the renewal, so both go only after
    // settle, and the base fixture is torn down last.
    void TearDown() override {
        // What the refresh and logout tasks post is run before the registry goes.
        settle();
        renewal = nullptr;
        window->close();
        window = nullptr;
        // The timer test changes these statics; later tests need the usual values back.
        RegistryRenewal::tickEveryMs = 10000;
        RegistryRenewal::stopWaitMs = 25000;
        AccountFixture::TearDown();
    }
    // One tick, and the refresh it sent (if any) settled.
    void tick() {
        renewal->tick();
        settle();
    }
    // Pumps the window's tasks until the refresh result has been delivered, or just once when
    // there is no renewal. It does not wait for a logout request, and its ASSERT leaves only this
    // method, not the test that called it.
    void settle() {
        ASSERT_TRUE(VxTest::waitUntil([&] {
            window->pumpMainThreadTasks();
            return !renewal || !renewal->refreshing;
        }, 30000));
    }
    // Counts the refreshes since the test began, so expected numbers add up over several ticks.
    size_t refreshes() { return registry.requestsTo("POST /users/token/refresh").size(); }
    // Reads the file into a separate account, so that what is stored can be compared with what
    // current() holds.
    Ref<RegistryAccount> onDisk() { return RegistryAccount::load(); }
    // The refresh token each refresh carried.
    std::vector<std::string> sentTokens() {
        // These are whole request bodies, so tests compare them with JSON and not with bare
        // tokens.
        std::vector<std::string> out;
        for (const auto& r : registry.requestsTo("POST /users/token/refresh")) out.push_back(VxTest::requestBody(r));
        return out;
    }

    Ref<Vx::Uix::Window> window;
    Ref<RegistryRenewal> renewal;
};

TEST_F(Renewal, ADueSessionIsRecordedThenRefreshedAndTheReplacementKeepsTheProfile) {
    // A lifetime of 3600 s puts renewal at 1800000 ms, so the first tick below sends nothing and
    // the one after the clock moves by that amount does.
    signIn("a1", "r1", 3600);
    uint64_t attemptSeenByRegistry = 0;
    registry.on("POST /users/token/refresh", [&](const std::string&) {
        // Read while the request is being answered, this shows what a process killed at that
        // moment would leave on disk.
        attemptSeenByRegistry = RegistryAccount::load()->refreshAttemptAt;
        // The reply names no user, display name or e-mail address, so those must come from the old
        // account, while the roles come from the reply.
        return httpReply(200, tokens("a2", "r2", 3600, R"(,"roles":["author"])"));
    });
    tick();
    EXPECT_EQ(refreshes(), 0u);
    now += 1800000;
    uint32_t generation = RegistryAccount::generation;
    tick();
    ASSERT_EQ(sentTokens(), std::vector<std::string>({R"({"refreshToken":"r1"})"}));
    // The attempt was on disk before the request left.
    EXPECT_EQ(attemptSeenByRegistry, now);
    for (Ref<RegistryAccount> account : {RegistryAccount::current(), onDisk()}) {
        EXPECT_EQ(text(account->accessToken), "a2");
        EXPECT_EQ(text(account->refreshToken), "r2");
        EXPECT_EQ(text(account->username), "u");
        EXPECT_EQ(text(account->displayName), "User One");
        EXPECT_EQ(text(account->email), "u@example.com");
        EXPECT_EQ(text(account->rolesText()), "author");
        EXPECT_EQ(account->renewAt, now + 1800000);
        EXPECT_EQ(account->refreshAttemptAt, 0u);
    }
    // Only installing the replacement moves the generation; recording the attempt does not.
    EXPECT_EQ(RegistryAccount::generation, generation + 1);
    // Nothing more is due for half an hour.
    now += 20000;
    tick();
    EXPECT_EQ(refreshes(), 1u);
}

TEST_F(Renewal, AccountsWithoutARefreshTokenAreNeverRenewed) {
    // The access token lasts 60 s and is long expired at the tick an hour later, yet without a
    // refresh token there is nothing to renew it with.
    signIn("a1", "", 60);
    now += 3600000;
    tick();
    EXPECT_EQ(refreshes(), 0u);
}

// A 401 is final: the refresh token is erased and renewal blocked, both on disk, while the access
// token is left to run out.
TEST_F(Renewal, ARejectedRefreshEndsRenewalForGood) {
    signIn("a1", "r1", 3600);
    registry.on("POST /users/token/refresh", httpReply(401, "{}"));
    now += 1800000;
    testing::internal::CaptureStdout();
    tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[account] Session renewal rejected. Please sign in again.\n");
    Ref<RegistryAccount> stored = onDisk();
    EXPECT_TRUE(stored->renewalBlocked);
    EXPECT_EQ(text(stored->refreshToken), "");
    // The access token still works until it runs out.
    EXPECT_TRUE(RegistryAccount::current()->isLoggedIn());
    for (int i = 0; i < 3; i++) {
        now += 20000;
        tick();
    }
    EXPECT_EQ(refreshes(), 1u);
}

// A 500 does not tell whether the registry used up the token, so the attempt stays recorded and is
// repeated with the same token.
TEST_F(Renewal, AnUnsettledAttemptIsRetriedWithinTheGraceWindowAndThenBlocked) {
    signIn("a1", "r1", 3600);
    registry.on("POST /users/token/refresh", httpReply(500, "{}"));
    now += 1800000;
    uint64_t started = now;
    tick();
    EXPECT_EQ(onDisk()->refreshAttemptAt, started);
    // Recoveries every working tick, with the same token, while the window lasts.
    while (now + 10000 - started < 90000) {
        now += 10000;
        tick();
    }
    EXPECT_EQ(refreshes(), 9u);
    // Retries keep the time of the first attempt; if each one renewed it, the window would never
    // close.
    EXPECT_EQ(onDisk()->refreshAttemptAt, started);
    // This is exactly 90 s after the first attempt, which is already too late: renewal is blocked
    // without another request.
    now += 10000;
    testing::internal::CaptureStdout();
    tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[account] Renewal could not be recovered in time. Please sign in again.\n");
    EXPECT_EQ(refreshes(), 9u);
    EXPECT_TRUE(onDisk()->renewalBlocked);
}

TEST_F(Renewal, AnUnreachableRegistryPausesFiveMinutesButNotDuringARecovery) {
    signIn("a1", "r1", 3600);
    useRegistry("http://127.0.0.1:1");
    now += 1800000;
    testing::internal::CaptureStdout();
    tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[account] Registry unavailable; retrying renewal in five minutes.\n");
    // No connection was made, so the token cannot have been used, and the attempt is taken back
    // instead of starting the grace window.
    EXPECT_EQ(onDisk()->refreshAttemptAt, 0u);
    uint64_t failed = now;
    now = failed + 299999;
    tick();
    EXPECT_EQ(onDisk()->refreshAttemptAt, 0u);
    now = failed + 300000;
    // The renewal is ticked directly because the helper would settle at once, and refreshing could
    // not be seen. The pause ends at exactly 300000 ms.
    renewal->tick();
    EXPECT_TRUE(renewal->refreshing);
    settle();

    // A recovery that cannot connect keeps its attempt.
    auto account = RegistryAccount::current();
    // Written by hand, this stands for an earlier request whose outcome is unknown. The registry
    // may have used the token then, so a failed connection now must not erase the attempt.
    account->refreshAttemptAt = now - 1000;
    account->save();
    now += 300000;
    uint64_t attempt = account->refreshAttemptAt;
    now = attempt + 20000;
    tick();
    EXPECT_EQ(onDisk()->refreshAttemptAt, attempt);
    EXPECT_FALSE(onDisk()->renewalBlocked);
}

// The first pass signs out while the refresh is under way, the second signs in as another session.
// Either way the late reply must not overwrite what the user did.
TEST_F(Renewal, ASessionReplacedDuringARefreshKeepsItsOwnAndTheNewOneIsEndedRemotely) {
    for (bool signInAgain : {false, true}) {
        RegistryAccount::forgetSession();
        signIn("a1", "r1", 3600);
        registry.on("POST /users/token/refresh", httpReply(200, tokens("a2", "r2", 3600)));
        registry.on("POST /users/logout", httpReply(204, ""));
        now += 1800000;
        renewal->tick();
        ASSERT_TRUE(renewal->refreshing);
        if (signInAgain)
            signIn("b1", "s1", 3600);
        else
            RegistryAccount::current()->clear();
        settle();
        EXPECT_EQ(text(RegistryAccount::current()->accessToken), signInAgain ? "b1" : "") << signInAgain;
        EXPECT_EQ(text(onDisk()->accessToken), signInAgain ? "b1" : "") << signInAgain;
        // The logout is sent apart from the refresh, so settle does not cover it. The registry
        // keeps its requests over both passes, hence 1 and then 2.
        ASSERT_TRUE(VxTest::waitUntil([&] { return registry.requestsTo("POST /users/logout").size() == (signInAgain ? 2u : 1u); }));
        // The session ended is the unwanted replacement r2, not the s1 the user has just signed in
        // with.
        EXPECT_EQ(VxTest::requestBody(registry.requestsTo("POST /users/logout").back()), R"({"refreshToken":"r2"})");
        now += 20000;
    }
}

TEST_F(Renewal, ASecondProcessOnlyFollowsTheFileUntilTheOwnerHasGone) {
    Ref<RegistryAccount> account = signIn("a1", "r1", 3600);
    account->renewAt = now;
    account->save();
    // This process has to give up the session before the child can take the lock.
    RegistryAccount::forgetSession();
    registry.on("POST /users/token/refresh", httpReply(200, tokens("a2", "r2", 3600)));
    {
        ChildIde owner("hold", folder->path(), registry.url());
        ASSERT_TRUE(VxTest::waitUntil([] { return lockHeldElsewhere("config/account.json.lock"); }, 20000));
        uint32_t generation = RegistryAccount::generation;
        tick();
        EXPECT_EQ(refreshes(), 0u);
        // Reading the owner's file counts as a change of session, although the tokens are the same
        // and nothing is sent for a session that is due.
        EXPECT_EQ(RegistryAccount::generation, generation + 1);
        EXPECT_EQ(text(RegistryAccount::current()->accessToken), "a1");
    }
    now += 10000;
    tick();
    EXPECT_EQ(refreshes(), 1u);
    EXPECT_EQ(text(onDisk()->accessToken), "a2");
}

TEST_F(Renewal, AReplacementThatCannotBeStoredIsKeptAndStoredLater) {
    signIn("a1", "r1", 3600);
    // The file cannot be replaced by the time the answer comes: a folder stands in its place.
    registry.on("POST /users/token/refresh", [](const std::string&) {
        ::unlink("config/account.json");
        // A folder with a file in it cannot be replaced by a rename, so saving fails after the
        // registry has already used up r1.
        mkdir("config/account.json", 0700);
        std::ofstream("config/account.json/x") << "x";
        return httpReply(200, tokens("a2", "r2", 3600));
    });
    now += 1800000;
    testing::internal::CaptureStdout();
    tick();
    now += 10000;
    tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[account] Session renewed; saving the replacement will be retried.\n"
              "[account] Could not save renewed session; retrying storage.\n");
    // Memory stays with the old token until the new one is stored, so the two never disagree.
    EXPECT_EQ(text(RegistryAccount::current()->accessToken), "a1");
    Vx::IO::File(str("config/account.json")).deleteRecursive();
    now += 10000;
    tick();
    EXPECT_EQ(text(RegistryAccount::current()->accessToken), "a2");
    EXPECT_EQ(text(onDisk()->accessToken), "a2");
    // The later ticks retried only the saving. A second request would have sent r1 again.
    EXPECT_EQ(refreshes(), 1u);
}

TEST_F(Renewal, AProcessKilledDuringARefreshRecoversOnRestartOnlyWithinTheGrace) {
    // The first IDE runs on the wall clock, so this one starts there too.
    now = uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    Ref<RegistryAccount> account = signIn("a1", "r1", 3600);
    // The renewal is already overdue, so the child sends its refresh without waiting.
    account->renewAt = now - 1000;
    account->save();
    RegistryAccount::forgetSession();
    {
        // The first IDE sends its refresh into silence and is killed while it waits.
        VxTest::TestServer silent({VxTest::ScriptedReply("", VxTest::ScriptedReply::End::Silent)});
        ChildIde first("refresh", folder->path(), silent.url(""));
        // The attempt is written before the request leaves, so once the request is seen the file
        // must hold it and the child can be killed.
        ASSERT_TRUE(VxTest::waitUntil([&] { return !silent.requests().empty(); }, 20000));
        first.kill();
    }
    Ref<RegistryAccount> left = onDisk();
    ASSERT_NE(left->refreshAttemptAt, 0u);
    EXPECT_EQ(text(left->refreshToken), "r1");
    std::string leftFile = slurp(accountFile());

    registry.on("POST /users/token/refresh", httpReply(200, tokens("a2", "r2", 3600)));
    struct Case {
        uint64_t restartAfter;
        bool recovered;
    };
    for (const Case& c : {Case{89000, false}, Case{30000, true}}) {
        RegistryAccount::forgetSession();
        std::ofstream(accountFile(), std::ios::binary | std::ios::trunc) << leftFile;
        renewal = Vx::make<RegistryRenewal>(window);
        // The first case adds 1000 to 89000 and lands exactly on the 90 s limit, so it is blocked;
        // the second is 30 s after the attempt and recovers. Each has a new renewal and the same
        // file, as after a restart.
        now = left->refreshAttemptAt + c.restartAfter + (c.recovered ? 0 : 1000);
        tick();
        EXPECT_EQ(text(onDisk()->accessToken), c.recovered ? "a2" : "a1") << c.restartAfter;
        EXPECT_EQ(onDisk()->renewalBlocked, !c.recovered) << c.restartAfter;
    }
    // Only the recovered case reached this registry, and it repeated r1, the token of the killed
    // process.
    EXPECT_EQ(sentTokens(), std::vector<std::string>({R"({"refreshToken":"r1"})"}));
}

TEST_F(Renewal, TheTimerTicksAndStopWaitsBoundedForARefreshInFlight) {
    signIn("a1", "r1", 3600);
    registry.on("POST /users/token/refresh", httpReply(200, tokens("a2", "r2", 3600)));
    RegistryRenewal::tickEveryMs = 20;
    RegistryRenewal::start(window);
    EXPECT_EQ(refreshes(), 0u);
    now += 1800000;
    // Only the timer's ticks can send it now.
    ASSERT_TRUE(VxTest::waitUntil([&] {
        window->pumpMainThreadTasks();
        // The refresh may begin and finish between two looks, so the request count is accepted as
        // well as the flag.
        return RegistryRenewal::service->refreshing || refreshes() == 1;
    }));
    // The result is delivered by stop itself.
    RegistryRenewal::stop();
    EXPECT_FALSE(RegistryRenewal::service);
    EXPECT_EQ(text(onDisk()->accessToken), "a2");

    // A registry that never answers holds stop no longer than its bound; the attempt stays.
    VxTest::TestServer silent({VxTest::ScriptedReply("", VxTest::ScriptedReply::End::Silent)});
    useRegistry(silent.url(""));
    // The bound is far below the usual 25000 ms, so the three seconds allowed below show that stop
    // obeys it.
    RegistryRenewal::stopWaitMs = 300;
    now += 1800000;
    RegistryRenewal::start(window);
    // No task has been pumped since start, so start itself makes the first tick.
    ASSERT_TRUE(RegistryRenewal::service->refreshing);
    auto began = std::chrono::steady_clock::now();
    RegistryRenewal::stop();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
    // With the attempt still on disk, the next start can recover within the grace window.
    EXPECT_NE(onDisk()->refreshAttemptAt, 0u);
    EXPECT_EQ(text(onDisk()->accessToken), "a2");
}

}  // namespace
