// A plug-in's own settings page: a second page of the plug-in window beside the progress
// page, read at the window's first activation and stored when the window closes.
#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace kurofel {

struct PlugInSettingsPage {
    // The page's tab caption.
    QString Caption;
    // Makes the page's widget; the window owns it.
    std::function<QWidget*(QWidget* parent)> Create;
    // Read the plug-in's stored settings from the main program's folder, before the run
    // starts, and store them when the window closes; an exception goes to the
    // application's handler.
    std::function<void(const std::filesystem::path& baseDir)> Load;
    std::function<void(const std::filesystem::path& baseDir)> Save;
    // The file in the main program's folder that keeps which page was active.
    std::string StorageFileName;

    explicit operator bool() const { return static_cast<bool>(Create); }
};

} // namespace kurofel
