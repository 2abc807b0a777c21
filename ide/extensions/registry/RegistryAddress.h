// RiDir::Modules::Extensions::RegistryAddress: how names, ids and versions become parts of a
// registry address, and which addresses a download may come from.
//
// Ids and versions come from registry replies and manifests, so they are outside text: each
// goes into the path as one percent-encoded segment (a "/", "?" or "#" in an id stays inside
// its segment), and a control character or a segment that is only dots is refused rather than
// sent. Downloads travel over https; plain http is taken only from this machine.
#pragma once

#include "foundation/lang/String.h"

namespace RiDir::Modules::Extensions {

class RegistryAddress : public Vx::Lang::Object {
    VX_OBJECT(RegistryAddress, "RiDir.Modules.Extensions.RegistryAddress", Vx::Lang::Object)
public:
    // The text as one path segment: unreserved characters (letters, digits, "-", ".", "_",
    // "~") as they are, every other byte of its UTF-8 as "%XX". Raises for a control
    // character and for "." and "..". The empty text stays empty.
    static Vx::Ref<Vx::Lang::String> segment(const Vx::Ref<Vx::Lang::String>& text);
    // Whether the address, as the client reads it (UrlParser::read), names a loopback host
    // ("localhost", 127.x.x.x, "[::1]"); an address the client refuses names none.
    static bool isLoopback(const Vx::Ref<Vx::Lang::String>& url);
    // Raises unless the address is https, or http to a loopback host.
    static void requireDownloadable(const Vx::Ref<Vx::Lang::String>& url);
};

}  // namespace RiDir::Modules::Extensions
