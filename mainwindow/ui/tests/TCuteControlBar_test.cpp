/*
 * Exercises TCuteControlBar, whose bands each wrap a content widget with a grabber on the left.
 * When folding is allowed, a click on the grabber hides the band behind a tab on a strip, and a
 * click on the tab brings it back. Each band keeps a stored place, read through BandPosition,
 * apart from where the layout puts it. The layout wraps bands that do not fit, moves rows up when
 * a row is hidden and moves a band down off the ones it would cover, while the stored places stay
 * as they were. The fixture adds bands through AddBand, and the tests check positions, the bar's
 * height and overlaps.
 */
#include "mainwindow/ui/TCuteControlBar.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kurofel {
namespace {

class TCuteControlBarTest : public ::testing::Test {
protected:
    // The returned widget is the band, not the content. The band is the grabber's width wider, and
    // Band() finds it by the content's object name.
    QWidget* AddBand(const char* name, QPoint position, QSize size) {
        auto* content = new QWidget;
        content->setObjectName(name);
        content->setFixedSize(size);
        return bar_->AddBand(content, position);
    }

    void ClickGrabber(QWidget* band) {
        // Four pixels in from the left edge lies in the grabber; a click further right lands on
        // the content.
        QTest::mouseClick(band, Qt::LeftButton, {}, QPoint(4, band->height() / 2));
    }

    void ClickTab(int index) {
        QTest::mouseClick(bar_.get(), Qt::LeftButton, {}, bar_->TabRect(index).center());
    }

    // Hidden bands and the band itself are ignored.
    bool OverlapsAnother(const QWidget* band) const {
        for (QWidget* other : bar_->Bands()) {
            if (other != band && !other->isHidden() &&
                other->geometry().intersects(band->geometry())) {
                return true;
            }
        }
        return false;
    }

    // Held in a unique_ptr so that a test can replace the whole bar.
    std::unique_ptr<TCuteControlBar> bar_ = std::make_unique<TCuteControlBar>();
};

TEST_F(TCuteControlBarTest, AClickOnAGrabberFoldsTheBandAndItsTabBringsItBack) {
    bar_->SetBandType(TCuteBandType::cbtNetscape);
    bar_->SetCanFold(true);
    QWidget* tools = AddBand("ToolBar1", {0, 0}, {300, 28});
    QWidget* panel4 = AddBand("Panel4", {0, 28}, {200, 24});
    QWidget* panel1 = AddBand("Panel1", {210, 28}, {150, 24});
    bar_->resize(600, bar_->sizeHint().height());
    bar_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar_.get()));
    // Two rows: the toolbar's 28 pixels plus the panels' 24.
    EXPECT_EQ(bar_->height(), 52);
    EXPECT_EQ(bar_->Band("Panel4"), panel4);
    QSignalSpy folded(bar_.get(), &TCuteControlBar::BandsFolded);

    ClickGrabber(panel4);
    EXPECT_TRUE(panel4->isHidden());
    EXPECT_EQ(bar_->HiddenBands(), std::vector<QWidget*>{panel4});
    EXPECT_EQ(bar_->height(), 52 + TCuteControlBar::kFoldStripHeight) << "room for the strip";
    ClickGrabber(tools);
    // ToolBar1 was folded second yet comes first, because tabs follow band order, not the order of
    // folding.
    EXPECT_EQ(bar_->HiddenBands(), (std::vector<QWidget*>{tools, panel4})) << "in band order";
    EXPECT_EQ(bar_->TabRect(0).width(), 28 + 15);
    EXPECT_EQ(bar_->TabRect(1).left(), 28 + 15);

    // A click on the content, away from the grabber, folds nothing.
    QTest::mouseClick(panel1, Qt::LeftButton, {}, QPoint(80, 10));
    EXPECT_FALSE(panel1->isHidden());

    ClickTab(1);
    EXPECT_FALSE(panel4->isHidden());
    EXPECT_EQ(bar_->HiddenBands(), std::vector<QWidget*>{tools});
    ClickTab(0);
    EXPECT_FALSE(tools->isHidden());
    EXPECT_TRUE(bar_->HiddenBands().empty());
    for (QWidget* band : bar_->Bands()) {
        EXPECT_FALSE(OverlapsAnother(band)) << band->objectName().toStdString();
    }
    EXPECT_EQ(bar_->height(), bar_->sizeHint().height());
    // Two folds and two restores each emitted BandsFolded once.
    EXPECT_EQ(folded.count(), 4);
}

