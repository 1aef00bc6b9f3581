#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// One service published with avahi-publish for as long as the object lives
// (stopped by its PID). Only for tests inside the Avahi test environment.
class AvahiPublisher {
public:
    // host: publish for another host name (that may not exist) instead of ours.
    AvahiPublisher(const std::string& name, const std::string& type, int port,
                   const std::vector<std::string>& txt, const std::string& host = "");
    ~AvahiPublisher();
    AvahiPublisher(const AvahiPublisher&) = delete;
    AvahiPublisher& operator=(const AvahiPublisher&) = delete;

    // Waits (bounded) until the daemon reports the service established.
    bool waitEstablished(double seconds = 10);
    void stop();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string seen_;
};
