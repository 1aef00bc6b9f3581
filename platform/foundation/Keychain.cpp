/*
 * Keeps one login token in the Secret Service beside a copy in memory that answers when the
 * service cannot. token() and setToken() hold mutex_ for their whole run, deliver any owed change
 * first, and hand each libsecret call to runWithDeadline, which runs it on a helper thread and
 * reports through a shared Call. A failed call sets memoryOnly_, which nothing here clears again;
 * a late one only moves retryAt_ forward. Locks are taken in the order mutex_, then the Call's
 * mutex, and the helper thread takes just the second, so the two sides cannot deadlock.
 */
#include "platform/foundation/Keychain.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/foundation/Log.h"

namespace platform {

namespace {

const SecretSchema* tokenSchema() {
    // Static, so the pointer stays valid for a detached thread that is still using it after its
    // caller has returned. The entry with a null name ends the attribute list.
    static const SecretSchema schema = {
        "org.kestrova.Corvial.LoginToken",
        SECRET_SCHEMA_NONE,
        {{"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}
constexpr const char* kItem = "login-token";

// The outcome of one Secret Service call run on a helper thread.
struct Call {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ok = false;
    // Set by the waiting side and left alone by the helper thread, so a call that later ends with
    // a cancellation error still counts as late and not as refused.
    bool timedOut = false;
    std::optional<std::string> value;
    std::string error;
    GCancellable* cancellable = g_cancellable_new();
    ~Call() { g_object_unref(cancellable); }
};

enum class Op { Lookup, Store, Clear };

// Runs the synchronous libsecret call on a detached thread and waits for it
// with a deadline; a late call is cancelled and its thread finishes on its own.
std::shared_ptr<Call> runWithDeadline(Op op, const std::optional<std::string>& secret, double deadline) {
    auto call = std::make_shared<Call>();
    // Everything is captured by value because the thread can outlive this function; its shared
    // pointer keeps the mutex and the cancellable alive until both sides are done.
    std::thread([call, op, secret] {
        GError* error = nullptr;
        bool ok = false;
        std::optional<std::string> value;
        switch (op) {
            case Op::Lookup: {
                gchar* pw = secret_password_lookup_sync(tokenSchema(), call->cancellable, &error, "item",
                                                        kItem, nullptr);
                // A missing item gives null without an error, which is a successful read of "no
                // token".
                ok = error == nullptr;
                if (pw) {
                    value = std::string(pw);
                    secret_password_free(pw);
                }
                break;
            }
            case Op::Store:
                // The secret is present here: storeOwedChange picks Store only when memoryToken_
                // has a value.
                ok = secret_password_store_sync(tokenSchema(), SECRET_COLLECTION_DEFAULT,
                                                "Kestrova Corvial login token", secret->c_str(),
                                                call->cancellable, &error, "item", kItem, nullptr);
                break;
            case Op::Clear:
                secret_password_clear_sync(tokenSchema(), call->cancellable, &error, "item", kItem, nullptr);
                // The returned flag is false when there was nothing to remove, so success is
                // judged by the error alone.
                ok = error == nullptr;
                break;
        }
        std::lock_guard lock(call->mutex);
        call->ok = ok && error == nullptr;
        call->value = std::move(value);
        if (error) {
            call->error = error->message ? error->message : "unknown error";
            g_error_free(error);
        } else if (!ok) {
            call->error = "the Secret Service refused the item";
        }
        call->finished = true;
        call->done.notify_all();
    }).detach();

    std::unique_lock lock(call->mutex);
    // The predicate covers a thread that finishes before the wait begins as well as spurious
    // wakeups.
    if (!call->done.wait_for(lock, std::chrono::duration<double>(deadline), [&] { return call->finished; })) {
        g_cancellable_cancel(call->cancellable);
        call->ok = false;
        call->timedOut = true;
        call->error = "no answer within the deadline";
    }
    return call;
}

std::mutex sharedMutex;
std::shared_ptr<Keychain> sharedKeychain;

}  // namespace

Keychain::Keychain(Backend backend, double deadlineSeconds, double retryAfterSeconds)
    : memoryOnly_(backend == Backend::MemoryOnly),
      deadline_(deadlineSeconds),
      retryAfter_(retryAfterSeconds) {}

Keychain::~Keychain() = default;

std::shared_ptr<Keychain> Keychain::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedKeychain) sharedKeychain = std::make_shared<Keychain>();
    return sharedKeychain;
}

// After a null is set, the next shared() makes a default store; holders of the previous one keep
// it.
void Keychain::setShared(std::shared_ptr<Keychain> keychain) {
    std::lock_guard lock(sharedMutex);
    sharedKeychain = std::move(keychain);
}

bool Keychain::inMemory() const {
    std::lock_guard lock(mutex_);
    return memoryOnly_;
}

void Keychain::fallBack(const std::string& reason) {
    // Called with mutex_ held.
    memoryOnly_ = true;
    log("Keychain: no Secret Service answered ({}); the login token is kept in memory for this run only",
        reason);
}

void Keychain::waitForService() {
    // Called with mutex_ held. A slow answer once is no reason to give the
    // service up: ask it again later.
    retryAt_ =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(retryAfter_));
    log("Keychain: the Secret Service did not answer within {} s; the login token is kept in memory until it "
        "answers",
        deadline_);
}

bool Keychain::waiting() const {
    // retryAt_ starts at the clock's epoch, so the first call is not held back.
    return std::chrono::steady_clock::now() < retryAt_;
}

bool Keychain::storeOwedChange() {
    // Called with mutex_ held, with the service to be asked.
    if (!owed_) return true;
    auto call = runWithDeadline(memoryToken_ ? Op::Store : Op::Clear, memoryToken_, deadline_);
    std::lock_guard callLock(call->mutex);
    if (call->ok) {
        owed_ = false;
        return true;
    }
    if (call->timedOut)
        waitForService();
    else
        fallBack(call->error);
    return false;
}

std::optional<std::string> Keychain::token() {
    std::lock_guard lock(mutex_);
    // The owed change must go first, or the lookup would bring back the old token and overwrite
    // the newer one in memoryToken_. With the default 3 s deadline, a store and then a lookup can
    // take about 6 s together.
    if (memoryOnly_ || waiting() || !storeOwedChange()) return memoryToken_;
    auto call = runWithDeadline(Op::Lookup, std::nullopt, deadline_);
    std::lock_guard callLock(call->mutex);
    if (!call->ok) {
        if (call->timedOut)
            waitForService();
        else
            fallBack(call->error);
        return memoryToken_;
    }
    memoryToken_ = call->value;
    return call->value;
}

bool Keychain::setToken(const std::optional<std::string>& token) {
    std::lock_guard lock(mutex_);
    // Recorded before the service is asked, so token() answers with the new value even when this
    // returns false.
    memoryToken_ = token;
    owed_ = true;
    if (memoryOnly_ || waiting()) return false;
    return storeOwedChange();
}

}  // namespace platform