TEST_F(TCuteControlBarTest, ABandShownAgainMovesDownBelowTheBandsItWouldCover) {
    bar_->SetCanFold(true);
    AddBand("ToolBar1", {0, 0}, {300, 28});
    QWidget* panel = AddBand("Panel2", {40, 10}, {100, 20});
    bar_->resize(400, 100);
    bar_->show();
    ClickGrabber(panel);
    ASSERT_TRUE(panel->isHidden());
    ClickTab(0);
    ASSERT_FALSE(panel->isHidden());
    // The stored place is (40, 10), inside the toolbar, which covers y 0 to 27. The x is kept and
    // the y moves down by 28, so the panel starts just clear of the toolbar.
    EXPECT_EQ(panel->pos(), QPoint(40, 38));
    EXPECT_FALSE(OverlapsAnother(panel));
}

TEST_F(TCuteControlBarTest, BandsThatDoNotFitWrapAndAHiddenRowGivesUpItsPlace) {
    bar_->SetCanFold(true);
    QWidget* tools = AddBand("ToolBar1", {0, 0}, {300, 28});
    // Bands of 210 pixels with their grabbers, side by side in the second row.
    QWidget* a = AddBand("Panel4", {0, 28}, {200, 24});
    QWidget* b = AddBand("Panel1", {210, 28}, {200, 24});
    QWidget* c = AddBand("Panel2", {420, 28}, {200, 24});
    bar_->resize(500, bar_->sizeHint().height());
    bar_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar_.get()));
    EXPECT_EQ(a->pos(), QPoint(0, 28));
    EXPECT_EQ(b->pos(), QPoint(210, 28));
    // At width 500, c would run from 420 to 629, so it wraps to y 52, below the 28 plus 24 of the
    // rows above. That makes the height 76.
    EXPECT_EQ(c->pos(), QPoint(0, 52)) << "a further line of the row";
    EXPECT_EQ(bar_->height(), 76);
    for (QWidget* band : bar_->Bands()) {
        EXPECT_LE(band->geometry().right(), bar_->width() - 1) << band->objectName().toStdString();
        EXPECT_FALSE(OverlapsAnother(band)) << band->objectName().toStdString();
    }

    ClickGrabber(tools);
    ASSERT_TRUE(tools->isHidden());
    // With the 28-pixel toolbar row hidden, every row below moves up by 28. The bar's height is 24
    // + 24 plus the strip.
    EXPECT_EQ(a->pos(), QPoint(0, 0)) << "the rows below move up";
    EXPECT_EQ(c->pos(), QPoint(0, 24));
    EXPECT_EQ(bar_->height(), 48 + TCuteControlBar::kFoldStripHeight);

    // Wide enough again, the row is one line; the stored places never changed.
    bar_->resize(700, bar_->height());
    // At width 700, c fits at 420, since 420 + 210 = 630, so the row is one line again.
    EXPECT_EQ(c->pos(), QPoint(420, 0));
    ClickTab(0);
    EXPECT_EQ(tools->pos(), QPoint(0, 0));
    EXPECT_EQ(c->pos(), QPoint(420, 28));
    EXPECT_EQ(bar_->BandPosition(c), QPoint(420, 28));
    EXPECT_EQ(bar_->height(), 52);

    // A content that grows (another font) gets its room, and what follows moves on.
    a->findChild<QWidget*>("Panel4")->setFixedSize(250, 24);
    // The band follows its content's new size through events, so the test waits for it: 250 plus
    // the 10 of the grabber gives 260, and b moves up against it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->width() == 260; }));
    EXPECT_EQ(b->pos(), QPoint(260, 28));

    // A place given from outside (a stored one) is taken as a drag would leave it.
    bar_->SetBandPosition(b, {0, 60});
    EXPECT_EQ(b->pos(), QPoint(0, 60));
    EXPECT_EQ(bar_->BandPosition(b), QPoint(0, 60));
}

