// KeyringSession: a Secret Service of the test's own: a private session bus started with
// dbus-run-session and a gnome-keyring daemon on it, unlocked with a test password, in a
// scratch home. While it lives, this process talks to that bus; when it goes, the shell that
// keeps the bus alive ends (it also gives up by itself after five minutes) and the bus, and the
// daemon with it, go too. Nothing of the real user's keyring is touched.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ide/ai/CredentialStore.h"
#include "tests/support/WaitUntil.h"

namespace AiTest {

class KeyringSession {
public:
    KeyringSession() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vx-keyring-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        std::string script =
            "cd '" + folder_ + "' && export HOME='" + folder_ + "' XDG_DATA_HOME='" + folder_ + "/data' XDG_RUNTIME_DIR='" +
            folder_ + "' && (dbus-run-session -- sh -c '"
            "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" > address.part && mv address.part address; "
            "printf test-password | gnome-keyring-daemon --unlock --components=secrets > daemon.log 2>&1; "
            "touch ready; i=0; while [ ! -e stop ] && [ $i -lt 3000 ]; do sleep 0.1; i=$((i+1)); done' "
            "> session.log 2>&1 &)";
        if (std::system(script.c_str()) != 0) return;
        if (!VxTest::waitUntil([&] { return access((folder_ + "/ready").c_str(), F_OK) == 0; }, 15000)) return;
        std::ifstream in(folder_ + "/address");
        std::stringstream address;
        address << in.rdbuf();
        const char* old = getenv("DBUS_SESSION_BUS_ADDRESS");
        oldAddress_ = old ? old : "";
        setenv("DBUS_SESSION_BUS_ADDRESS", address.str().c_str(), 1);
        RiDir::CredentialStore::reset();
        ready_ = !address.str().empty();
    }
    ~KeyringSession() {
        if (folder_.empty()) return;
        setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_.c_str(), 1);
        std::FILE* stop = std::fopen((folder_ + "/stop").c_str(), "w");
        if (stop) std::fclose(stop);
        // Until the bus is gone, this process's connection to it still answers.
        VxTest::waitUntil([] {
            RiDir::CredentialStore::reset();
            return !RiDir::CredentialStore::isAvailable();
        }, 10000);
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    bool ready() const { return ready_; }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::string oldAddress_;
    bool ready_ = false;
};

}  // namespace AiTest
