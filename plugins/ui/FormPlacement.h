// A window's position and state kept in the registry store, one subkey per form class, under
// the placement value names the settings file uses ("Flags", "ShowCmd", "PixelsPerInch",
// "MinMaxPos", "NormPos", "Visible").
#pragma once

#include "settings/RegistryStore.h"

#include <string_view>

class QWidget;

namespace kurofel {

// Writes the window's normal rectangle and its state; raises EInOutError when the store
// cannot be written.
void SaveFormPlacement(const QWidget& form, RegistryStore& registry, std::string_view subkey);

// Applies a stored placement before the window is shown: the normal rectangle (only its size
// when no screen holds it any more) and the maximised state. A missing or malformed value
// leaves the window as it is.
void RestoreFormPlacement(QWidget& form, const RegistryStore& registry, std::string_view subkey);

} // namespace kurofel
