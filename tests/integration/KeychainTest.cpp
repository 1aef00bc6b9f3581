#include <gtest/gtest.h>

#include <chrono>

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
TEST(SilentService, GivesUpAtTheDeadlineInsteadOfBlocking) {
    platform::LogCapture log;
    Keychain keychain(Keychain::Backend::SecretService, 1.5);
    auto t0 = Clock::now();
    auto token = keychain.token();
    double took = secondsSince(t0);
    std::printf("fallback with a silent service: %.2f s\n", took);
    EXPECT_EQ(token, std::nullopt);
    EXPECT_GE(took, 1.4);
    EXPECT_LT(took, 5.0);
    EXPECT_TRUE(keychain.inMemory());
    // From then on it answers from memory without waiting.
    t0 = Clock::now();
    keychain.setToken(std::string("t"));
    EXPECT_EQ(keychain.token(), "t");
    EXPECT_LT(secondsSince(t0), 0.1);
    EXPECT_EQ(log.lines().size(), 1u);
}
