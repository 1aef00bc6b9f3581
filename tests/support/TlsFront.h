#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// An https face for a plain server on loopback: it accepts TLS on a port of
// its own with a certificate it makes for 127.0.0.1 and relays the bytes to
// the backend's port, so a RecordingServer answers (and records) over https.
// certificateFile() is the PEM to trust (UrlConnection::setCertificateAuthorities).
class TlsFront {
public:
    explicit TlsFront(int backendPort);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    int port() const { return port_; }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::string& certificateFile() const { return certFile_; }

private:
    void acceptLoop();
    void relay(int client);

    int backendPort_;
    int port_ = 0;
    int listenFd_ = -1;
    void* ctx_ = nullptr;  // SSL_CTX
    std::string dir_, certFile_;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::vector<std::thread> connections_;
};
