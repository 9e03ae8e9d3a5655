// The folder-selection dialog of the settings dialog and the main window: a modal folder
// browser with a title, an instruction text, a preselected folder, an optional root and
// an optional copy of one of the owner's buttons in its button row.
#pragma once

#include "common/ui/FolderDialogOptions.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace kurofel {

class TFolderDialog : public QObject {
    Q_OBJECT

public:
    // `owner` is the window the browser opens over; without one, the active window.
    explicit TFolderDialog(QWidget* owner = nullptr);
    // Closes the browser when it is still open.
    ~TFolderDialog() override;

    // Shows the browser modally. True when a folder was chosen with OK; Directory then
    // holds its path. Cancelling empties Directory.
    bool Execute();

    // The browser's caption; read from the open browser while it is shown.
    QString Title() const;
    void SetTitle(const QString& title);

    // The instruction line shown above the folders.
    const QString& Text() const { return text_; }
    void SetText(const QString& text);

    // Before Execute the folder to preselect, afterwards the chosen one. Setting it while
    // the browser is open moves the browser there.
    const QString& Directory() const { return directory_; }
    void SetDirectory(const QString& directory);

    TFolderDialogOptionSet Options() const { return options_; }
    // Assigns the options after NormalizeFolderDialogOptions, which may change RootFolder.
    void SetOptions(TFolderDialogOptionSet options);

    // The browser cannot leave this folder; see ShellFolderPath.
    TShellFolder RootFolder() const { return rootFolder_; }
    void SetRootFolder(TShellFolder folder) { rootFolder_ = folder; }

    // A button of the owner's window whose copy is shown in the browser; clicking the copy
    // runs the handlers of the original's clicked signal, and choosing OK gives a checkable
    // original the copy's check state without signalling it.
    QAbstractButton* CustomButton() const { return customButton_; }
    void SetCustomButton(QAbstractButton* button);

    // Position relative to the owner window when neither centring option is set.
    int Left() const { return left_; }
    void SetLeft(int left) { left_ = left; }
    int Top() const { return top_; }
    void SetTop(int top) { top_ = top; }

    // Called when the browser has been shown, when it closes (before Execute returns) and
    // whenever the folder selected in it changes (with that folder's path).
    std::function<void()> OnShow;
    std::function<void()> OnClose;
    std::function<void(const QString& path)> OnChange;

    // The folder a root stands for on this system; empty for the roots that have no
    // folder here (the whole file system is then shown) and for folders that do not exist.
    static QString ShellFolderPath(TShellFolder folder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Browser;

    void PlaceCustomButton();
    void TakeCustomButtonState();
    void SelectionChanged(const QString& path);
    bool InsideRoot(const QString& path) const;

    QWidget* owner_;
    QString title_;
    QString text_;
    QString directory_;
    TFolderDialogOptionSet options_ = kDefaultFolderDialogOptions;
    TShellFolder rootFolder_ = sfoDesktopExpanded;
    QPointer<QAbstractButton> customButton_;
    int left_ = 0;
    int top_ = 0;

    // Set only while Execute runs.
    QPointer<Browser> browser_;
    QPointer<QAbstractButton> customCopy_;
    QString rootPath_;
};

} // namespace kurofel
