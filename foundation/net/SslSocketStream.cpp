#include "foundation/net/SslSocketStream.h"

#include <arpa/inet.h>
#include <errno.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "foundation/lang/Exception.h"
#include "foundation/threading/Thread.h"

namespace Vx::Net::Ssl {

using Lang::raiseNative;

namespace {

SslSocketStream* owner(BIO* bio) { return static_cast<SslSocketStream*>(BIO_get_data(bio)); }

int bioWrite(BIO* bio, const char* data, int length) {
    SslSocketStream* s = owner(bio);
    if (!s->socket) {
        s->lastErrno = EBADF;
        return -1;
    }
    Socket::DescriptorUse use(*s->socket);
    if (!use) {
        s->lastErrno = EBADF;
        return -1;
    }
    int fd = use.descriptor();
    if (!s->socket->waitReady(POLLOUT, s->socket->getSendTimeout())) {
        s->lastErrno = ETIMEDOUT;
        return -1;
    }
    ssize_t r;
    do {
        r = ::send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        s->lastErrno = errno;
        return -1;
    }
    return static_cast<int>(r);
}

int bioRead(BIO* bio, char* data, int length) {
    SslSocketStream* s = owner(bio);
    if (!s->socket) {
        s->lastErrno = EBADF;
        return -1;
    }
    Socket::DescriptorUse use(*s->socket);
    if (!use) {
        s->lastErrno = EBADF;
        return -1;
    }
    int fd = use.descriptor();
    if (s->socket->deadlinePassed() || s->socket->stopped()) {
        s->lastErrno = ETIMEDOUT;
        return -1;
    }
    // Bytes that are waiting already are taken at once; only an empty socket is waited on.
    ssize_t r;
    do {
        r = ::recv(fd, data, static_cast<size_t>(length), MSG_DONTWAIT);
    } while (r < 0 && errno == EINTR);
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!s->socket->waitReady(POLLIN, s->socket->getReceiveTimeout())) {
            s->lastErrno = ETIMEDOUT;
            return -1;
        }
        do {
            r = ::recv(fd, data, static_cast<size_t>(length), 0);
        } while (r < 0 && errno == EINTR);
    }
    if (r < 0) {
        s->lastErrno = errno;
        return -1;
    }
    return static_cast<int>(r);
}

long bioCtrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int bioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* socketMethod() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vx-socket");
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_ctrl(m, bioCtrl);
        BIO_meth_set_create(m, bioCreate);
        return m;
    }();
    return method;
}

