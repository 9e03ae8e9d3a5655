/*
 * Lays out band frames, each wrapping a content widget behind a grabber strip, at stored positions
 * that the user drags; Relayout groups the bands into rows by overlapping tops and places them
 * within the bar's width without touching the stored positions. Mouse events on the bar or on a
 * band frame reach MousePressed, MouseMoved and MouseReleased in bar coordinates: a drag beyond
 * the start distance moves the pressed band, and with folding allowed a click on a grabber hides
 * its band and a click on a tab in the bottom strip shows it again. The bar paints only that
 * strip; each band frame has the bar paint its grabber in the chosen band type.
 */
#include "mainwindow/ui/TCuteControlBar.h"

#include <QApplication>
#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace kurofel {

namespace {

// The class library's colour numbers hold blue, green and red from the high byte down.
QColor FromTColor(unsigned value) {
    // Example: 255 gives red 255 with green and blue 0.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

const QColor kFrameGrey = FromTColor(8421504);
const QColor kDarkBlue = FromTColor(6303791);
const QColor kLightBlue = FromTColor(13592416);
const QColor kHotFill = FromTColor(16763087);

struct LedColors {
    QColor normal;
    QColor hot;
};

// cbtBlueLED, and any type not listed, takes the last pair.
LedColors LedOf(TCuteBandType type) {
    switch (type) {
    case TCuteBandType::cbtOrangeLED:
        return {FromTColor(419739), FromTColor(4227327)};
    case TCuteBandType::cbtGreenLED:
        return {FromTColor(32768), FromTColor(65280)};
    default:
        return {FromTColor(8388608), FromTColor(16776960)};
    }
}

// A tab is as wide as its band is high, plus this.
constexpr int kTabExtraWidth = 15;

} // namespace

// A band: its content to the right of the grabber, which the bar draws and answers for.
class TCuteControlBar::BandFrame : public QWidget {
public:
    // The content becomes the frame's child through its layout; the left margin keeps the grabber
    // strip, which paintEvent has the bar draw, clear of it.
    BandFrame(TCuteControlBar& bar, QWidget* content) : QWidget(&bar), bar_(bar) {
        // Band() finds a band by this name, its content's name with "Band" after it.
        setObjectName(content->objectName() + "Band");
        // Tracking lets moves without a button reach MouseMoved, which keeps the hot grabber up to
        // date.
        setMouseTracking(true);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(kGrabberWidth, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(content);
    }

    // The stored place in bar coordinates, never negative; Relayout may show the band elsewhere.
    QPoint position;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        bar_.DrawGrabber(painter, this);
    }
    // Presses on the content that it leaves alone arrive here as well; the bar answers only
    // those on the grabber.
    void mousePressEvent(QMouseEvent* event) override {
        // Mapped into the bar's coordinates, so hit tests work the same as for presses on the bar
        // itself.
        bar_.MousePressed(mapTo(&bar_, event->position().toPoint()));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        bar_.MouseMoved(mapTo(&bar_, event->position().toPoint()), event->buttons());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        bar_.MouseReleased(mapTo(&bar_, event->position().toPoint()));
    }

private:
    TCuteControlBar& bar_;
};

TCuteControlBar::TCuteControlBar(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // The height is not the layout's to choose: Relayout sets it while autoSize_ is on.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QWidget* TCuteControlBar::AddBand(QWidget* content, QPoint position) {
    auto* band = new BandFrame(*this, content);
    band->position = QPoint(std::max(0, position.x()), std::max(0, position.y()));
    // Held through QPointer, so a band deleted elsewhere turns null and every walk over bands_
    // skips it.
    bands_.emplace_back(band);
    Relayout();
    return band;
}

QWidget* TCuteControlBar::Band(const QString& contentName) const {
    for (const QPointer<QWidget>& band : bands_) {
        if (band != nullptr && band->objectName() == contentName + "Band") {
            return band;
        }
    }
    return nullptr;
}

std::vector<QWidget*> TCuteControlBar::Bands() const {
    std::vector<QWidget*> bands;
    for (const QPointer<QWidget>& band : bands_) {
        if (band != nullptr) {
            bands.push_back(band);
        }
    }
    return bands;
}

std::vector<QWidget*> TCuteControlBar::HiddenBands() const {
    std::vector<QWidget*> hidden;
    for (QWidget* band : Bands()) {
        if (band->isHidden()) {
            hidden.push_back(band);
        }
    }
    return hidden;
}

void TCuteControlBar::SetBandVisible(QWidget* band, bool visible) {
    band->setVisible(visible);
    Relayout();
}

QPoint TCuteControlBar::BandPosition(const QWidget* band) const {
    return static_cast<const BandFrame*>(band)->position;
}

void TCuteControlBar::SetBandPosition(QWidget* band, QPoint position) {
    static_cast<BandFrame*>(band)->position =
        QPoint(std::max(0, position.x()), std::max(0, position.y()));
    Relayout();
}

bool TCuteControlBar::event(QEvent* event) {
    // A band's content asks for another size (a font or an icon changed): the bands are
    // placed again.
    if (event->type() == QEvent::LayoutRequest) {
        Relayout();
    }
    return QWidget::event(event);
}

void TCuteControlBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only a new width can change where bands wrap; a height change, which Relayout itself causes
    // through setFixedHeight, needs no new pass.
    if (event->size().width() != event->oldSize().width()) {
        Relayout();
    }
}

