// RiDir::AccountApplier: carries the outcome of one Account dialog request from the IO worker
// to the main thread, where the view applies it.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/Runnable.h"
#include "foundation/lang/String.h"
#include "ide/account/AccountView.h"
#include "ide/account/RegistryAccount.h"

namespace RiDir {

class AccountApplier : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(AccountApplier, "RiDir.AccountApplier", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    AccountApplier(Vx::Ref<AccountView> view, Vx::Ref<Vx::Lang::String> kind, Vx::Ref<RegistryAccount> account,
                   Vx::Ref<Vx::Lang::String> error)
        : view(std::move(view)), kind(std::move(kind)), account(std::move(account)), error(std::move(error)) {}
    void run() override { view->applyResult(kind, account, error); }

    Vx::Ref<AccountView> view;
    Vx::Ref<Vx::Lang::String> kind;
    Vx::Ref<RegistryAccount> account;
    Vx::Ref<Vx::Lang::String> error;
};

}  // namespace RiDir
