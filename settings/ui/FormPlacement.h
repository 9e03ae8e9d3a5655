// A window's position and state kept in the registry store, one subkey per form class, under
// the placement value names the settings file uses ("Flags", "ShowCmd", "PixelsPerInch",
// "MinMaxPos", "NormPos", "Visible"), and the stored properties a form keeps beside them.
#pragma once

#include "settings/RegistryStore.h"

#include <optional>
#include <string_view>

class QWidget;

namespace kurofel {

// Adds the window's normal rectangle and its state to `changes`, for a form that writes its
// other values in the same replace of the store.
void AddFormPlacement(const QWidget& form, RegistryChanges& changes, std::string_view subkey);

// Writes the placement alone; raises EInOutError when the store cannot be written.
void SaveFormPlacement(const QWidget& form, RegistryStore& registry, std::string_view subkey);

// Applies a stored placement before the window is shown: the normal rectangle (only its size
// when no screen holds it any more) and the maximised state. A missing or malformed value
// leaves the window as it is.
void RestoreFormPlacement(QWidget& form, const RegistryStore& registry, std::string_view subkey);

// Stored properties, named control + "_" + property ("mViewDelete_Checked"), in the value
// forms of the settings file: "True" or "False", a decimal integer. A reading gives nullopt
// when the value is missing or does not fit its kind.
void WriteStoredBoolean(RegistryChanges& changes, std::string_view subkey, std::string_view name,
                        bool value);
void WriteStoredInteger(RegistryChanges& changes, std::string_view subkey, std::string_view name,
                        int value);
std::optional<bool> ReadStoredBoolean(const RegistryStore& registry, std::string_view subkey,
                                      std::string_view name);
std::optional<int> ReadStoredInteger(const RegistryStore& registry, std::string_view subkey,
                                     std::string_view name);

} // namespace kurofel
