#pragma once

#include "platform/foundation/Object.h"

// The application delegate: makes the global instances at start-up, in order.
class KestrovaAppDelegate : public platform::Object {
public:
    // The program entry: starts the application and answers the exit status.
    static int runApplication(int argc, char** argv);

    void applicationDidFinishLaunching();
};

extern std::shared_ptr<KestrovaAppDelegate> appDelegate;
