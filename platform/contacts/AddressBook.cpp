/*
 * Loads the user's contacts from Evolution Data Server and sorts and indexes them by name in the
 * user's language. Loading runs on a detached thread that shares a Reading with the caller, who
 * waits up to a deadline and otherwise goes on with an empty book. Sorting and the letter index
 * both start from sortText, so a person is filed under the same text that orders the list. The
 * collator, the letter index and the sort preference are built on first use and kept for the life
 * of the process.
 */
#include "platform/contacts/AddressBook.h"

#include <libebook/libebook.h>
#include <libedataserver/libedataserver.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/contacts/ContactReader.h"
#include "platform/foundation/Log.h"

namespace platform {

namespace {

// Atomic because setDeadline may run on another thread than create.
std::atomic<double> deadlineSeconds{5.0};

// What the reading thread hands back; shared, because a thread that misses the
// deadline finishes on its own after the caller has gone.
struct Reading {
    // Guards finished, people and failure. The cancellable is used without it, since GCancellable
    // may be cancelled from any thread.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::vector<std::shared_ptr<PersonRecord>> people;
    std::string failure;
    GCancellable* cancellable = g_cancellable_new();
    // Runs when the last holder lets go, which after a missed deadline is the reading thread, so
    // the cancellable outlives the calls that use it.
    ~Reading() { g_object_unref(cancellable); }
};

std::string errorText(GError* error, const char* fallback) {
    // Takes over the error: the message is copied before the error is freed, so the caller must
    // not use the pointer again. A null error gives the fallback text.
    std::string text = error && error->message ? error->message : fallback;
    if (error) g_error_free(error);
    return text;
}

// Reads every enabled address book; runs on its own thread with its own main
// context, so that the store's replies never depend on the caller's loop.
void readAll(const std::shared_ptr<Reading>& reading) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // Results collect in locals and move into the shared Reading in one step at the end, so the
    // caller does not see a half-read list and the lock is not held during slow calls.
    std::vector<std::shared_ptr<PersonRecord>> people;
    std::string failure;
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(reading->cancellable, &error);
    if (!registry) {
        failure = errorText(error, "no source registry");
    } else {
        GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_ADDRESS_BOOK);
        if (!sources) failure = "no address book is enabled";
        for (GList* s = sources; s; s = s->next) {
            auto* source = static_cast<ESource*>(s->data);
            // errorText freed any error of the previous book, and GLib expects the pointer to be
            // null before a call that may set it.
            error = nullptr;
            // (guint32)-1: do not wait for the backend to report itself connected; a local book
            // never does.
            EClient* client =
                e_book_client_connect_sync(source, static_cast<guint32>(-1), reading->cancellable, &error);
            if (!client) {
                log("Address book \"{}\" not read: {}", e_source_get_display_name(source),
                    errorText(error, "no connection"));
                // One unreadable book is logged and skipped while the others are still read; it
                // does not set failure.
                continue;
            }
            GSList* contacts = nullptr;
            error = nullptr;
            if (e_book_client_get_contacts_sync(E_BOOK_CLIENT(client),
                                                "(contains \"x-evolution-any-field\" \"\")", &contacts,
                                                reading->cancellable, &error)) {
                for (GSList* c = contacts; c; c = c->next)
                    if (auto person = readContact(static_cast<EContact*>(c->data))) people.push_back(person);
                g_slist_free_full(contacts, g_object_unref);
            } else {
                log("Address book \"{}\" not read: {}", e_source_get_display_name(source),
                    errorText(error, "no answer"));
            }
            g_object_unref(client);
        }
        g_list_free_full(sources, g_object_unref);
        g_object_unref(registry);
    }
    // The pop has to happen on the thread that pushed the context, and before the reference is
    // dropped.
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    // If the caller has already given up, nobody is waiting: the result is stored and then freed
    // with the thread's reference to the Reading.
    std::lock_guard lock(reading->mutex);
    reading->people = std::move(people);
    reading->failure = std::move(failure);
    reading->finished = true;
    reading->done.notify_all();
}

