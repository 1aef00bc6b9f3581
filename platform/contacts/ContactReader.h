#pragma once

// Internal to the contacts area: reading the contact store's records.
#include <memory>
#include <optional>
#include <string>

#include "platform/contacts/PersonRecord.h"

struct _EContact;

namespace platform {

// A person from one contact of the store.
std::shared_ptr<PersonRecord> readContact(_EContact* contact);
// A card's date value; nothing for a date with an impossible month or day.
std::optional<CalendarDate> parseCardDate(const std::string& text);

}  // namespace platform
