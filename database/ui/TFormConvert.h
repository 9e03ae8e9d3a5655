// The small window that converts the book file of the previous format at start-up: it shows
// the progress of ConvertMaster, runs it once when first shown, and closes itself when the
// conversion has ended, also after an error.
#pragma once

#include <QWidget>

class QLabel;

namespace kurofel {

class MainData;

class TFormConvert : public QWidget {
    Q_OBJECT

public:
    // Centred on `mainWindow` and always above it. The window frees itself when closed.
    explicit TFormConvert(MainData& data, QWidget* mainWindow = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    // Refused while the conversion runs: the window goes when it has ended.
    void closeEvent(QCloseEvent* event) override;

private:
    // The first activation: runs the conversion, then closes the window.
    void FormActivate();

    MainData& data_;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    bool Activated = false;
    bool converting_ = false;
};

// The conversion window while it exists, else null.
TFormConvert* FormConvert();

// Creates the conversion window when none exists and shows it; the main window's
// ShowConvertWindow. The conversion starts once the event loop runs.
void ShowFormConvert(MainData& data, QWidget* mainWindow);

} // namespace kurofel
