// The settings dialog: six pages of controls bound to the settings values (every edit is
// written to them at once), the rules that enable the dependent controls, the clean-up of
// typed values when a field is left, and the closing steps that write Kurofel.ini, the
// plug-in list and the POP3 password.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace kurofel {

class NumberEdit;
class PasswordStore;
class PlugInList;
class PlugInListWidget;
class SetupConfig;
class TSetupMacro;

class TSetup : public QDialog {
    Q_OBJECT

public:
    // The dialog shows and edits `setup` and `plugIns`; the POP3 password lives in
    // `passwords`. All three must outlive the dialog.
    TSetup(SetupConfig& setup, PlugInList& plugIns, PasswordStore& passwords,
           std::filesystem::path programDir, QWidget* parent = nullptr);
    ~TSetup() override;

    // What the colour button asks: the chosen colour (BBGGRR) starting from `initial`, or
    // nothing when cancelled. The colour dialog by default.
    std::function<std::optional<int>(int initial)> ChooseColor;
    // What the folder button asks: the chosen folder starting from `start`, or nothing.
    std::function<std::optional<QString>(const QString& start)> ChooseFolder;
    // The daily update task's editor (the task button).
    std::function<void()> EditTask;
    // A message of the dialog (a missing mail server, a file that could not be written).
    std::function<void(const QString& text)> ShowMessage;

    // The template editor the button opens; it becomes a window of this dialog.
    void SetMacroEditor(TSetupMacro* editor);

    // The settings command: loads the section again, shows the controls and runs the dialog
    // modally; the closing steps have run when it returns.
    void Execute();
    // Shows the stored values in the controls (after a load of the section).
    void LoadControls();

    // The one-time set-up of the first activation.
    void FormActivate();
    void UpdateControls();
    // The closing steps after the section has been written.
    void FormClose();

    // Leaving a field that cleans up its text. A number field refuses a number that its use
    // cannot take (SetupNumberRule): it shows the number it held before, and a message names
    // the numbers it takes.
    void FieldExit(QWidget* field);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* CreateInternetPage();
    QWidget* CreatePlugInPage();
    QWidget* CreateDisplayPage();
    QWidget* CreateDataPage();
    QWidget* CreateNoticePage();
    QWidget* CreateOtherPage();

    QCheckBox* Check(const char* name, const QString& caption);
    QLineEdit* Edit(const char* name);
    NumberEdit* Number(const char* name);
    QPlainTextEdit* Memo(const char* name);
    QComboBox* ColorBox(const char* name);
    QPushButton* ColorPanel(const char* name);

    void Enable(std::initializer_list<const char*> names, bool enabled);
    void CheckClicked(const QString& name);
    void MailModeClicked();
    void ColorPanelClick(QPushButton* panel);
    // The "..." button that puts the chosen folder into the text field `field`.
    QToolButton* FolderButton(const char* name, const char* field);
    void ButtonMacroClick();
    void ButtonHelpClick();
    void ShowPanelColors();
    void RefuseNumber(QLineEdit& field);

    bool Checked(const char* name) const;
    void SetCheckedControl(const char* name, bool checked);
    void SetTextControl(const char* name, const QString& text);
    template <typename T> T* Control(const char* name) const;

    SetupConfig& setup_;
    PlugInList& plugIns_;
    PasswordStore& passwords_;
    std::filesystem::path programDir_;
    QString folderDialogStart_;
    bool activated_ = false;
    bool loading_ = false;
    QTabWidget* pages_ = nullptr;
    PlugInListWidget* plugInWidget_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPointer<TSetupMacro> macroEditor_;
    // The last value (CP932) of each limited number setting that was loaded or accepted; a
    // refused number puts it back.
    std::map<std::string, std::string, std::less<>> acceptedNumbers_;
};

} // namespace kurofel
