// The search bar's widgets in the four search panels of the control bar: the boxes with their
// labels, hints and drop-down histories, kept in step with the controller's search bar model.
// Typing goes into the model at once; leaving a box and Enter in it run the model's steps, and
// the widgets show the model again after every step and command that may rewrite it.
#pragma once

#include "mainwindow/SearchBar.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>

class QComboBox;
class QLineEdit;
class QWidget;

namespace kurofel {

class MainController;

class SearchPanels : public QObject {
public:
    using Guard = std::function<void(const std::function<void()>&)>;

    // `guard` runs every step, so that an exception reaches the application's handler.
    // `focusList` gives the list the focus before the search that Enter in the ISBN box runs.
    SearchPanels(MainController& controller, Guard guard, std::function<void()> focusList,
                 QObject* parent);

    // Puts the controls of the panel named as `panel` into it and fixes its size to them.
    void FillPanel(QWidget& panel);
    // Every widget shows the model's texts, dates, category and histories.
    void ShowModel();
    // The widget of `control` (a combo box, or a line edit for the dates).
    QWidget* Control(SearchControl control) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* AddCombo(SearchControl control, QWidget& panel, int minimumWidth, bool editable);
    QLineEdit* AddDateEdit(SearchControl control, QWidget& panel);
    void Watch(QObject& object, SearchControl control);
    void ShowControl(SearchControl control);
    void Left(SearchControl control);
    // True when the key is taken.
    bool EnterPressed(SearchControl control, QWidget& widget);

    MainController& controller_;
    Guard guard_;
    std::function<void()> focusList_;
    std::map<SearchControl, QWidget*> controls_;
    std::map<QObject*, SearchControl> watched_;
    // Set while the widgets are being filled from the model.
    bool showing_ = false;
};

} // namespace kurofel
