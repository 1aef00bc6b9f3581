#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// The protected credential store for the one secret the application keeps,
// the print service's login token. It lives in the Secret Service (libsecret);
// every call there has a deadline, because a service that owns the bus name
// but never answers would block a plain call for 50 s. When there is no
// Secret Service (the call fails), the token is kept in memory for this run
// only, one log line says so, and the store stays in memory until the program
// ends. A call that only misses its deadline is different: the token is kept
// in memory for a while (retryAfterSeconds), then the service is asked again,
// and a token set meanwhile is stored there first. It is never written to a
// file.
class Keychain {
public:
    enum class Backend { SecretService, MemoryOnly };

    explicit Keychain(Backend backend = Backend::SecretService, double deadlineSeconds = 3.0,
                      double retryAfterSeconds = 30.0);
    ~Keychain();
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // The store the application uses; tests may replace it.
    static std::shared_ptr<Keychain> shared();
    static void setShared(std::shared_ptr<Keychain> keychain);

    std::optional<std::string> token();
    // Stores the token (replacing any), or removes it when absent; answers
    // whether the Secret Service holds the change now.
    bool setToken(const std::optional<std::string>& token);

    // True once the store has fallen back to memory.
    bool inMemory() const;

private:
    void fallBack(const std::string& reason);
    void waitForService();
    bool waiting() const;
    // Stores memoryToken_ in the service when a change is still owed to it;
    // answers false when the service cannot be asked now.
    bool storeOwedChange();

    mutable std::mutex mutex_;
    bool memoryOnly_;
    double deadline_;
    double retryAfter_;
    // The token as last set or read, so that a call that misses its deadline
    // still has an answer.
    std::optional<std::string> memoryToken_;
    // memoryToken_ was set while the service could not be asked.
    bool owed_ = false;
    std::chrono::steady_clock::time_point retryAt_{};
};

}  // namespace platform