bool isIpLiteral(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

bool rangeInside(uint32_t length, int64_t offset, uint32_t count) {
    return offset >= 0 && offset + static_cast<int64_t>(count) <= static_cast<int64_t>(length);
}

// The trust store a client context loads: the certificate file and folder that the
// environment (SSL_CERT_FILE, SSL_CERT_DIR) or the library's defaults name, with what the
// file system says of each, so an edited bundle is loaded again.
struct TrustSource {
    std::string file, dir;
    struct timespec fileChanged {}, dirChanged {};
    off_t fileSize = -1;

    static TrustSource current() {
        TrustSource t;
        const char* file = std::getenv(X509_get_default_cert_file_env());
        const char* dir = std::getenv(X509_get_default_cert_dir_env());
        t.file = file ? file : X509_get_default_cert_file();
        t.dir = dir ? dir : X509_get_default_cert_dir();
        struct stat info {};
        if (stat(t.file.c_str(), &info) == 0) {
            t.fileChanged = info.st_mtim;
            t.fileSize = info.st_size;
        }
        if (stat(t.dir.c_str(), &info) == 0) t.dirChanged = info.st_mtim;
        return t;
    }
    bool operator==(const TrustSource& o) const {
        return file == o.file && dir == o.dir && fileSize == o.fileSize && fileChanged.tv_sec == o.fileChanged.tv_sec &&
               fileChanged.tv_nsec == o.fileChanged.tv_nsec && dirChanged.tv_sec == o.dirChanged.tv_sec &&
               dirChanged.tv_nsec == o.dirChanged.tv_nsec;
    }
};

enum class ContextFailure { None, Create, VerifyPaths };

int keepNewSession(SSL* ssl, SSL_SESSION* session);

// The client context every connection shares while the trust store stays the same (making a
// context and loading its verify paths cost about as much as the handshake's own work), and
// the sessions its servers offered to resume. A session is kept only from a connection whose
// server was verified, under the exact name it was verified for and the address and port it
// was reached at, and only with the context whose trust store verified it: a new trust store
// comes with a new context and no sessions, so nothing verified under the old one is resumed.
// Each session is offered once; the server gives a new one on every connection.
class SharedClient {
public:
    static SharedClient& get() {
        static SharedClient* const shared = new SharedClient;
        return *shared;
    }

    // A reference of the caller's own to the current context.
    SSL_CTX* context(ContextFailure& failure) {
        TrustSource now = TrustSource::current();
        std::lock_guard<std::mutex> held(lock_);
        if (!ctx_ || !(now == loaded_)) {
            SSL_CTX* made = SSL_CTX_new(TLS_client_method());
            if (!made) {
                failure = ContextFailure::Create;
                return nullptr;
            }
            SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
            // A peer that drops the connection without the close alert ends the data like a
            // close; the HTTP framing above tells a cut body from a whole one.
            SSL_CTX_set_options(made, SSL_OP_IGNORE_UNEXPECTED_EOF);
            // Records are read ahead into a buffer of 64 KB: one receive brings several of
            // them, where a record's head and body would be two.
            SSL_CTX_set_read_ahead(made, 1);
            SSL_CTX_set_default_read_buffer_len(made, 65536);
            SSL_CTX_set_session_cache_mode(made, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
            SSL_CTX_sess_set_new_cb(made, keepNewSession);
            if (SSL_CTX_set_default_verify_paths(made) != 1) {
                SSL_CTX_free(made);
                failure = ContextFailure::VerifyPaths;
                return nullptr;
            }
            if (ctx_) SSL_CTX_free(ctx_);
            ctx_ = made;
            loaded_ = std::move(now);
            for (auto& [key, session] : sessions_) SSL_SESSION_free(session);
            sessions_.clear();
        }
        SSL_CTX_up_ref(ctx_);
        failure = ContextFailure::None;
        return ctx_;
    }

    // The session kept for the key under this context, now the caller's; null when none.
    SSL_SESSION* take(SSL_CTX* ctx, const std::string& key) {
        std::lock_guard<std::mutex> held(lock_);
        auto found = ctx == ctx_ ? sessions_.find(key) : sessions_.end();
        if (found == sessions_.end()) return nullptr;
        SSL_SESSION* session = found->second;
        sessions_.erase(found);
        return session;
    }

    // Takes the session over when it came from the current context; false leaves it to the
    // caller.
    bool keep(SSL_CTX* ctx, const std::string& key, SSL_SESSION* session) {
        std::lock_guard<std::mutex> held(lock_);
        if (ctx != ctx_) return false;
        auto found = sessions_.find(key);
        if (found != sessions_.end()) {
            SSL_SESSION_free(found->second);
            found->second = session;
            return true;
        }
        if (sessions_.size() >= maxSessions) {
            auto oldest = sessions_.begin();
            for (auto i = sessions_.begin(); i != sessions_.end(); ++i)
                if (SSL_SESSION_get_time(i->second) < SSL_SESSION_get_time(oldest->second)) oldest = i;
            SSL_SESSION_free(oldest->second);
            sessions_.erase(oldest);
        }
        sessions_.emplace(key, session);
        return true;
    }

private:
    static constexpr size_t maxSessions = 64;

    std::mutex lock_;
    SSL_CTX* ctx_ = nullptr;
    TrustSource loaded_;
    std::map<std::string, SSL_SESSION*> sessions_;
};

// A session the server hands out (with the handshake, or after it) is kept for the
// connection's key, once the server's certificate was verified.
int keepNewSession(SSL* ssl, SSL_SESSION* session) {
    auto* stream = static_cast<SslSocketStream*>(SSL_get_app_data(ssl));
    if (!stream || stream->sessionKey.empty() || !SSL_SESSION_is_resumable(session)) return 0;
    if (!SSL_get0_peer_certificate(ssl) || SSL_get_verify_result(ssl) != X509_V_OK) return 0;
    return SharedClient::get().keep(SSL_get_SSL_CTX(ssl), stream->sessionKey, session) ? 1 : 0;
}

// The name the certificate is verified for and the peer's address and port; "" when the
// socket cannot tell its peer.
std::string sessionKeyOf(const std::string& name, Socket& socket) {
    Socket::DescriptorUse use(socket);
    if (!use) return {};
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(use.descriptor(), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
    std::string key = name;
    key += '\0';
    key.append(reinterpret_cast<const char*>(&peer), length);
    return key;
}

}  // namespace

SslSocketStream::SslSocketStream(Ref<Socket> s, Ref<Lang::String> h) : socket(std::move(s)), host(std::move(h)) {
    VX_FRAME();
    handshake();
}

SslSocketStream::~SslSocketStream() {
    if (peer_) X509_free(peer_);
    peer_ = nullptr;
    // The close alert goes only on a descriptor that is still this socket's own. A socket
    // its owner closed first (the HTTP client does, once the reply's framing said it was
    // whole) ends the connection as the alert would have: its session stays one to resume.
    if (ssl_ && socket && socket->isOpen())
        SSL_shutdown(ssl_);
    else if (ssl_)
        SSL_set_shutdown(ssl_, SSL_get_shutdown(ssl_) | SSL_SENT_SHUTDOWN);
    freeState();
}

void SslSocketStream::freeState() noexcept {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    ssl_ = nullptr;
    ctx_ = nullptr;
}

void SslSocketStream::handshake() {
    VX_FRAME();
    OPENSSL_init_ssl(0, nullptr);
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    ContextFailure failure = ContextFailure::None;
    ctx_ = SharedClient::get().context(failure);
    if (failure == ContextFailure::Create)
        raiseNative("Failed to create SSL context", "in Vx_Net_Ssl_SslSocketStream_handshake_0");
    if (failure == ContextFailure::VerifyPaths)
        raiseNative("Failed to set default verify paths", "in Vx_Net_Ssl_SslSocketStream_handshake_0");
    ssl_ = SSL_new(ctx_);
    if (!ssl_) {
        freeState();
        raiseNative("Failed to create SSL", "in Vx_Net_Ssl_SslSocketStream_handshake_0");
    }
    BIO* bio = socket && socket->isOpen() ? BIO_new(socketMethod()) : nullptr;
    if (!bio) {
        freeState();
        raiseNative("Failed to set SSL file descriptor", "in Vx_Net_Ssl_SslSocketStream_handshake_0");
    }
    BIO_set_data(bio, this);
    SSL_set_bio(ssl_, bio, bio);

    auto fail = [this](const char* message) {
        SSL_shutdown(ssl_);
        if (peer_) X509_free(peer_);
        peer_ = nullptr;
        freeState();
        raiseNative(message, "in Vx_Net_Ssl_SslSocketStream_handshake_0");
    };
    std::string name = host ? host->toStdString() : std::string();
    bool nameOk = !name.empty() && name.size() == static_cast<size_t>(host->byteLength());
    if (nameOk) {
        if (isIpLiteral(name)) {
            // No server name for an address; the certificate's IP entries must match it.
            nameOk = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), name.c_str()) == 1;
        } else {
            nameOk = SSL_set_tlsext_host_name(ssl_, name.c_str()) == 1;
            SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            nameOk = nameOk && SSL_set1_host(ssl_, name.c_str()) == 1;
        }
    }
    if (!nameOk) fail("Failed to set SSL host name");
    SSL_set_app_data(ssl_, this);
    sessionKey = sessionKeyOf(name, *socket);
    if (SSL_SESSION* kept = sessionKey.empty() ? nullptr : SharedClient::get().take(ctx_, sessionKey)) {
        SSL_set_session(ssl_, kept);
        SSL_SESSION_free(kept);
    }
    if (SSL_connect(ssl_) != 1) {
        ERR_clear_error();
        if (socket->stopped()) fail(Socket::stoppedMessage);
        if (socket->deadlinePassed()) fail(socket->timeLimitMessage()->toStdString().c_str());
        fail("Failed to do SSL handshake");
    }
    peer_ = SSL_get1_peer_certificate(ssl_);
    if (!peer_) fail("Failed to retrieve server certificate");
    if (SSL_get_verify_result(ssl_) != X509_V_OK) fail("Certificate verification failed");
}

