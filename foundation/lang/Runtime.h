// Vx::Lang::Runtime: process-wide facts that parts of the system share without knowing each
// other: a bag of named string properties, the table of packages built into the program and
// the name of the platform the program was built for, and the one call that hands freed heap
// memory back to the system.
//
// One instance lives from the first use to the end of the process; the bag starts empty on
// every run. The bag and the lazily filled package map are guarded by locks, since the TLS
// layer may reach the bag from several worker threads at once.
#pragma once

#include <mutex>

#include "foundation/collections/HashMap.h"
#include "foundation/lang/String.h"

namespace Vx::Lang {

class Runtime : public Object {
    VX_OBJECT(Runtime, "Vx.Lang.Runtime", Object)
public:
    using StringMap = Collections::HashMap<Ref<String>, Ref<String>>;

    Runtime();

    void setProperty(const Ref<String>& key, const Ref<String>& value);
    // A missing key raises Vx::Lang::KeyNotFoundException.
    Ref<String> getProperty(const Ref<String>& key) const;
    bool hasProperty(const Ref<String>& key) const;
    bool removeProperty(const Ref<String>& key);
    // The bag itself, not a copy; changes made through it bypass the lock.
    const Ref<StringMap>& getProperties() const noexcept { return properties; }

    static const Ref<Runtime>& instance();
    static void set(const Ref<String>& key, const Ref<String>& value);
    static Ref<String> get(const Ref<String>& key);
    static bool has(const Ref<String>& key);
    static bool remove(const Ref<String>& key);

    // The same map on every call; filled by BuildInfo on first use.
    static Ref<StringMap> getPackages();
    // Null when the program has no such package.
    static Ref<String> getPackageVersion(const Ref<String>& packageId);
    static Ref<String> getPlatform();

    // Gives the heap's free memory back to the system where the allocator keeps it (glibc
    // keeps freed small blocks in its arenas, so a closed large document would stay in the
    // resident size). For a moment after much memory was let go, such as closing a tab.
    static void releaseFreedMemory() noexcept;

private:
    Ref<StringMap> properties;
    mutable std::mutex lock_;
};

}  // namespace Vx::Lang
