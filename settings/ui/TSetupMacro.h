// The editor of the notification templates: the macro names, which are put into a template
// by dragging them onto it or by a double click after the template was clicked, and the five
// templates, bound to their stored values. It lives for the whole run and is opened without
// waiting from the settings dialog.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace kurofel {

class MacroConfig;
class SetupConfig;

// The type of the data a macro name is dragged with: the name, UTF-8, without the "%".
inline constexpr const char* kMacroMimeType = "application/x-kurofel-macro";

class TSetupMacro : public QWidget {
    Q_OBJECT

public:
    // Shows and edits `macro`; takes its font from `setup`. Both must outlive the window.
    TSetupMacro(MacroConfig& macro, const SetupConfig& setup, QWidget* parent = nullptr);

    // Loads the section again and shows the window in front, as a window of `owner` (a modal
    // dialog's windows stay usable); centred on it unless a placement is stored.
    void ShowFrom(QWidget* owner);
    // Shows the stored templates in the controls.
    void LoadControls();
    // The one-time set-up: the settings dialog's font, at most 12 points.
    void FormActivate();

    // The template that was last clicked, double-clicked or dropped on; null before that.
    QWidget* LastTarget() const { return lastTarget_; }
    // Appends "%" + `name` to `target`: a new last line of a memo, the end of an edit.
    void InsertMacro(QWidget* target, const QString& name);

    void ButtonCloseClick();
    void ButtonResetClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The template control an event on `watched` belongs to (a memo's viewport is its memo).
    QWidget* TemplateOf(QObject* watched) const;
    void ListBox1DblClick();
    void StorePlacement();
    void ApplyPlacement(QWidget* owner);
    void Save();

    MacroConfig& macro_;
    const SetupConfig& setup_;
    bool activated_ = false;
    bool loading_ = false;
    QListWidget* listBox_;
    QPlainTextEdit* mailBody_;
    QLineEdit* appointmentSubject_;
    QPlainTextEdit* appointmentBody_;
    QLineEdit* taskSubject_;
    QPlainTextEdit* taskBody_;
    QPointer<QWidget> lastTarget_;
};

} // namespace kurofel
