/*
 * Fills a map supplied by the caller with package names and their version strings. Which list goes
 * in is settled at compile time by VX_PROGRAM_EXTSHELF, so one build holds only one of the two.
 */
#include "foundation/lang/BuildInfo.h"

#include "foundation/lang/Exception.h"

namespace Vx::Lang {

// The map is not cleared first, and a null one raises before anything is stored.
void BuildInfo::populatePackages(const Ref<Collections::HashMap<Ref<String>, Ref<String>>>& map) {
    VX_FRAME();
    if (!map) VX_FAIL("Null reference: map");
#ifdef VX_PROGRAM_EXTSHELF
    map->set(VX_STR("vx-json"), VX_STR("1.0.0"));
    map->set(VX_STR("vx-lang-core"), VX_STR("0.11.0"));
    map->set(VX_STR("vx-net"), VX_STR("0.10.1"));
    map->set(VX_STR("vx-ssl"), VX_STR("0.10.1"));
    map->set(VX_STR("vx-web-client"), VX_STR("0.10.0"));
    map->set(VX_STR("extensions"), VX_STR("0.1.0"));
    map->set(VX_STR("extshelf"), VX_STR("0.1.0"));
#else
    // Six packages appear in both lists with equal versions, for example vx-json at 1.0.0, so a
    // version change to one of them has to be made in both branches.
    map->set(VX_STR("vx-ide"), VX_STR("0.1.0"));
    map->set(VX_STR("vx-imaging"), VX_STR("1.0.0"));
    map->set(VX_STR("vx-imaging-png"), VX_STR("1.0.0"));
    map->set(VX_STR("vx-js"), VX_STR("1.0.0"));
    map->set(VX_STR("vx-json"), VX_STR("1.0.0"));
    map->set(VX_STR("vx-lang-core"), VX_STR("0.11.0"));
    map->set(VX_STR("vx-net"), VX_STR("0.10.1"));
    map->set(VX_STR("vx-script"), VX_STR("0.1.0"));
    map->set(VX_STR("vx-ssl"), VX_STR("0.10.1"));
    map->set(VX_STR("vx-uix"), VX_STR("0.10.0"));
    map->set(VX_STR("vx-web-client"), VX_STR("0.10.0"));
    map->set(VX_STR("vx-xml"), VX_STR("0.1.0"));
    map->set(VX_STR("chatgpt"), VX_STR("0.1.0"));
    map->set(VX_STR("extensions"), VX_STR("0.1.0"));
    map->set(VX_STR("markdown"), VX_STR("0.1.0"));
#endif
}

}  // namespace Vx::Lang
