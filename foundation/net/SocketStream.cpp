#include "foundation/net/SocketStream.h"

#include "foundation/lang/Exception.h"

namespace Vx::Net {

SocketStream::SocketStream(Ref<Socket> s) : socket(std::move(s)) {}

uint32_t SocketStream::read(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    return socket->receive(bytes, offset, count);
}

void SocketStream::write(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    // A short send leaves the rest for the next call; only an error ends the loop.
    while (count > 0) {
        uint32_t sent = socket->send(bytes, offset, count);
        if (sent == 0) VX_FAIL("Error sending data");
        offset += sent;
        count -= sent;
    }
}

void SocketStream::seekFromStart(int64_t) {
    VX_FRAME();
    VX_FAIL("Not supported");
}

int32_t SocketStream::readByte() {
    VX_FRAME();
    VX_FAIL("Not supported");
}

void SocketStream::writeByte(int32_t) {
    VX_FRAME();
    VX_FAIL("Not supported");
}

}  // namespace Vx::Net
