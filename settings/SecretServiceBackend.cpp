/*
 * Keeps the POP3 password in the desktop Secret Service through libsecret. Every lookup, store and
 * clear uses one schema whose single "setting" attribute is fixed to kSetting, so all three
 * address the same item. Whether the service is used is decided once per backend object:
 * SecretServiceRuns checks the session bus address, connects, and asks the bus daemon whether the
 * secrets name has an owner, and the answer is cached. The program holds the password as CP932 and
 * the store holds it as UTF-8, so each direction converts. libsecret errors are cleared and
 * reported as nullopt or false.
 */
#include "settings/SecretServiceBackend.h"

#include "platform/cp932.h"

#include <cstdlib>
#include <gio/gio.h>
#include <libsecret/secret.h>

namespace kurofel {
namespace {

// How long the owner check on the bus may take.
constexpr int kBusCallTimeoutMs = 1000;

const SecretSchema* PasswordSchema() {
    // Static, so the schema is built once and the pointer stays valid for every call; the entry
    // with a nullptr name ends the attribute list.
    static const SecretSchema schema = {
        "org.dorncrest.Kurofel.Password",
        SECRET_SCHEMA_NONE,
        {{"setting", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

constexpr const char* kSetting = "POP3Password";

bool SecretServiceRuns() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        // Without an address GLib would try to autolaunch a bus.
        return false;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    // The shared connection would end the process when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // NO_AUTO_START keeps the question from activating a secrets service, and the timeout caps the
    // wait at kBusCallTimeoutMs. The "(b)" reply type is checked by GDBus, which makes the
    // g_variant_get below match.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kBusCallTimeoutMs, nullptr, &error);
    // Drops only this function's reference to the shared connection; the reply, if any, is already
    // in hand.
    g_object_unref(bus);
    if (reply == nullptr) {
        g_clear_error(&error);
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

class SecretServiceBackend : public SecretBackend {
public:
    // Only the first call touches the bus. A service that starts or stops later is not seen by
    // this object.
    bool Available() override {
        if (!checked_) {
            available_ = SecretServiceRuns();
            checked_ = true;
        }
        return available_;
    }

    std::optional<std::string> Lookup() override {
        GError* error = nullptr;
        // The variadic attribute list pairs "setting" with kSetting and ends with nullptr; a
        // missing item and a failure both come back as nullptr.
        gchar* secret = secret_password_lookup_sync(PasswordSchema(), nullptr, &error, "setting",
                                                    kSetting, nullptr);
        if (secret == nullptr) {
            g_clear_error(&error);
            return std::nullopt;
        }
        std::string password = cp932::FromUtf8(secret);
        secret_password_free(secret);
        return password;
    }

    bool Store(std::string_view password) override {
        const std::string text = cp932::ToUtf8(password);
        GError* error = nullptr;
        const gboolean stored = secret_password_store_sync(
            PasswordSchema(), SECRET_COLLECTION_DEFAULT, "Kurofel POP3 password", text.c_str(),
            nullptr, &error, "setting", kSetting, nullptr);
        g_clear_error(&error);
        return stored != FALSE;
    }

    bool Clear() override {
        GError* error = nullptr;
        secret_password_clear_sync(PasswordSchema(), nullptr, &error, "setting", kSetting, nullptr);
        // Success is judged by the error alone, so clearing when no password is stored still
        // counts as done.
        const bool ok = error == nullptr;
        g_clear_error(&error);
        return ok;
    }

private:
    bool checked_ = false;
    bool available_ = false;
};

} // namespace

std::unique_ptr<SecretBackend> MakeSecretServiceBackend() {
    return std::make_unique<SecretServiceBackend>();
}

} // namespace kurofel