void TCuteControlBar::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    if (!autoSize_) {
        // Folding needs the automatic height, which adds the tab strip through sizeHint, so
        // turning that off turns folding off.
        canFold_ = false;
    }
    Relayout();
}

void TCuteControlBar::SetCanFold(bool canFold) {
    canFold_ = canFold;
    if (canFold_) {
        autoSize_ = true;
    }
    Relayout();
}

void TCuteControlBar::SetBandType(TCuteBandType type) {
    bandType_ = type;
    update();
    for (QWidget* band : Bands()) {
        band->update();
    }
}

bool TCuteControlBar::Folding() const {
    // True with folding allowed and at least one band hidden; only then is the strip of tabs
    // shown.
    return canFold_ && !HiddenBands().empty();
}

int TCuteControlBar::ContentHeight() const {
    int height = 0;
    for (QWidget* band : Bands()) {
        if (!band->isHidden()) {
            height = std::max(height, band->geometry().bottom() + 1);
        }
    }
    return height;
}

void TCuteControlBar::Relayout() {
    // Rows are the bands whose stored tops overlap, hidden ones included. A row whose bands
    // are all hidden gives its height to the rows below it, and a band that does not fit
    // into the bar's width opens a further line of its row, which pushes the rows below
    // down, and the first band of a line stored beyond the bar's width moves left: every
    // band stays in reach at any width. Only the shown places change, never the stored ones.
    std::vector<BandFrame*> bands;
    for (QWidget* band : Bands()) {
        bands.push_back(static_cast<BandFrame*>(band));
    }
    std::stable_sort(bands.begin(), bands.end(), [](const BandFrame* a, const BandFrame* b) {
        return a->position.y() < b->position.y();
    });
    // lifted sums the heights given up by rows whose bands are all hidden; every later row moves
    // up by it.
    int lifted = 0;
    int previousBottom = 0;
    for (std::size_t first = 0; first < bands.size();) {
        const int rowTop = bands[first]->position.y();
        int rowBottom = rowTop + bands[first]->sizeHint().height();
        std::size_t end = first + 1;
        // Example: bands stored at y 0 with height 22 and at y 10 with height 25 share a row,
        // since 10 < 22, and the row reaches 35.
        while (end < bands.size() && bands[end]->position.y() < rowBottom) {
            rowBottom =
                std::max(rowBottom, bands[end]->position.y() + bands[end]->sizeHint().height());
            ++end;
        }
        std::vector<BandFrame*> row;
        std::copy_if(bands.begin() + static_cast<std::ptrdiff_t>(first),
                     bands.begin() + static_cast<std::ptrdiff_t>(end), std::back_inserter(row),
                     [](const BandFrame* band) { return !band->isHidden(); });
        // The gap to the next row counts too, so an all-hidden row gives up the space down to the
        // next row's top.
        const int nextTop = end < bands.size() ? bands[end]->position.y() : rowBottom;
        first = end;
        if (row.empty()) {
            // Example: an all-hidden row at y 30 followed by a row at y 60 adds 30, and that row
            // is shown at 30.
            lifted += nextTop - rowTop;
            continue;
        }
        std::stable_sort(row.begin(), row.end(), [](const BandFrame* a, const BandFrame* b) {
            return a->position.x() < b->position.x();
        });
        // Never above the previous row's last line, which wrapping may have pushed down.
        int lineTop = std::max(rowTop - lifted, previousBottom);
        int lineBottom = lineTop;
        int right = 0;
        int shift = 0;
        bool firstOnLine = true;
        for (BandFrame* band : row) {
            const QSize hint = band->sizeHint();
            // Example, width 300: bands at x 0 and 200, 200 and 150 wide; the second would end at
            // 350, so it opens a line at x 0 and shift becomes 200, and a third stored at x 360
            // goes to max(160, 150) = 160.
            int x = std::max(band->position.x() - shift, right);
            if (x + hint.width() > width()) {
                if (firstOnLine) {
                    // Nothing to its left on this line (the bands there may be hidden): it
                    // moves left as far as it must.
                    x = std::max(0, width() - hint.width());
                } else {
                    lineTop = lineBottom;
                    shift = band->position.x();
                    x = 0;
                }
            }
            // A band wider than the bar gets what is left; a tool bar then offers the rest
            // of its buttons through its extension.
            const int bandWidth =
                std::max(band->minimumSizeHint().width(), std::min(hint.width(), width() - x));
            // The band keeps its vertical offset within the row on every line.
            const QRect area(QPoint(x, lineTop + band->position.y() - rowTop),
                             QSize(bandWidth, hint.height()));
            band->setGeometry(area);
            right = area.right() + 1;
            lineBottom = std::max(lineBottom, area.bottom() + 1);
            firstOnLine = false;
        }
        previousBottom = lineBottom;
    }
    if (autoSize_) {
        // Fixes the height to all lines plus the tab strip while folding.
        setFixedHeight(sizeHint().height());
    }
    updateGeometry();
    update();
}

