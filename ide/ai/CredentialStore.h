// RiDir::CredentialStore: the AI service keys in the desktop's Secret Service (libsecret), one
// secret per provider id.
//
// Where no Secret Service answers (no session bus, no keyring daemon, a locked keyring that
// cannot be unlocked), a key is kept in this process's memory for the run only, and
// `keptForRunOnly` says so; nothing ever falls back into a file. Calls may come from the main
// thread and from the agent's tool worker, so the run-only keys sit behind a mutex.
#pragma once

#include <string>
#include <vector>

#include "foundation/lang/String.h"

namespace RiDir {

class CredentialStore : public Vx::Lang::Object {
    VX_OBJECT(CredentialStore, "RiDir.CredentialStore", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;

    // Stores the key for the provider id; an empty key deletes the entry. True when the Secret
    // Service took it, false when it is kept for the run only.
    static bool store(const StringRef& providerId, const StringRef& key);
    // The stored key; "" when there is none.
    static StringRef lookup(const StringRef& providerId);
    static void remove(const StringRef& providerId);
    // Whether the last store call found no Secret Service, so that typed keys last this run
    // only; the dialogs say so.
    static bool keptForRunOnly();
    // Whether a Secret Service answers now (it opens a session with it).
    static bool isAvailable();
    // Forgets the Secret Service connection and the run-only keys, so that the next call looks
    // for the service anew (the session bus may have changed).
    static void reset();

    // Every key this run stored or looked up, so that what the agent's tools show can hide them.
    static std::vector<std::string> keysSeen();

    // The item's label in the keyring, for people who look there.
    static StringRef labelFor(const StringRef& providerId);
};

}  // namespace RiDir