// Stored places that no longer fit the bar: whatever they are, every shown band lies wholly
// inside the bar at any width at least as wide as the band, and no two shown bands overlap.
TEST_F(TCuteControlBarTest, EveryShownBandLiesInsideTheBarWhateverItsStoredPlace) {
    struct StoredBand {
        QPoint position;
        int contentWidth; // the band is 10 pixels wider: its grabber
        bool hidden;
    };
    struct Case {
        const char* what;
        std::vector<StoredBand> bands;
    };
    const Case cases[] = {
        {"the first band of a line stored beyond the width",
         {{{0, 0}, 290, false}, {{700, 28}, 190, false}}},
        {"hidden bands to the left of the first shown one",
         {{{0, 0}, 290, false},
          {{0, 28}, 240, true},
          {{250, 28}, 240, true},
          {{500, 28}, 275, false},
          {{785, 28}, 300, false}}},
        {"a band stored beyond the width after the wrap of another",
         {{{0, 0}, 100, false}, {{300, 0}, 250, false}, {{900, 0}, 120, false}}},
        {"a lone band far beyond a narrow bar", {{{2000, 40}, 140, false}}},
    };
    for (const Case& test : cases) {
        // A fresh bar for each case, so no stored place carries over between cases.
        bar_ = std::make_unique<TCuteControlBar>();
        bar_->SetCanFold(true);
        std::vector<QWidget*> bands;
        int widest = 0;
        for (std::size_t i = 0; i < test.bands.size(); ++i) {
            const StoredBand& stored = test.bands[i];
            const std::string name = "Panel" + std::to_string(i);
            bands.push_back(AddBand(name.c_str(), stored.position, {stored.contentWidth, 24}));
            bar_->SetBandVisible(bands.back(), !stored.hidden);
            // Widths start from the widest band, since a bar narrower than a band cannot hold it
            // whole.
            widest = std::max(widest, stored.contentWidth + TCuteControlBar::kGrabberWidth);
        }
        bar_->show();
        // Each width from there to 1200, in steps of 7, is checked. The stored places must never
        // change, and every shown band must lie inside the bar, keep its full width and overlap no
        // other band.
        for (int width = widest; width <= 1200; width += 7) {
            bar_->resize(width, bar_->height());
            for (std::size_t i = 0; i < bands.size(); ++i) {
                const QWidget* band = bands[i];
                EXPECT_EQ(bar_->BandPosition(band), test.bands[i].position)
                    << test.what << ", stored place of band " << i << " at " << width;
                if (band->isHidden()) {
                    continue;
                }
                EXPECT_GE(band->x(), 0) << test.what << ", band " << i << " at " << width;
                EXPECT_LE(band->geometry().right(), width - 1)
                    << test.what << ", band " << i << " at " << width;
                EXPECT_EQ(band->width(), test.bands[i].contentWidth + 10)
                    << test.what << ", band " << i << " cut at " << width;
                EXPECT_FALSE(OverlapsAnother(band))
                    << test.what << ", band " << i << " at " << width;
            }
        }
    }
}

TEST_F(TCuteControlBarTest, HidingTheLastBandLeavesTheStripAlone) {
    bar_->SetCanFold(true);
    QWidget* only = AddBand("ToolBar1", {0, 0}, {300, 28});
    bar_->show();
    ClickGrabber(only);
    EXPECT_TRUE(only->isHidden());
    // Only the fold strip is left for the height.
    EXPECT_EQ(bar_->height(), TCuteControlBar::kFoldStripHeight);
}

TEST_F(TCuteControlBarTest, WithoutFoldingAClickDoesNothingAndADragMovesTheBand) {
    QWidget* band = AddBand("ToolBar1", {0, 0}, {300, 28});
    bar_->resize(600, 100);
    bar_->show();
    ASSERT_FALSE(bar_->CanFold());
    ClickGrabber(band);
    EXPECT_FALSE(band->isHidden());

    // The drag starts in the grabber. The move event is built by hand so it carries the held left
    // button, and the band ends up offset by (100, 20) from (0, 0).
    QTest::mousePress(band, Qt::LeftButton, {}, QPoint(4, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(104, 30), band->mapToGlobal(QPointF(104, 30)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(band, &move);
    QTest::mouseRelease(band, Qt::LeftButton, {}, QPoint(104, 30));
    EXPECT_FALSE(band->isHidden()) << "a drag is no click";
    EXPECT_EQ(band->pos(), QPoint(100, 20));

    bar_->SetCanFold(true);
    // AutoSize is on by default here. Turning it off also turns folding off.
    EXPECT_TRUE(bar_->AutoSize());
    bar_->SetAutoSize(false);
    EXPECT_FALSE(bar_->CanFold());
}

} // namespace
} // namespace kurofel