QSize TCuteControlBar::sizeHint() const {
    int width = 0;
    for (QWidget* band : Bands()) {
        if (!band->isHidden()) {
            width = std::max(width, band->geometry().right() + 1);
        }
    }
    // The width is the right edge of the farthest shown band as placed by the last Relayout.
    return {width, ContentHeight() + (Folding() ? kFoldStripHeight : 0)};
}

QSize TCuteControlBar::minimumSizeHint() const {
    // Width 0 lets the bar shrink below its bands; Relayout then wraps them.
    return {0, sizeHint().height()};
}

QRect TCuteControlBar::GrabberRect(const QWidget* band) const {
    // The grabber is the band's left kGrabberWidth pixels, in bar coordinates.
    return {band->pos(), QSize(kGrabberWidth, band->height())};
}

QRect TCuteControlBar::TabRect(int index) const {
    const std::vector<QWidget*> hidden = HiddenBands();
    int left = 0;
    for (int i = 0; i < index; ++i) {
        // Tabs follow the hidden bands in their order from the left, each as wide as its band's
        // hint height plus kTabExtraWidth. Example: hidden bands 22 and 26 high give tabs at 0 and
        // 37, 37 and 41 wide.
        left += hidden[static_cast<std::size_t>(i)]->sizeHint().height() + kTabExtraWidth;
    }
    const int width =
        hidden.at(static_cast<std::size_t>(index))->sizeHint().height() + kTabExtraWidth;
    // The tab fills the bottom kTabZone pixels of the bar.
    return {left, height() - kTabZone, width, kTabZone};
}

QWidget* TCuteControlBar::BandAtGrabber(QPoint pos) const {
    for (QWidget* band : Bands()) {
        if (!band->isHidden() && GrabberRect(band).contains(pos)) {
            return band;
        }
    }
    return nullptr;
}

std::optional<int> TCuteControlBar::TabAt(QPoint pos) const {
    // Only the bottom kTabZone rows of the bar, and only while folding.
    if (!Folding() || pos.y() < height() - kTabZone || pos.y() >= height()) {
        return std::nullopt;
    }
    const int count = static_cast<int>(HiddenBands().size());
    for (int i = 0; i < count; ++i) {
        const QRect tab = TabRect(i);
        if (pos.x() >= tab.left() && pos.x() <= tab.right()) {
            return i;
        }
    }
    return std::nullopt;
}

void TCuteControlBar::TrackMouse(QPoint pos) {
    QWidget* hot = BandAtGrabber(pos);
    // A grabber wins over a tab; only with no grabber under the pointer is the tab strip tested.
    const std::optional<int> tab = hot == nullptr ? TabAt(pos) : std::nullopt;
    if (hot != hotBand_) {
        // Both the old and the new hot band repaint, so the highlight moves between grabbers.
        if (hotBand_ != nullptr) {
            hotBand_->update();
        }
        hotBand_ = hot;
        if (hotBand_ != nullptr) {
            hotBand_->update();
        }
    }
    if (tab != hotTab_) {
        hotTab_ = tab;
        update();
    }
}

