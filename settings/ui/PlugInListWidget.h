// The plug-in part of the settings page "巡回サイト": the check list of the plug-ins in the
// order the update run starts them, the buttons that change that order and the button
// that opens a plug-in's own settings. It shows and changes a PlugInList it does not own.
#pragma once

#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kurofel {

class PlugInList;

class PlugInListWidget : public QWidget {
    Q_OBJECT

public:
    explicit PlugInListWidget(PlugInList& plugIns, QWidget* parent = nullptr);

    // Shows the list's lines again, none selected; called once the list has been loaded.
    void Reload();

    // The selected line, -1 when there is none.
    int SelectedIndex() const;

    void PlugInListClick();
    void ButtonUpClick();
    void ButtonDownClick();
    void ButtonSetupClick();

private:
    void ItemChanged(QListWidgetItem* item);
    void MoveSelected(int from, int to);
    void UpdateButtons();

    PlugInList& plugIns_;
    QListWidget* list_;
    QPushButton* buttonUp_;
    QPushButton* buttonDown_;
    QPushButton* buttonSetup_;
    bool filling_ = false;
};

} // namespace kurofel
