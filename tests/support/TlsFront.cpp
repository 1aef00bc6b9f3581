/*
 * Terminates TLS on a loopback port and passes the decrypted bytes to a plain backend port, and
 * the answers back. The constructor makes the certificate and the context, then binds, and starts
 * the accept thread last. That thread gives each client a relay thread of its own. stopping_ is
 * how the destructor ends these loops, which look at it between polls of at most 100 ms.
 */
#include "TlsFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "Loopback.h"

namespace {

// A self-signed certificate for 127.0.0.1 (with the address as subjectAltName,
// which is what a client checks), valid for a day.
void makeCertificate(SSL_CTX* ctx, const std::string& pemFile) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starting a minute in the past keeps a client whose clock runs slightly behind from finding
    // the certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    // Issuer and subject are the same certificate, as it signs itself.
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    // CA:TRUE lets the one PEM serve both as the server's certificate and as the authority a
    // client trusts.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The signature covers names, dates, key and extensions, so all of them must be set before
    // this.
    X509_sign(cert, key, EVP_sha256());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    FILE* f = std::fopen(pemFile.c_str(), "w");
    if (!f) throw std::runtime_error("cannot write " + pemFile);
    PEM_write_X509(f, cert);
    std::fclose(f);
    // The context holds its own references to both, so only the local ones are dropped here.
    X509_free(cert);
    EVP_PKEY_free(key);
}

}  // namespace

TlsFront::TlsFront(int backendPort) : backendPort_(backendPort) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/kestrova-tls-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    certFile_ = dir_ + "/cert.pem";
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    makeCertificate(ctx, certFile_);
    ctx_ = ctx;

    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd_, 16) != 0)
        throw std::runtime_error("listen failed");
    // sin_port was left 0, so the kernel picked the port; it is read back here for port().
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

TlsFront::~TlsFront() {
    // The order matters: the accept thread appends to connections_ without a lock, so it must be
    // joined before the relay threads are walked, and those use ctx_ until they end.
    stopping_ = true;
    shutdown(listenFd_, SHUT_RDWR);
    acceptThread_.join();
    close(listenFd_);
    for (auto& t : connections_) t.join();
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
    std::filesystem::remove_all(dir_);
}

void TlsFront::acceptLoop() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Finished relay threads stay in the vector until the destructor joins them.
        connections_.emplace_back([this, client] { relay(client); });
    }
}

void TlsFront::relay(int client) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, client);
    int backend = -1;
    // The backend is connected only after a good handshake; otherwise backend stays -1, the loop
    // is skipped and only the cleanup runs.
    if (SSL_accept(ssl) == 1) backend = connectLoopback(backendPort_);
    char buf[16384];
    // Bounded by the client, the backend or the front's end, whichever comes first.
    while (backend >= 0 && !stopping_) {
        pollfd p[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
        // Bytes OpenSSL has already decrypted no longer make the socket readable, so polling while
        // some are pending could wait for nothing.
        if (SSL_pending(ssl) == 0 && poll(p, 2, 100) <= 0) continue;
        // Any event counts, not just POLLIN, so a hang-up reaches SSL_read, whose result then ends
        // the relay.
        if (SSL_pending(ssl) > 0 || p[0].revents) {
            int n = SSL_read(ssl, buf, sizeof buf);
            if (n <= 0 || send(backend, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
        }
        if (p[1].revents) {
            ssize_t n = recv(backend, buf, sizeof buf, 0);
            if (n <= 0 || SSL_write(ssl, buf, static_cast<int>(n)) != n) break;
        }
    }
    if (backend >= 0) close(backend);
    SSL_shutdown(ssl);
    SSL_free(ssl);
    // SSL_set_fd does not hand over the descriptor, so SSL_free leaves it open.
    close(client);
}
