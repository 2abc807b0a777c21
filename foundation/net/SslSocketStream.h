// Vx::Net::Ssl::SslSocketStream: a verified TLS client connection over a connected socket.
//
// The constructor runs the whole handshake: the server's chain is checked against the
// system's trust store (OpenSSL's default paths, so SSL_CERT_FILE and SSL_CERT_DIR apply), the
// certificate must be valid for the host (its IP address entries when the host is an IP
// literal), and the name goes out as the server name unless it is an IP literal. A stream
// exists only for a verified server; every failure raises. A server that offered to resume
// its session is met with that session on the next connection for the same name, address,
// port and trust store, which spares both sides the certificate and its checks; a session is
// kept only from a verified server and used once.
//
// The records travel through a BIO of our own over the socket's descriptor: it sends without
// SIGPIPE, makes interrupted calls again and remembers the system's error, so that a read can
// tell the end of the data (0) from a reset or an expired time-out (which raise). The BIO
// keeps the socket's deadline: past it, the handshake, a read or a write raises the socket's
// time-limit failure.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/io/Stream.h"
#include "foundation/lang/Object.h"
#include "foundation/lang/String.h"
#include "foundation/net/Socket.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;
typedef struct x509_st X509;

namespace Vx::Net::Ssl {

class SslSocketStream : public Lang::Object, public IO::Stream {
    VX_OBJECT(SslSocketStream, "Vx.Net.Ssl.SslSocketStream", Lang::Object)
    VX_IMPLEMENTS()
public:
    SslSocketStream(Ref<Socket> socket, Ref<Lang::String> host);
    ~SslSocketStream() override;
    SslSocketStream(const SslSocketStream&) = delete;
    SslSocketStream& operator=(const SslSocketStream&) = delete;

    // 0 once the peer has closed; a broken connection raises "Error receiving data", an
    // expired time-out or deadline "Time limit of N s reached".
    uint32_t read(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    // Sends the whole range or raises "Error sending data".
    void write(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) override;
    void seekFromStart(int64_t position) override;
    int32_t readByte() override;
    void writeByte(int32_t value) override;

    static void nativeInit();
    static void closeAmiSSLForThread() {}
    static void warmCurrentTask() {}

    Ref<Socket> socket;
    Ref<Lang::String> host;

    // For the BIO: the last system error of a failed call.
    int lastErrno = 0;
    // For the session store: the verified name and the peer's address, "" when unknown.
    std::string sessionKey;

private:
    void handshake();
    void freeState() noexcept;

    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    X509* peer_ = nullptr;
};

}  // namespace Vx::Net::Ssl
