// RiDir::RegistryRenewalTick: what the renewal timer posts to the main thread: one tick.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/Runnable.h"
#include "ide/account/RegistryRenewal.h"

namespace RiDir {

class RegistryRenewalTick : public Vx::Lang::Object, public Vx::Lang::Runnable {
    VX_OBJECT(RegistryRenewalTick, "RiDir.RegistryRenewalTick", Vx::Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit RegistryRenewalTick(Vx::Ref<RegistryRenewal> service) : service(std::move(service)) {}
    void run() override { service->tick(); }

    Vx::Ref<RegistryRenewal> service;
};

}  // namespace RiDir
