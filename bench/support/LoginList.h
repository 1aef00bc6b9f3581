#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "FavoritesController.h"
#include "KestrovaAppDelegate.h"
#include "ServiceDouble.h"
#include "TempHome.h"

// The printers list after a login, as a person meets it: a headless window
// with the printers list shown, and the print service's double answering the
// login with `printers` favourites (every field, six papers each).
class LoginList {
public:
    explicit LoginList(int printers);
    // The same against a print service already running at `endpoint`.
    explicit LoginList(const std::string& endpoint);
    ~LoginList();
    LoginList(const LoginList&) = delete;
    LoginList& operator=(const LoginList&) = delete;

    // Logs in afresh (no person, no printers before), waits for the answer
    // and lays the list out; answers what went wrong, empty when nothing did.
    std::string loginAndList();
    std::size_t listed() const;
    const std::string& answer() const { return answer_; }

private:
    void show(const std::string& endpoint);

    TempHome home_;
    std::shared_ptr<KestrovaAppDelegate> app_;
    ServiceDouble service_;
    std::shared_ptr<FavoritesController> list_;
    std::string answer_;
};

// Reads an answer's bytes with expat alone, doing nothing with what it finds
// but counting elements: what reading that answer costs at the least.
std::size_t countElementsWithExpat(const std::string& xml);
