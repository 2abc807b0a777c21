// Vx::Net::SocketStream: a connected socket seen as a Vx::IO::Stream.
//
// The stream never closes its socket; whoever made the socket closes it. A write sends every
// byte of the range, however many system calls that takes.
#pragma once

#include "foundation/io/Stream.h"
#include "foundation/lang/Object.h"
#include "foundation/net/Socket.h"

namespace Vx::Net {

class SocketStream : public Lang::Object, public IO::Stream {
    VX_OBJECT(SocketStream, "Vx.Net.SocketStream", Lang::Object)
    VX_IMPLEMENTS()
public:
    explicit SocketStream(Ref<Socket> socket);

    uint32_t read(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    void write(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    void seekFromStart(int64_t position) override;
    int32_t readByte() override;
    void writeByte(int32_t value) override;

    Ref<Socket> socket;
};

}  // namespace Vx::Net
