/*
 * Keeps a widget's placement in a registry subkey, with each value collected into one
 * RegistryChanges. AddFormPlacement writes the normal rectangle as "left,top,right,bottom", with
 * the right and bottom edges exclusive. RestoreFormPlacement parses that text back through RectOf,
 * which turns the edges into Qt's inclusive QRect. The stored booleans and integers are kept as
 * text, and reading them ignores surrounding blanks and the case of "True"/"False".
 */
#include "settings/ui/FormPlacement.h"

#include "common/AsciiCase.h"
#include "common/TrimBlanks.h"
#include "settings/IntegerText.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>
#include <string>

namespace kurofel {
namespace {

// The show states of the stored placement.
constexpr int kShowNormal = 1;
// Written on save, but a restore only acts on kShowMaximized, so a minimised window comes back
// normal.
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

// Joins the four numbers with commas, e.g. {10, 20, 810, 620} gives "10,20,810,620".
std::string RectValue(const std::array<int, 4>& rect) {
    return QStringLiteral("%1,%2,%3,%4")
        .arg(rect[0])
        .arg(rect[1])
        .arg(rect[2])
        .arg(rect[3])
        .toStdString();
}

// "left,top,right,bottom" as a rectangle; nullopt unless it is four numbers with a size.
std::optional<QRect> RectOf(const std::string& value) {
    const QStringList parts = QString::fromStdString(value).split(',');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    std::array<int, 4> numbers{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    // QRect's bottom-right point is inclusive while the stored edges are not, hence the -1:
    // "10,20,810,620" gives a rectangle at (10,20) that is 800 wide and 600 high.
    const QRect rect(QPoint(numbers[0], numbers[1]), QPoint(numbers[2] - 1, numbers[3] - 1));
    // A zero or negative extent is rejected; for example, "5,5,5,9" has width 0.
    if (rect.width() <= 0 || rect.height() <= 0) {
        return std::nullopt;
    }
    return rect;
}

} // namespace

void AddFormPlacement(const QWidget& form, RegistryChanges& changes, std::string_view subkey) {
    // When normalGeometry is not valid, the current geometry is stored in its place.
    const QRect normal = form.normalGeometry().isValid() ? form.normalGeometry() : form.geometry();
    int showCmd = kShowNormal;
    if (form.isMinimized()) {
        showCmd = kShowMinimized;
    } else if (form.isMaximized()) {
        showCmd = kShowMaximized;
    }
    // Flags and MinMaxPos are written as fixed values; RestoreFormPlacement reads neither of them.
    changes.WriteInteger(subkey, "Flags", 0);
    changes.WriteInteger(subkey, "ShowCmd", showCmd);
    // Recorded only; a restore does not scale the rectangle by it.
    changes.WriteInteger(subkey, "PixelsPerInch", form.logicalDpiY());
    changes.WriteString(subkey, "MinMaxPos", RectValue({-1, -1, -1, -1}));
    // Right and bottom are left plus width and top plus height, the exclusive edges that RectOf
    // takes 1 from.
    changes.WriteString(subkey, "NormPos",
                        RectValue({normal.left(), normal.top(), normal.left() + normal.width(),
                                   normal.top() + normal.height()}));
    changes.WriteString(subkey, "Visible", form.isVisible() ? "True" : "False");
}

void SaveFormPlacement(const QWidget& form, RegistryStore& registry, std::string_view subkey) {
    RegistryChanges changes;
    // Same values as AddFormPlacement, handed to the store in a single Apply.
    AddFormPlacement(form, changes, subkey);
    registry.Apply(changes);
}

void RestoreFormPlacement(QWidget& form, const RegistryStore& registry, std::string_view subkey) {
    // A missing or unparsable NormPos leaves the geometry untouched.
    if (const auto value = registry.ReadString(subkey, "NormPos")) {
        if (const auto rect = RectOf(*value)) {
            // A screen that has gone since would put the window out of reach.
            if (QGuiApplication::screenAt(rect->center()) != nullptr) {
                form.setGeometry(*rect);
            } else {
                // Keeps the stored size but not the position, so the window does not open on a
                // screen that no longer exists.
                form.resize(rect->size());
            }
        }
    }
    // A window that was minimised comes back in its normal state.
    if (registry.ReadInteger(subkey, "ShowCmd") == kShowMaximized) {
        // OR-ed into the current state so that other state flags survive.
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
    }
}

void WriteStoredBoolean(RegistryChanges& changes, std::string_view subkey, std::string_view name,
                        bool value) {
    // Booleans are stored as the strings "True"/"False", not as integers.
    changes.WriteString(subkey, name, value ? "True" : "False");
}

void WriteStoredInteger(RegistryChanges& changes, std::string_view subkey, std::string_view name,
                        int value) {
    // Stored as decimal text, e.g. -5 becomes "-5", unlike ShowCmd, which goes through
    // WriteInteger.
    changes.WriteString(subkey, name, std::to_string(value));
}

std::optional<bool> ReadStoredBoolean(const RegistryStore& registry, std::string_view subkey,
                                      std::string_view name) {
    const std::optional<std::string> value = registry.ReadString(subkey, name);
    if (!value) {
        return std::nullopt;
    }
    // The test is blank-trimmed and case-blind, so " true " reads as true and "yes" reads as
    // nullopt.
    const std::string_view text = TrimBlanks(*value);
    if (EqualsNoCase(text, "True")) {
        return true;
    }
    if (EqualsNoCase(text, "False")) {
        return false;
    }
    return std::nullopt;
}

std::optional<int> ReadStoredInteger(const RegistryStore& registry, std::string_view subkey,
                                     std::string_view name) {
    const std::optional<std::string> value = registry.ReadString(subkey, name);
    if (!value) {
        return std::nullopt;
    }
    // The value is trimmed first, so " 42 " reads as 42; anything TryStrToInt rejects reads as
    // missing.
    return TryStrToInt(TrimBlanks(*value));
}

} // namespace kurofel
