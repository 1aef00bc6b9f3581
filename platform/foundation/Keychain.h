#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// The protected credential store for the one secret the application keeps,
// the print service's login token. It lives in the Secret Service (libsecret);
// every call there has a deadline, because a service that owns the bus name
// but never answers would block a plain call for 50 s. When no Secret Service
// answers, the token is kept in memory for this run only, one log line says
// so, and the store stays in memory until the program ends. It is never
// written to a file.
class Keychain {
public:
    enum class Backend { SecretService, MemoryOnly };

    explicit Keychain(Backend backend = Backend::SecretService, double deadlineSeconds = 3.0);
    ~Keychain();
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // The store the application uses; tests may replace it.
    static std::shared_ptr<Keychain> shared();
    static void setShared(std::shared_ptr<Keychain> keychain);

    std::optional<std::string> token();
    // Stores the token (replacing any), or removes it when absent.
    void setToken(const std::optional<std::string>& token);

    // True once the store has fallen back to memory.
    bool inMemory() const;

private:
    void fallBack(const std::string& reason);

    mutable std::mutex mutex_;
    bool memoryOnly_;
    double deadline_;
    std::optional<std::string> memoryToken_;
};

}  // namespace platform