void TCuteControlBar::MousePressed(QPoint pos) {
    TrackMouse(pos);
    bandMoved_ = false;
    // The press is remembered: only a release on the same grabber or tab counts as a click.
    pressedBand_ = hotBand_;
    pressedTab_ = hotTab_;
    pressPos_ = pos;
}

void TCuteControlBar::MouseMoved(QPoint pos, Qt::MouseButtons buttons) {
    if (pressedBand_ != nullptr && buttons.testFlag(Qt::LeftButton)) {
        const QPoint delta = pos - pressPos_;
        // Below the drag distance nothing moves, so a slightly shaky click still counts as a
        // click.
        if (!bandMoved_ && delta.manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        if (!bandMoved_) {
            // The user moves what is seen: every band's place becomes the one shown.
            for (QWidget* shown : Bands()) {
                if (!shown->isHidden()) {
                    static_cast<BandFrame*>(shown)->position = shown->pos();
                }
            }
            // The drag starts from where the band is shown, and the delta is added to that.
            pressBandPos_ = pressedBand_->pos();
        }
        bandMoved_ = true;
        auto* band = static_cast<BandFrame*>(pressedBand_.data());
        const QPoint moved = pressBandPos_ + delta;
        band->position = QPoint(std::max(0, moved.x()), std::max(0, moved.y()));
        Relayout();
        return;
    }
    TrackMouse(pos);
}

void TCuteControlBar::MouseReleased(QPoint pos) {
    QWidget* pressed = pressedBand_;
    const std::optional<int> pressedTab = pressedTab_;
    pressedBand_ = nullptr;
    pressedTab_.reset();
    if (bandMoved_) {
        bandMoved_ = false;
        if (pressed != nullptr) {
            // A dropped band whose stored corner lands on another is pushed down before the
            // layout.
            MoveClear(pressed);
            Relayout();
        }
        TrackMouse(pos);
        return;
    }
    if (!canFold_) {
        return;
    }
    // Released on the grabber it was pressed on: the band folds away into a tab.
    if (pressed != nullptr && pressed == BandAtGrabber(pos)) {
        hotBand_ = nullptr;
        pressed->hide();
        Relayout();
        emit BandsFolded();
    } else if (pressedTab && pressedTab == TabAt(pos)) {
        // The index is looked up again among the bands hidden now.
        QWidget* band = HiddenBands().at(static_cast<std::size_t>(*pressedTab));
        hotTab_.reset();
        band->show();
        // The shown band goes back to its stored place, moved down off any band now there.
        MoveClear(band);
        Relayout();
        emit BandsFolded();
    }
    TrackMouse(pos);
}

void TCuteControlBar::MoveClear(QWidget* band) {
    auto* frame = static_cast<BandFrame*>(band);
    bool moved = true;
    // Repeats until a whole pass moves nothing, since a push below one band can land the corner on
    // another.
    while (moved) {
        moved = false;
        for (QWidget* other : Bands()) {
            if (other == band || other->isHidden()) {
                continue;
            }
            const QRect area(static_cast<BandFrame*>(other)->position, other->sizeHint());
            const QPoint corner = frame->position;
            // Edges count as inside: a band is never left on another's border.
            if (corner.x() >= area.left() && corner.x() <= area.left() + area.width() &&
                corner.y() >= area.top() && corner.y() <= area.top() + area.height()) {
                // Moves down by the other's height, not to its bottom: a corner at y 5 over a band
                // at y 0 and 22 high goes to 27.
                frame->position.ry() += area.height();
                moved = true;
            }
        }
    }
}

void TCuteControlBar::mousePressEvent(QMouseEvent* event) {
    MousePressed(event->position().toPoint());
}

void TCuteControlBar::mouseMoveEvent(QMouseEvent* event) {
    MouseMoved(event->position().toPoint(), event->buttons());
}

void TCuteControlBar::mouseReleaseEvent(QMouseEvent* event) {
    MouseReleased(event->position().toPoint());
}

void TCuteControlBar::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit MouseEntered();
    // The hot grabber or tab is found at once, without waiting for a move.
    TrackMouse(mapFromGlobal(QCursor::pos()));
}

void TCuteControlBar::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (hotBand_ != nullptr) {
        hotBand_->update();
    }
    hotBand_ = nullptr;
    hotTab_.reset();
    update();
    emit MouseLeft();
}

