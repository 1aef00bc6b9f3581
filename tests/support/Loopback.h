#pragma once

#include <cstdint>
#include <vector>

// The socket address (in the printer record's form) of a loopback port that
// nobody listens on: a free port is taken and released at once.
std::vector<std::uint8_t> unusedLoopbackAddress();
// The port of such an address, for a server the test starts.
int unusedLoopbackPort();

// A TCP connection to a loopback port; -1 when nobody answers.
int connectLoopback(int port);
