#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>

#include "Profile.h"
#include "TempHome.h"
#include "Utils.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"

using platform::Keychain;
using Clock = std::chrono::steady_clock;

namespace {
double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}
}  // namespace

// Run inside a private session bus with gnome-keyring unlocked on it.
TEST(SecretService, TokenIsStoredInTheServiceAndNotInMemory) {
    platform::LogCapture log;
    {
        Keychain writer;
        auto t0 = Clock::now();
        writer.setToken(std::string("token-1"));
        std::printf("store: %.1f ms\n", secondsSince(t0) * 1000);
        EXPECT_FALSE(writer.inMemory());
    }
    // A second store sees it: it lives in the service.
    Keychain reader;
    auto t0 = Clock::now();
    EXPECT_EQ(reader.token(), "token-1");
    std::printf("lookup: %.1f ms\n", secondsSince(t0) * 1000);
    reader.setToken(std::string("token-2"));  // replaces, one item
    EXPECT_EQ(Keychain().token(), "token-2");
    reader.setToken(std::nullopt);
    EXPECT_EQ(Keychain().token(), std::nullopt);
    EXPECT_FALSE(reader.inMemory());
    EXPECT_TRUE(log.lines().empty());
}

TEST(SecretService, ProfileMovesAnOldTokenIntoTheService) {
    TempHome home;
    Keychain::setShared(nullptr);  // the application's own store
    Utils::writeSettingForKey("token", platform::PlistValue("from-old-install"));
    profile = std::make_shared<Profile>();
    EXPECT_EQ(Utils::settingForKey("token", std::nullopt), std::nullopt);
    EXPECT_EQ(Keychain().token(), "from-old-install");
    profile->logout();
    EXPECT_EQ(Keychain().token(), std::nullopt);
    EXPECT_FALSE(profile->hasToken());
    profile.reset();
}

// A Secret Service that is slow once (paused past the deadline, then going
// on): the store keeps the token set meanwhile, hands it to the service when
// it answers again, and uses the service from then on.
TEST(SecretService, SlowOnceDoesNotSwitchTheStoreToMemory) {
    const char* pidText = std::getenv("KESTROVA_SECRET_SERVICE_PID");
    ASSERT_TRUE(pidText) << "run through secret-service.sh";
    pid_t service = static_cast<pid_t>(std::atoi(pidText));
    platform::LogCapture log;
    Keychain keychain(Keychain::Backend::SecretService, 0.5, 0.0);
    ASSERT_TRUE(keychain.setToken(std::string("before")));
    ASSERT_EQ(kill(service, SIGSTOP), 0);
    bool stored = keychain.setToken(std::string("during"));
    ASSERT_EQ(kill(service, SIGCONT), 0);
    EXPECT_FALSE(stored);
    EXPECT_EQ(keychain.token(), "during");
    EXPECT_FALSE(keychain.inMemory());
    EXPECT_TRUE(keychain.setToken(std::string("after")));
    EXPECT_EQ(Keychain().token(), "after");  // in the service, not in this store's memory
    keychain.setToken(std::nullopt);
    EXPECT_EQ(Keychain().token(), std::nullopt);
    EXPECT_TRUE(log.contains("did not answer within"));
}

// Run with a session bus address that leads nowhere.
TEST(NoService, FallsBackToMemoryAtOnceWithOneLogLine) {
    platform::LogCapture log;
    Keychain keychain;
    auto t0 = Clock::now();
    keychain.setToken(std::string("kept-for-the-run"));
    double took = secondsSince(t0);
    std::printf("fallback without a bus: %.1f ms\n", took * 1000);
    EXPECT_LT(took, 1.0);
    EXPECT_TRUE(keychain.inMemory());
    EXPECT_EQ(keychain.token(), "kept-for-the-run");
    keychain.setToken(std::nullopt);
    EXPECT_EQ(keychain.token(), std::nullopt);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("kept in memory for this run"), std::string::npos) << lines[0];
    for (const auto& l : lines) EXPECT_EQ(l.find("kept-for-the-run"), std::string::npos);  // never the secret
}

// Run with a bus where the service's name is owned by a process that never answers.
TEST(SilentService, GivesUpAtTheDeadlineAndKeepsTheTokenInMemoryMeanwhile) {
    platform::LogCapture log;
    Keychain keychain(Keychain::Backend::SecretService, 1.0, 60.0);
    auto t0 = Clock::now();
    EXPECT_EQ(keychain.token(), std::nullopt);
    std::printf("no answer from a silent service: %.2f s\n", secondsSince(t0));
    // Until it is asked again, the token set meanwhile is answered from memory.
    EXPECT_FALSE(keychain.setToken(std::string("t")));
    EXPECT_EQ(keychain.token(), "t");
    // A missed deadline is not the absence of a service: the store has not
    // given the service up for the rest of the run.
    EXPECT_FALSE(keychain.inMemory());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("did not answer within"), std::string::npos) << lines[0];
}
