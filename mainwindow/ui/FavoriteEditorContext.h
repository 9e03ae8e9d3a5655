// What both favourites editors work on and hand back to the main window.
#pragma once

#include <exception>
#include <functional>

namespace kurofel {

class SetupConfig;
class TVaskMemTable;
class RegistryStore;

struct FavoriteEditorContext {
    TVaskMemTable& favorites;
    SetupConfig& setup;
    RegistryStore& registry;
    // The application's error handler.
    std::function<void(const std::exception&)> onError;
    // The other view was asked for ("一覧表示" / "簡易表示").
    std::function<void()> switchView;
};

} // namespace kurofel
