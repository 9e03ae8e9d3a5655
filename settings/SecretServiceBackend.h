// The POP3 password in the desktop's Secret Service (libsecret). The service is used only
// when one already runs on the session bus: the check takes a second at most, so a machine
// without a session bus (tests, an automatic run from the schedule) never waits on it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kurofel {

// Where PasswordStore keeps the password when a secret store is reachable; tests put a fake
// in its place.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    // Whether the store answers now; may be asked often, so it is quick.
    virtual bool Available() = 0;
    // The stored password (CP932); nullopt when none is stored or the store fails.
    virtual std::optional<std::string> Lookup() = 0;
    // False when the store refused or failed.
    virtual bool Store(std::string_view password) = 0;
    virtual bool Clear() = 0;
};

// The libsecret backend. It counts as available only when DBUS_SESSION_BUS_ADDRESS is set,
// the bus answers and the name "org.freedesktop.secrets" has an owner; the answer of the
// first check is kept for the life of the object.
std::unique_ptr<SecretBackend> MakeSecretServiceBackend();

} // namespace kurofel