uint32_t SslSocketStream::read(Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    if (!ssl_) return 0;
    if (!rangeInside(bytes.length(), offset, count))
        raiseNative("Receive length is bigger than array", "in Vx_Net_Ssl_SslSocketStream_read_0");
    if (count == 0) return 0;
    lastErrno = 0;
    int r = SSL_read(ssl_, bytes.data() + offset, count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(count));
    if (r > 0) return static_cast<uint32_t>(r);
    int error = SSL_get_error(ssl_, r);
    ERR_clear_error();
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    if (socket && socket->stopped()) socket->raiseStopped("in Vx_Net_Ssl_SslSocketStream_read_0");
    if (socket && socket->deadlinePassed()) socket->raiseTimeLimit("in Vx_Net_Ssl_SslSocketStream_read_0");
    if (error == SSL_ERROR_SYSCALL && lastErrno == 0) return 0;
    if (socket && socket->getReceiveTimeout() > 0 &&
        (lastErrno == ETIMEDOUT || lastErrno == EAGAIN || lastErrno == EWOULDBLOCK))
        Socket::raiseWaitLimit(socket->getReceiveTimeout(), "in Vx_Net_Ssl_SslSocketStream_read_0");
    raiseNative("Error receiving data", "in Vx_Net_Ssl_SslSocketStream_read_0");
}

