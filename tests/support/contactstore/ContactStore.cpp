/*
 * Adds vCards to the desktop's built-in address book, going from source registry to source to
 * connected client, each asserted before the next call uses it.
 */
#include "ContactStore.h"

#include <gtest/gtest.h>
#include <libebook/libebook.h>

void addToContactStore(const std::vector<std::string>& cards) {
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    ASSERT_TRUE(registry) << (error ? error->message : "");
    ESource* source = e_source_registry_ref_builtin_address_book(registry);
    ASSERT_TRUE(source);
    EClient* client = e_book_client_connect_sync(source, static_cast<guint32>(-1), nullptr, &error);
    ASSERT_TRUE(client) << (error ? error->message : "");
    GSList* contacts = nullptr;
    // Each contact made here belongs to the list and is released with it after the batch call.
    for (const auto& c : cards) contacts = g_slist_append(contacts, e_contact_new_from_vcard(c.c_str()));
    bool added = e_book_client_add_contacts_sync(E_BOOK_CLIENT(client), contacts, E_BOOK_OPERATION_FLAG_NONE,
                                                 nullptr, nullptr, &error);
    g_slist_free_full(contacts, g_object_unref);
    g_object_unref(client);
    g_object_unref(source);
    g_object_unref(registry);
    // Asserted last because a fatal assertion returns at once, before any release placed after it.
    ASSERT_TRUE(added) << (error ? error->message : "");
}