void TCuteControlBar::paintEvent(QPaintEvent* /*event*/) {
    // Nothing of the bar itself shows without folding; the grabbers are painted by the band
    // frames.
    if (!Folding()) {
        return;
    }
    QPainter painter(this);
    const QRect strip(0, height() - kFoldStripHeight, width(), kFoldStripHeight);
    painter.fillRect(strip, palette().window());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(strip.topLeft(), strip.topRight());
    const int count = static_cast<int>(HiddenBands().size());
    for (int i = 0; i < count; ++i) {
        // Shrunk by one so drawRect's outline stays within the tab.
        const QRect tab = TabRect(i).adjusted(0, 0, -1, -1);
        const bool hot = hotTab_ == i;
        if (hot) {
            painter.fillRect(tab, bandType_ == TCuteBandType::cbtNetscape
                                      ? kHotFill
                                      : palette().color(QPalette::Button));
        }
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(tab);
        DrawGrips(painter, tab.adjusted(3, 2, -3, -1), hot);
    }
}

void TCuteControlBar::DrawGrabber(QPainter& painter, const QWidget* band) const {
    const QRect area(0, 0, kGrabberWidth, band->height());
    // The plain type uses the style's own tool bar handle, with no hot state.
    if (bandType_ == TCuteBandType::cbtNormal) {
        QStyleOption option;
        option.initFrom(band);
        option.rect = area;
        option.state |= QStyle::State_Horizontal;
        style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &option, &painter, band);
        return;
    }
    const bool hot = band == hotBand_;
    if (bandType_ == TCuteBandType::cbtNetscape) {
        const QRect strip = area.adjusted(0, 0, -1, -1);
        if (hot) {
            painter.fillRect(strip, kHotFill);
        }
        painter.setPen(kFrameGrey);
        painter.drawRect(strip);
        if (hot) {
            painter.setPen(kDarkBlue);
            painter.drawLine(strip.topLeft(), strip.topRight());
        }
        // The small triangle at the top of the strip.
        painter.setPen(Qt::NoPen);
        painter.setBrush(kDarkBlue);
        const QPoint triangle[] = {{2, 3}, {7, 3}, {4, 6}};
        painter.drawPolygon(triangle, 3);
        painter.setBrush(Qt::NoBrush);
        DrawGrips(painter, QRect(2, 9, kGrabberWidth - 4, band->height() - 11), hot);
        return;
    }
    DrawGrips(painter, area.adjusted(2, 2, -2, -2), hot);
}

void TCuteControlBar::DrawGrips(QPainter& painter, const QRect& area, bool hot) const {
    switch (bandType_) {
    case TCuteBandType::cbtNetscape:
        // Ridges every 3 pixels: dark blue, then the white and light blue of their shine.
        for (int y = area.top(); y + 2 <= area.bottom(); y += 3) {
            painter.setPen(kDarkBlue);
            painter.drawLine(area.left(), y, area.right(), y);
            painter.setPen(Qt::white);
            painter.drawLine(area.left(), y + 1, area.right(), y + 1);
            painter.setPen(kLightBlue);
            painter.drawLine(area.left() + 1, y + 2, area.right(), y + 2);
        }
        break;
    case TCuteBandType::cbtJust:
        // Two columns of raised dots, 6 pixels apart, one every 4 pixels.
        for (int x = area.left(); x <= area.left() + 6 && x + 1 <= area.right(); x += 6) {
            for (int y = area.top(); y + 1 <= area.bottom(); y += 4) {
                painter.setPen(palette().color(QPalette::Light));
                painter.drawPoint(x, y);
                painter.setPen(palette().color(QPalette::Dark));
                painter.drawPoint(x + 1, y + 1);
            }
        }
        break;
    case TCuteBandType::cbtOrangeLED:
    case TCuteBandType::cbtGreenLED:
    case TCuteBandType::cbtBlueLED: {
        const LedColors led = LedOf(bandType_);
        painter.setPen(hot ? led.hot : led.normal);
        const int middle = area.left() + area.width() / 2;
        for (int y = area.top(); y <= area.bottom(); y += 3) {
            // The pixel column at the middle stays empty, splitting each line in two.
            painter.drawLine(area.left(), y, middle - 1, y);
            painter.drawLine(middle + 1, y, area.right(), y);
        }
        break;
    }
    case TCuteBandType::cbtNormal: {
        // Reached only for the tabs, since DrawGrabber draws the plain type with the style.
        painter.setPen(palette().color(QPalette::Dark));
        for (int x = area.left(); x <= area.right(); x += 3) {
            painter.drawLine(x, area.top(), x, area.bottom());
        }
        break;
    }
    }
}

} // namespace kurofel
