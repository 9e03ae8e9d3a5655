// What the list fills ask of the wait window that the loading commands show: whether it is
// there at all, and whether its Cancel button was pressed.
#pragma once

namespace kurofel {

class WaitWindow {
public:
    virtual ~WaitWindow() = default;
    virtual bool Exists() const = 0;
    virtual bool Cancelled() const = 0;
};

} // namespace kurofel
