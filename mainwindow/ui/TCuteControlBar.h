// A bar of movable bands (the tool bar, the search panels) with drawn grabbers, which can fold:
// a click on a band's grabber hides the band, and a strip along the bottom of the bar shows a
// tab for every hidden band, a click on which brings that band back.
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace kurofel {

enum class TCuteBandType { cbtNormal, cbtNetscape, cbtJust, cbtOrangeLED, cbtGreenLED, cbtBlueLED };

class TCuteControlBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kGrabberWidth = 10;
    // The height the bar adds for its fold strip; the strip's tabs answer in its lowest
    // kTabZone pixels.
    static constexpr int kFoldStripHeight = 11;
    static constexpr int kTabZone = 10;

    explicit TCuteControlBar(QWidget* parent = nullptr);

    // Puts `content` into a new band whose top-left corner is at `position`; the band is
    // named after the content, with "Band" appended.
    QWidget* AddBand(QWidget* content, QPoint position);
    // The band that holds the content named `contentName`.
    QWidget* Band(const QString& contentName) const;
    // Every band in the order they were added; the hidden ones in that order.
    std::vector<QWidget*> Bands() const;
    std::vector<QWidget*> HiddenBands() const;
    void SetBandVisible(QWidget* band, bool visible);
    // Where the band was put (bar coordinates), also while hidden. It is shown there, or
    // further up when a row above it is all hidden, or on a further line of its row when
    // the bar is too narrow for it.
    QPoint BandPosition(const QWidget* band) const;
    void SetBandPosition(QWidget* band, QPoint position);

    // Turning AutoSize off turns CanFold off; turning CanFold on turns AutoSize on.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    bool CanFold() const { return canFold_; }
    void SetCanFold(bool canFold);
    TCuteBandType BandType() const { return bandType_; }
    void SetBandType(TCuteBandType type);

    // In bar coordinates.
    QRect GrabberRect(const QWidget* band) const;
    // The fold strip's tab of the hidden band `index` (in HiddenBands() order).
    QRect TabRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void MouseEntered();
    void MouseLeft();
    // A band was hidden or shown again by a click.
    void BandsFolded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class BandFrame;
    friend class BandFrame;

    void Relayout();
    int ContentHeight() const;
    bool Folding() const;
    // The hot band and tab at `pos` (bar coordinates); repaints what changed.
    void TrackMouse(QPoint pos);
    void MousePressed(QPoint pos);
    void MouseMoved(QPoint pos, Qt::MouseButtons buttons);
    void MouseReleased(QPoint pos);
    // Moves `band` down past every visible band that its top-left corner lies in.
    void MoveClear(QWidget* band);
    QWidget* BandAtGrabber(QPoint pos) const;
    std::optional<int> TabAt(QPoint pos) const;
    void DrawGrabber(QPainter& painter, const QWidget* band) const;
    void DrawGrips(QPainter& painter, const QRect& area, bool hot) const;

    std::vector<QPointer<QWidget>> bands_;
    bool autoSize_ = true;
    bool canFold_ = false;
    TCuteBandType bandType_ = TCuteBandType::cbtNormal;
    QPointer<QWidget> hotBand_;
    std::optional<int> hotTab_;
    // The band whose grabber was pressed, where, and where the band then was.
    QPointer<QWidget> pressedBand_;
    QPoint pressPos_;
    QPoint pressBandPos_;
    std::optional<int> pressedTab_;
    bool bandMoved_ = false;
};

} // namespace kurofel