// The user's language for names, from the usual variables; ICU's own rules
// when none is set (this program keeps the C locale for the print engines).
std::string collationLocale() {
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string s = v;
        s = s.substr(0, s.find_first_of(".@"));
        // "de_DE.UTF-8" is cut to "de_DE" and returned. "C.UTF-8" is cut to "C" and ends the
        // search, so LC_ALL=C gives "en_US" even when LANG names a language, in keeping with the
        // precedence of these variables.
        if (s == "C" || s == "POSIX") break;
        return s;
    }
    return "en_US";
}

ECollator* collator() {
    // Created once, under the language's guarantee for static locals, and not released. It is null
    // if the "en_US" attempt fails too, so callers test it.
    static ECollator* shared = [] {
        GError* error = nullptr;
        ECollator* c = e_collator_new(collationLocale().c_str(), &error);
        if (!c) {
            g_clear_error(&error);
            c = e_collator_new("en_US", nullptr);
        }
        return c;
    }();
    return shared;
}

std::string sortText(const PersonRecord& p, NameSortOrdering ordering) {
    auto first = p.string(PersonProperty::FirstName), last = p.string(PersonProperty::LastName);
    // For first name Ann and last name Lee, ByLastName gives "Lee Ann" and ByFirstName "Ann Lee".
    // If one part is absent the other stands alone, without a space. A person with neither falls
    // back to the composite name, then the first email address, then empty text.
    std::optional<std::string> a = ordering == NameSortOrdering::ByLastName ? last : first;
    std::optional<std::string> b = ordering == NameSortOrdering::ByLastName ? first : last;
    std::string text = a.value_or("");
    if (b) text += (text.empty() ? "" : " ") + *b;
    if (!text.empty()) return text;
    if (auto name = p.compositeName()) return *name;
    const auto& emails = p.multiString(PersonProperty::Email);
    return emails.empty() ? std::string() : emails.front().value;
}

// The collator's index: its labels and, for each, the position among the letters
// (-1 for the labels that gather names outside them).
struct NameIndex {
    std::vector<std::string> letters;
    std::vector<int> letterOfLabel;
};

const NameIndex& nameIndex() {
    static const NameIndex index = [] {
        NameIndex out;
        ECollator* c = collator();
        gint count = 0, underflow = -1, inflow = -1, overflow = -1;
        const gchar* const* labels =
            c ? e_collator_get_index_labels(c, &count, &underflow, &inflow, &overflow) : nullptr;
        // With labels "…", "A", "B", "…", where 0 is underflow and 3 overflow, letters becomes A,
        // B and letterOfLabel becomes -1, 0, 1, -1. Every label gets an entry, so a label number
        // from the collator can be used directly as an index. Without a collator both lists stay
        // empty.
        for (gint i = 0; labels && i < count; ++i) {
            if (i == underflow || i == inflow || i == overflow || !labels[i]) {
                out.letterOfLabel.push_back(-1);
                continue;
            }
            out.letterOfLabel.push_back(static_cast<int>(out.letters.size()));
            out.letters.emplace_back(labels[i]);
        }
        return out;
    }();
    return index;
}

std::string sortKey(const PersonRecord& p, NameSortOrdering ordering) {
    std::string text = sortText(p, ordering);
    // The collation functions require valid UTF-8, so other text serves as its own key.
    if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return text;
    ECollator* c = collator();
    gchar* key = c ? e_collator_generate_key(c, text.c_str(), nullptr) : nullptr;
    // GLib's collation key stands in when there is no collator or it yields no key. Either result
    // is an allocated string, released by the g_free below once copied. Keys are for comparing,
    // not for display.
    if (!key) key = g_utf8_collate_key(text.c_str(), static_cast<gssize>(text.size()));
    std::string out = key ? key : text;
    g_free(key);
    return out;
}

}  // namespace