void SslSocketStream::write(const Lang::Array<uint8_t>& bytes, int64_t offset, uint32_t count) {
    VX_FRAME();
    if (!ssl_) return;
    if (!rangeInside(bytes.length(), offset, count))
        raiseNative("Send length is bigger than array", "in Vx_Net_Ssl_SslSocketStream_write_0");
    while (count > 0) {
        int piece = count > 0x40000000u ? 0x40000000 : static_cast<int>(count);
        lastErrno = 0;
        int r = SSL_write(ssl_, bytes.data() + offset, piece);
        if (r <= 0) {
            ERR_clear_error();
            if (socket && socket->stopped()) socket->raiseStopped("in Vx_Net_Ssl_SslSocketStream_write_0");
            if (socket && socket->deadlinePassed()) socket->raiseTimeLimit("in Vx_Net_Ssl_SslSocketStream_write_0");
            raiseNative("Error sending data", "in Vx_Net_Ssl_SslSocketStream_write_0");
        }
        offset += r;
        count -= static_cast<uint32_t>(r);
    }
}

void SslSocketStream::seekFromStart(int64_t) {
    VX_FRAME();
    VX_FAIL("Not supported");
}

int32_t SslSocketStream::readByte() {
    VX_FRAME();
    VX_FAIL("Not supported");
}

void SslSocketStream::writeByte(int32_t) {
    VX_FRAME();
    VX_FAIL("Not supported");
}

void SslSocketStream::nativeInit() {
    Ref<Threading::Thread> current = Threading::Thread::getCurrent();
    if (current) current->addFinalizer([] { closeAmiSSLForThread(); });
}

}  // namespace Vx::Net::Ssl
