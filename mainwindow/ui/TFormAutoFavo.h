// The question whether later searches always add their keywords to the favourites, asked
// once the after-search question is switched off.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kurofel {

class SetupConfig;

class TFormAutoFavo : public QDialog {
    Q_OBJECT

public:
    TFormAutoFavo(SetupConfig& setup, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    SetupConfig& setup_;
    QLabel* label_ = nullptr;
};

} // namespace kurofel
