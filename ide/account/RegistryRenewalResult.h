// RiDir::RegistryRenewalResult: carries a refresh's outcome from the registry worker to the
// main thread, where the renewal applies it.
#pragma once

#include <cstdint>

#include "foundation/lang/Object.h"
#include "foundation/lang/Runnable.h"
#include "ide/account/RegistryAccount.h"
#include "ide/account/RegistryRenewal.h"

namespace RiDir {

class RegistryRenewalResult : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(RegistryRenewalResult, "RiDir.RegistryRenewalResult", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    RegistryRenewalResult(Vx::Ref<RegistryRenewal> service, uint32_t generation, Vx::Ref<Vx::Lang::String> refreshToken,
                          Vx::Ref<RegistryAccount> replacement, Vx::Ref<Vx::Lang::String> error, bool recovery)
        : service(std::move(service)), generation(generation), refreshToken(std::move(refreshToken)),
          replacement(std::move(replacement)), error(std::move(error)), recovery(recovery) {}
    void run() override { service->completed(generation, refreshToken, replacement, error, recovery); }

    Vx::Ref<RegistryRenewal> service;
    uint32_t generation;
    Vx::Ref<Vx::Lang::String> refreshToken;
    Vx::Ref<RegistryAccount> replacement;
    Vx::Ref<Vx::Lang::String> error;
    bool recovery;
};

}  // namespace RiDir