std::shared_ptr<AddressBook> AddressBook::create() {
    auto book = std::make_shared<AddressBook>();
    auto reading = std::make_shared<Reading>();
    // The lambda copies the shared pointer, so the detached thread keeps the Reading alive even
    // after this function has returned.
    std::thread([reading] { readAll(reading); }).detach();
    std::unique_lock lock(reading->mutex);
    auto limit = std::chrono::duration<double>(deadlineSeconds.load());
    // The predicate covers a thread that finished before the wait began, as well as spurious
    // wake-ups. On a timeout the reader is asked to cancel but is not waited for, and the caller
    // gets a valid book with no people.
    if (!reading->done.wait_for(lock, limit, [&] { return reading->finished; })) {
        g_cancellable_cancel(reading->cancellable);
        log("Address book not read: no answer within {} s", deadlineSeconds.load());
        return book;
    }
    // An empty list without a failure is not reported here, as the address books may simply hold
    // no contacts.
    if (reading->people.empty() && !reading->failure.empty())
        log("Address book not read: {}", reading->failure);
    book->people_ = std::move(reading->people);
    return book;
}

std::shared_ptr<AddressBook> AddressBook::withPeople(std::vector<std::shared_ptr<PersonRecord>> people) {
    auto book = std::make_shared<AddressBook>();
    book->people_ = std::move(people);
    return book;
}

NameSortOrdering AddressBook::sortOrdering() {
    // Read once: every row of the list asks, and the list is sorted once.
    static const NameSortOrdering ordering = [] {
        // Looked up first: making settings of a schema that is not installed aborts.
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source) return NameSortOrdering::ByFirstName;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.Contacts", TRUE);
        if (!schema) return NameSortOrdering::ByFirstName;
        bool byLast = false;
        // Checked first because GSettings aborts the program when asked for a key the schema
        // lacks. In that case the order stays by first name.
        if (g_settings_schema_has_key(schema, "sort-on-surname")) {
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            byLast = g_settings_get_boolean(settings, "sort-on-surname");
            g_object_unref(settings);
        }
        g_settings_schema_unref(schema);
        return byLast ? NameSortOrdering::ByLastName : NameSortOrdering::ByFirstName;
    }();
    return ordering;
}

int AddressBook::comparePeopleByName(const PersonRecord& a, const PersonRecord& b,
                                     NameSortOrdering ordering) {
    // Builds both keys on every call, which suits a single comparison; sortByName makes one key
    // per person for a whole list. The result is negative, zero or positive.
    return sortKey(a, ordering).compare(sortKey(b, ordering));
}

void AddressBook::sortByName(std::vector<std::shared_ptr<PersonRecord>>& people, NameSortOrdering ordering) {
    // One key per person, then an ordinary sort: n log n comparisons of keys.
    std::vector<std::pair<std::string, std::shared_ptr<PersonRecord>>> keyed;
    keyed.reserve(people.size());
    // A null entry gets an empty key and so sorts ahead of people with a name. The stable sort
    // keeps people with equal keys in their incoming order.
    for (auto& p : people) keyed.emplace_back(p ? sortKey(*p, ordering) : std::string(), p);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (size_t i = 0; i < people.size(); ++i) people[i] = std::move(keyed[i].second);
}

const std::vector<std::string>& AddressBook::indexLetters() {
    return nameIndex().letters;
}

int AddressBook::indexLetter(const PersonRecord& person, NameSortOrdering ordering) {
    const NameIndex& index = nameIndex();
    std::string text = sortText(person, ordering);
    ECollator* c = collator();
    // The index works on the readable text, not on the sort key. No collator, invalid UTF-8 or a
    // label outside the table gives -1, the same answer as for a name that belongs to no letter.
    if (!c || !g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) return -1;
    gint label = e_collator_get_index(c, text.c_str());
    if (label < 0 || label >= static_cast<gint>(index.letterOfLabel.size())) return -1;
    // The result is a position in indexLetters(): with the labels "…", "A", "B", "…", a name filed
    // under label 2 gives 1, the position of B.
    return index.letterOfLabel[label];
}

void AddressBook::setDeadline(double seconds) {
    // Applies to later calls of create; a wait already under way keeps the limit it started with.
    deadlineSeconds = seconds;
}

}  // namespace platform
