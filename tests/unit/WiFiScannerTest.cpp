// The scanner's own rules: the model name looked up in the driver bridges, a
// peer printer's description, and the subscriber list.
#include <gtest/gtest.h>

#include <functional>

#include "WiFiReachability.h"
#include "WiFiScanner.h"

namespace {

TEST(WiFiScanner, ModelName) {
    struct Case {
        std::optional<std::string> product;
        std::string title, model;
    } cases[] = {
        {"(HP LaserJet 4000)", "Office", "HP LaserJet 4000"},
        {std::nullopt, "Hewlett-Packard LaserJet 1020", "HP LaserJet 1020"},
        {"", "Hewlett-Packard HP Officejet", "HP Officejet"},
        {"(Hewlett-Packard  Color LaserJet )", "x", "HP Color LaserJet"},
        {"Hewlett-PackardHP", "x", "HP HP"},
        {"hewlett-packard DeskJet", "x", "hewlett-packard DeskJet"},
        {"(", "x", ""},
        {"()", "x", ""},
        {"((Epson))", "x", "(Epson)"},
        {std::nullopt, "", ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(WiFiScanner::modelName(c.product, c.title), c.model) << c.product.value_or("(none)");
}

TEST(WiFiScanner, PeerDescription) {
    struct Case {
        std::optional<std::string> client;
        std::string description;
    } cases[] = {
        {"winX2107", "Via Kestrova 2.1.07 on Windows"},
        {"mac_3456", "Via Kestrova 3.4.56 on MacOS"},
        {"lin-1234", "Via Kestrova 1.2.34 on lin"},
        {"win2107", "Via Kestrova client"},
        {"winXY2107", "Via Kestrova client"},
        {"", "Via Kestrova client"},
        {std::nullopt, "Via Kestrova client"},
        // Characters, not bytes: eight characters in ten bytes, and seven characters in eight bytes.
        {"w\u00e9nX2\u00e907", "Via Kestrova 2.\u00e9.07 on w\u00e9n"},
        {"win\u00e9107", "Via Kestrova client"},
    };
    for (auto& c : cases)
        EXPECT_EQ(WiFiScanner::peerDescription(c.client), c.description) << c.client.value_or("(none)");
}

struct Counter : WiFiScannerDelegate {
    int updates = 0;
    void wifiScanner_UpdatedProfile() override { ++updates; }
};

TEST(WiFiScanner, SubscribersAreToldOnceAndNotKeptAlive) {
    auto scanner = WiFiScanner::create();
    auto a = std::make_shared<Counter>();
    auto b = std::make_shared<Counter>();
    scanner->subscribe(a);
    scanner->subscribe(a);
    scanner->subscribe(b);
    scanner->notifyDelegates();
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 1);
    scanner->unsubscribe(a.get());
    std::weak_ptr<Counter> gone = b;
    b.reset();
    EXPECT_TRUE(gone.expired());
    scanner->notifyDelegates();
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(scanner->nsPrinter()->type(), "_printer._tcp.");
    EXPECT_EQ(scanner->nsPdlDatastream()->type(), "_pdl-datastream._tcp.");
    EXPECT_EQ(scanner->nsKestrova()->type(), "_kestrova._tcp.");
}

}  // namespace

namespace {

struct ReachabilityCounter : WiFiReachabilityDelegate {
    int updates = 0;
    std::function<void()> whenTold;
    void wifiReachability_Changed() override {
        ++updates;
        if (whenTold) whenTold();
    }
};

struct ScannerCounter : WiFiScannerDelegate {
    int updates = 0;
    std::function<void()> whenTold;
    void wifiScanner_UpdatedProfile() override {
        ++updates;
        if (whenTold) whenTold();
    }
};

// The same cases for both subscriber lists, through the operations screens call.
template <class List, class Counter>
void checkSubscriberList(List& list) {
    // A subscriber that went without leaving, and another one at its address
    // (as the allocator hands out freed memory again): the newcomer is a
    // subscriber of its own and is told.
    auto reused = std::make_shared<Counter>();
    {
        auto formerOwner = std::make_shared<int>(0);
        list.subscribe(std::shared_ptr<Counter>(formerOwner, reused.get()));
    }
    list.subscribe(reused);
    list.notifyDelegates();
    EXPECT_EQ(reused->updates, 1);

    // One that leaves while it is told, and takes another with it: the rest
    // are told once each, the ones that left are not told again.
    auto a = std::make_shared<Counter>(), b = std::make_shared<Counter>(), c = std::make_shared<Counter>();
    list.subscribe(a);
    list.subscribe(b);
    list.subscribe(c);
    a->whenTold = [&] {
        list.unsubscribe(a.get());
        list.unsubscribe(b.get());
    };
    list.notifyDelegates();
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(c->updates, 1);
    list.notifyDelegates();
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(c->updates, 2);

    // Subscribers that go without leaving do not pile up.
    for (int i = 0; i < 1000; ++i) list.subscribe(std::make_shared<Counter>());
    list.notifyDelegates();
    EXPECT_LE(list.delegates().entries(), 3u);
    EXPECT_EQ(list.delegates().size(), 2u);  // reused and c
    list.unsubscribe(reused.get());
    list.unsubscribe(c.get());
    EXPECT_EQ(list.delegates().entries(), 0u);
}

TEST(SubscriberLists, ScannerTellsItsSubscribersByOwnerOverACopy) {
    auto scanner = WiFiScanner::create();
    checkSubscriberList<WiFiScanner, ScannerCounter>(*scanner);
}

TEST(SubscriberLists, WatcherTellsItsSubscribersByOwnerOverACopy) {
    WiFiReachability watcher;
    checkSubscriberList<WiFiReachability, ReachabilityCounter>(watcher);
}

}  // namespace
