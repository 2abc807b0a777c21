/*
 * Keeps a process-wide table of string properties and a lazily built package map, and reports the
 * platform name chosen at compile time. The static property calls forward to one shared instance,
 * whose methods reject null arguments before touching the table under its lock. The package map
 * has a separate lock and is handed out by reference.
 */
#include "foundation/lang/Runtime.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "foundation/lang/BuildInfo.h"
#include "foundation/lang/Exception.h"

// The platform this program is built for. The simulated platforms run on a host and cannot
// be told from it, so their builds name themselves with VX_PLATFORM_NAME.
#if defined(VX_PLATFORM_NAME)
#define VX_PLATFORM VX_PLATFORM_NAME
#elif defined(__MORPHOS__)
// The first matching test wins: a compiler that defines AMIGA along with __MORPHOS__ still yields
// this name.
#define VX_PLATFORM "morphos-ppc"
#elif defined(__AROS__) && defined(__aarch64__)
#define VX_PLATFORM "aros-arm64"
#elif defined(__AROS__) && defined(__x86_64__)
#define VX_PLATFORM "aros-x64"
#elif defined(__amigaos__) || defined(__amigaos4__) || defined(AMIGA)
#define VX_PLATFORM "amigaos"
#elif defined(__APPLE__) && defined(__aarch64__)
#define VX_PLATFORM "macos-arm"
#elif defined(__APPLE__) && defined(__x86_64__)
#define VX_PLATFORM "macos-x64"
#elif defined(__linux__) && defined(__x86_64__)
#define VX_PLATFORM "linux-x64"
#elif defined(__linux__) && defined(__powerpc64__)
#define VX_PLATFORM "linux-ppc64"
#elif defined(__linux__) && defined(__powerpc__)
#define VX_PLATFORM "linux-ppc32"
#else
#error "no platform name for this build; define VX_PLATFORM_NAME"
#endif

namespace Vx::Lang {

namespace {
std::mutex packagesLock;
Ref<Runtime::StringMap> packages;
}  // namespace

Runtime::Runtime() : properties(make<StringMap>()) {}

void Runtime::setProperty(const Ref<String>& key, const Ref<String>& value) {
    VX_FRAME();
    if (!key) VX_FAIL("Null reference: key");
    if (!value) VX_FAIL("Null reference: value");
    std::lock_guard<std::mutex> guard(lock_);
    properties->set(key, value);
}

Ref<String> Runtime::getProperty(const Ref<String>& key) const {
    VX_FRAME();
    if (!key) VX_FAIL("Null reference: key");
    std::lock_guard<std::mutex> guard(lock_);
    // A missing key raises while the lock is held; the guard releases it as the exception unwinds.
    return properties->get(key);
}

bool Runtime::hasProperty(const Ref<String>& key) const {
    VX_FRAME();
    if (!key) VX_FAIL("Null reference: key");
    std::lock_guard<std::mutex> guard(lock_);
    return properties->containsKey(key);
}

bool Runtime::removeProperty(const Ref<String>& key) {
    VX_FRAME();
    if (!key) VX_FAIL("Null reference: key");
    std::lock_guard<std::mutex> guard(lock_);
    return properties->remove(key);
}

const Ref<Runtime>& Runtime::instance() {
    // Initialisation of a local static is thread-safe, so threads racing on first use get the same
    // instance; if make throws, the next call tries again.
    static const Ref<Runtime> theInstance = make<Runtime>();
    return theInstance;
}

void Runtime::set(const Ref<String>& key, const Ref<String>& value) {
    VX_FRAME();
    instance()->setProperty(key, value);
}

Ref<String> Runtime::get(const Ref<String>& key) {
    VX_FRAME();
    return instance()->getProperty(key);
}

bool Runtime::has(const Ref<String>& key) {
    VX_FRAME();
    return instance()->hasProperty(key);
}

bool Runtime::remove(const Ref<String>& key) {
    VX_FRAME();
    return instance()->removeProperty(key);
}

Ref<Runtime::StringMap> Runtime::getPackages() {
    VX_FRAME();
    std::lock_guard<std::mutex> guard(packagesLock);
    if (!packages) {
        // Stored only once complete, so a failed fill is tried again by the next call.
        Ref<StringMap> filled = make<StringMap>();
        BuildInfo::populatePackages(filled);
        packages = filled;
    }
    // The lock covers the fill and the copy of this Ref, not later use of the map, so callers
    // should only read it.
    return packages;
}

Ref<String> Runtime::getPackageVersion(const Ref<String>& packageId) {
    VX_FRAME();
    if (!packageId) VX_FAIL("Null reference: packageId");
    Ref<StringMap> map = getPackages();
    // get raises on a missing key, so this test comes first to turn an unknown package into null.
    if (!map->containsKey(packageId)) return nullptr;
    return map->get(packageId);
}

Ref<String> Runtime::getPlatform() { return VX_STR(VX_PLATFORM); }

void Runtime::releaseFreedMemory() noexcept {
#if defined(__GLIBC__)
    // The 0 asks for no spare room to be kept at the top of the heap.
    malloc_trim(0);
#endif
}

}  // namespace Vx::Lang
