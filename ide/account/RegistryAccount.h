// RiDir::RegistryAccount: the user's account at the registry service as the IDE keeps it, and
// the account file "config/account.json" that carries it across restarts.
//
// One account is current at a time (`current`). The file is one compact JSON object with all
// eleven keys; extshelf reads "accessToken", "expiresAt" and "username" from it, so its format
// is fixed. It holds the tokens in plain text, so it is written through the replace-file path
// with mode 0600 and read only when it belongs to the user and has exactly that mode; a file
// that fails the test is left unread and `loadProblem` says why.
//
// Only the process that owns the session (RegistrySessionStore's lock) writes or clears the
// file; the others read it. `generation` moves on whenever the current account is replaced or
// cleared, so work that started with one account can tell that it no longer applies.
//
// Times are milliseconds since 1970 (0: not set), compared unsigned. Main thread only, apart
// from filling a fresh account on a worker before it is handed over.
#pragma once

#include <cstdint>

#include "foundation/collections/List.h"
#include "foundation/lang/Function.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace RiDir {

class RegistryAccount : public Vx::Lang::Object {
    VX_OBJECT(RegistryAccount, "RiDir.RegistryAccount", Vx::Lang::Object)
public:
    using StringRef = Vx::Ref<Vx::Lang::String>;
    using RoleList = Vx::Collections::List<StringRef>;

    RegistryAccount();

    StringRef username;
    StringRef displayName;
    StringRef email;
    Vx::Ref<RoleList> roles;
    StringRef accessToken;
    StringRef refreshToken;
    uint64_t refreshExpiresAt = 0;
    uint64_t renewAt = 0;
    // Start of a refresh whose outcome is not settled yet; 0: none.
    uint64_t refreshAttemptAt = 0;
    // Renewal given up for this session; only a sign-out or a new sign-in clears it.
    bool renewalBlocked = false;
    uint64_t expiresAt = 0;

    // The account file's path, "config/account.json".
    static StringRef path();
    // The current account, read from the file at first use. Never fails for a bad file.
    static Vx::Ref<RegistryAccount> current();
    // A new account read from the file; stores nothing.
    static Vx::Ref<RegistryAccount> load();
    // Whether this process owns the account file, taking the lock when it is free (and then
    // reading the file afresh).
    static bool ownSession();
    // The current account read afresh from the file; for processes that do not own it.
    static void reloadSharedSession();

    // Writes this account to the file (owner only); raises when it cannot.
    void save();
    // save, then makes this account current; a failed save changes nothing.
    void install();
    // Signs out (owner only): the emptied account is written first and becomes current only
    // once that write succeeded, then the file goes.
    void clear();

    bool hasToken() const;
    bool isExpired() const;
    bool isLoggedIn() const;
    int32_t minutesLeft() const;
    StringRef rolesText() const;
    bool canRenew(uint64_t now) const;
    bool renewalDue(uint64_t now) const;

    // Milliseconds since 1970 from `clock`, or from the wall clock when none is set.
    static uint64_t nowMillis();

    static inline StringRef fileName = VX_STR("account.json");
    static inline uint32_t generation = 0;
    static inline bool sessionOwned = false;
    static inline Vx::Ref<RegistryAccount> currentAccount;
    // Why the last read left the file unread ("" when it was read or absent); the Account
    // dialog shows it.
    static inline StringRef loadProblem = VX_STR("");
    // Where "now" comes from; null is the wall clock. Tests move time with it.
    static inline Vx::Lang::Function<uint64_t()> clock;

    // Forgets the current account, the ownership and the lock, as a new process starts. Only
    // tests call it.
    static void forgetSession();

private:
    void resetFields();
    // The failure of save or clear when ownSession answered false: another IDE's, or the
    // local reason the lock could not be taken at all.
    static void requireOwnership(const char* anotherOwns);

    // Why the last ownSession could not take the lock without another process holding it;
    // empty otherwise.
    static inline StringRef ownProblem = VX_STR("");
};

}  // namespace RiDir
