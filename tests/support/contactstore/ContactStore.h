#pragma once

#include <string>
#include <vector>

// Fills the desktop contact store's built-in address book with these vCards, in one
// batch, through the store's own client library (the bus must be the test's private one).
// Fails the calling test with the store's message when it cannot.
void addToContactStore(const std::vector<std::string>& cards);
