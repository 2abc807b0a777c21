// The second IDE process of the account tests: this program started again by ChildIde. Run
// on its own (no child mode in the environment) it does nothing.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "foundation/threading/Thread.h"
#include "ide/account/RegistryAccount.h"
#include "ide/account/RegistryRenewal.h"
#include "tests/ide/account/AccountTestSupport.h"
#include "tests/support/toolkit/Headless.h"

TEST(AccountChild, PlaysASecondIde) {
    const char* mode = std::getenv("ACCOUNT_CHILD_MODE");
    if (!mode) GTEST_SKIP() << "only as a child of the account tests";
    ASSERT_EQ(chdir(std::getenv("ACCOUNT_CHILD_FOLDER")), 0);
    AccountTest::useRegistry(std::getenv("ACCOUNT_CHILD_REGISTRY"));
    ASSERT_TRUE(RiDir::RegistryAccount::ownSession());
    Vx::Ref<Vx::Uix::Window> window;
    Vx::Ref<RiDir::RegistryRenewal> renewal;
    if (std::string(mode) == "refresh") {
        window = VxTest::Headless::openWindow(100, 100);
        renewal = Vx::make<RiDir::RegistryRenewal>(window);
        renewal->tick();
        ASSERT_TRUE(renewal->refreshing);
    }
    // Until the parent kills it, as a crash or a second IDE left open would.
    for (int i = 0; i < 600; i++) Vx::Threading::Thread::sleep(100);
}
