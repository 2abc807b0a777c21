// Vx::Net::SocketCreateResult: what createOnIOThreadAsync's worker task hands back.
#pragma once

#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"

namespace Vx::Net {

class Socket;

class SocketCreateResult : public Lang::Object {
    VX_OBJECT(SocketCreateResult, "Vx.Net.SocketCreateResult", Lang::Object)
public:
    Ref<Socket> socket;
    Ref<Lang::String> error;
};

}  // namespace Vx::Net
