// SPDX-License-Identifier: MIT
// The behaviour of Qt, beyond its documented API, that the techniques in
// widgets/ rest on, each as Qt 6.4.2 and 6.8.2 show it. A failure here means Qt has
// changed under a technique: read the label where the technique lives (named
// in each test) and weigh it again.
#include "tests/support/selfchild.h"
#include "widgets/stripedscrollbar.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Counts the events of one type a widget receives.
class EventCounter : public QObject {
public:
    EventCounter(QObject* watched, QEvent::Type type) : type_(type) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == type_;
        return false;
    }

private:
    QEvent::Type type_;
};

// A log's scroll bar under Fusion, drawn by the style onto an image.
class FusionBar : public QScrollBar {
public:
    FusionBar() : QScrollBar(Qt::Vertical), fusion_(QStyleFactory::create(QStringLiteral("Fusion")))
    {
        setStyle(fusion_.get());
        resize(17, 223);
        setRange(0, 40);
        setPageStep(12);
    }

    // The bar at value as Fusion draws the given parts of it.
    QImage drawn(int value, QStyle::SubControls parts)
    {
        setValue(value);
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.subControls = parts;
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        fusion_->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        painter.end();
        return image;
    }

    QRect sliderRect() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return fusion_->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    }

private:
    std::unique_ptr<QStyle> fusion_;
};

// A plain text edit whose geometry the test can read.
class GeometryEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::blockBoundingGeometry;
    using QPlainTextEdit::contentOffset;
    using QPlainTextEdit::firstVisibleBlock;
};

// The rows of image that hold any ink.
std::pair<int, int> inkRows(const QImage& image)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

// The threads of this process, as the system lists them.
qsizetype threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

constexpr char kFillsPart[] = "fills";

// The part of a child that has run nothing else: for fills of a few heights,
// whether each one started threads, "rows:0" or "rows:1" a line. A fill
// handed to a thread pool starts the pool's threads and waits for them, and
// no thread of a pool has started before it in such a child.
int reportFillThreads()
{
    for (const int rows : {widgets::StripedScrollBar::kBandRows, 95, 96}) {
        const qsizetype before = threadCount();
        QImage image(17, rows, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 17, 0);
        gradient.setColorAt(0, Qt::lightGray);
        gradient.setColorAt(1, Qt::gray);
        painter.fillRect(image.rect(), gradient);
        std::printf("%d:%d\n", rows, threadCount() > before ? 1 : 0);
    }
    return 0;
}

}  // namespace

class TestQtBehaviour : public QObject {
    Q_OBJECT

private slots:
    void plainLayoutAsksForTheViewsRepaints();
    void cursorWorksItsLineOutOnlyOutsideAnEditBlock();
    void viewOffsetIntoABlockCountsNaturalLineHeights();
    void fusionClearsOpaquePaintAtPolish();
    void fusionDrawsTheSliderBeyondItsRectangle();
    void fusionDrawsOneGrooveWhereverTheSliderIs();
    void rasterHandsFillsOf96RowsToThePool();
    void updatePostsARequestThatPaints();
};

void TestQtBehaviour::plainLayoutAsksForTheViewsRepaints()
{
    // LogView's AppendingLayout keeps the plain text layout quiet while the
    // log appends, and repaints just the lines that changed itself.
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setFocusPolicy(Qt::NoFocus);
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit.resize(189, 225);
    edit.setPlainText(QStringLiteral("start"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QCoreApplication::processEvents();
    QAbstractTextDocumentLayout* layout = edit.document()->documentLayout();
    QSignalSpy wholeView(layout, &QAbstractTextDocumentLayout::update);
    QSignalSpy wholeBlock(layout, &QAbstractTextDocumentLayout::updateBlock);
    QTextCursor end(edit.document());
    end.movePosition(QTextCursor::End);

    // A few characters on the last line: the whole block.
    end.insertText(QStringLiteral(" 4A"));
    QCOMPARE(wholeBlock.count(), 1);
    QCOMPARE(wholeView.count(), 0);
    // The last block gains a line: the whole view and more.
    end.insertText(QString(60, u'x'));
    QCOMPARE(wholeView.count(), 1);
    QVERIFY(wholeView.first().first().toRectF().height() >= 1e9);

    // With the layout's signals blocked, the view repaints nothing of an
    // insertion, and its scroll bar waits for documentSizeChanged.
    QCoreApplication::processEvents();
    EventCounter paints(edit.viewport(), QEvent::Paint);
    QScrollBar* bar = edit.verticalScrollBar();
    const int maximum = bar->maximum();
    {
        const QSignalBlocker quiet(layout);
        for (int i = 0; i < 40; ++i)
            end.insertText(QStringLiteral(" 41 42 43 44\u2028"));
    }
    QCoreApplication::processEvents();
    QCOMPARE(paints.count, 0);
    QCOMPARE(bar->maximum(), maximum);
    emit layout->documentSizeChanged(layout->documentSize());
    QVERIFY(bar->maximum() > maximum);
}

void TestQtBehaviour::cursorWorksItsLineOutOnlyOutsideAnEditBlock()
{
    // LogView::insertAtEnd puts text in inside an edit block. Outside one, a
    // cursor works out its place on the screen after every move and
    // insertion, and the plain text layout keeps no glyphs, so that is
    // shaping the line again; inside one the cursor leaves its place unknown.
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("a log line"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const QTextBlock block = edit.document()->firstBlock();
    QVERIFY(block.layout()->lineCount() > 0);
    QVERIFY(!block.layout()->cacheEnabled());

    QTextCursor outside(edit.document());
    outside.movePosition(QTextCursor::End);
    QVERIFY(outside.verticalMovementX() > 0);
    outside.insertText(QStringLiteral(" 4A"));
    QVERIFY(outside.verticalMovementX() > 0);

    QTextCursor inside(edit.document());
    inside.beginEditBlock();
    inside.movePosition(QTextCursor::End);
    inside.insertText(QStringLiteral(" 4B"));
    inside.endEditBlock();
    QCOMPARE(inside.verticalMovementX(), -1);
}

void TestQtBehaviour::viewOffsetIntoABlockCountsNaturalLineHeights()
{
    // LogView::kBlockLength keeps blocks several lines long. The view offsets
    // into a block by the natural height of the lines above its top line,
    // though it places them at their heights rounded up, and scrolls by whole
    // pixels, keeping the rest: scrolled line by line, a line that starts a
    // block sits at the top of the view a pixel higher than the same line
    // inside one paragraph.
    const QString text(2000, u'7');
    GeometryEdit paragraph;
    GeometryEdit blocks;
    for (GeometryEdit* edit : {&paragraph, &blocks}) {
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        edit->resize(189, 225);
        edit->setPlainText(text);
        edit->show();
        QVERIFY(QTest::qWaitForWindowExposed(edit));
    }
    const QTextLayout* lines = paragraph.document()->firstBlock().layout();
    QVERIFY(lines->lineCount() > 20);
    const QTextLine first = lines->lineAt(0);
    // The window's font has a line height of a fraction of a pixel.
    const qreal natural = first.naturalTextRect().height();
    QVERIFY(natural != std::ceil(natural));
    QCOMPARE(first.height(), std::ceil(natural));
    // The same text, a block starting where the paragraph's eleventh line does.
    QTextCursor split(blocks.document());
    split.setPosition(lines->lineAt(10).textStart());
    split.insertBlock();

    // Where the eleventh line shows, scrolled line by line to the top of the view.
    const auto topLine = [](GeometryEdit& edit, int blockNumber, int line) {
        for (int value = 1; value <= 10; ++value)
            edit.verticalScrollBar()->setValue(value);
        const QTextBlock block = edit.document()->findBlockByNumber(blockNumber);
        const qreal blockTop = edit.blockBoundingGeometry(block).translated(edit.contentOffset()).top();
        return blockTop + block.layout()->lineAt(line).y();
    };
    const qreal inParagraph = topLine(paragraph, 0, 10);
    const qreal startingABlock = topLine(blocks, 1, 0);
    QCOMPARE(inParagraph - startingABlock, 1.0);
}

void TestQtBehaviour::fusionClearsOpaquePaintAtPolish()
{
    // StripedScrollBar sets the attribute again after Fusion's polish.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QScrollBar bar(Qt::Vertical);
    QVERIFY(bar.testAttribute(Qt::WA_OpaquePaintEvent));
    fusion->polish(&bar);
    QVERIFY(!bar.testAttribute(Qt::WA_OpaquePaintEvent));
}

void TestQtBehaviour::fusionDrawsTheSliderBeyondItsRectangle()
{
    // StripedScrollBar repaints the slider's rectangle and kSliderEdge
    // pixels either side of it.
    FusionBar bar;
    const QImage image = bar.drawn(20, QStyle::SC_ScrollBarSlider);
    const QRect slider = bar.sliderRect();
    const auto [top, bottom] = inkRows(image);
    QCOMPARE(top, slider.top() - 1);
    QCOMPARE(bottom, slider.bottom() + 1);
    QVERIFY(top >= slider.top() - widgets::StripedScrollBar::kSliderEdge);
    QVERIFY(bottom <= slider.bottom() + widgets::StripedScrollBar::kSliderEdge);
}

void TestQtBehaviour::fusionDrawsOneGrooveWhereverTheSliderIs()
{
    // StripedScrollBar keeps the groove as drawn with the slider somewhere
    // and puts it back wherever the slider has gone since.
    FusionBar bar;
    const QStyle::SubControls groove =
        QStyle::SC_All & ~(QStyle::SC_ScrollBarSlider | QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine);
    const QImage atTen = bar.drawn(10, groove);
    QCOMPARE(bar.drawn(30, groove), atTen);
    // Every pixel of it: the bar covers what lies beneath.
    for (int y = 0; y < atTen.height(); ++y)
        for (int x = 0; x < atTen.width(); ++x)
            QCOMPARE(qAlpha(atTen.pixel(x, y)), 255);
}

void TestQtBehaviour::rasterHandsFillsOf96RowsToThePool()
{
    // StripedScrollBar has the style draw it in bands of kBandRows rows. The
    // pool is the global one on Qt 6.4, Qt GUI's own on 6.8; the fills are
    // tried in a child, where no pool has started yet.
    const ChildOutcome child = runAsChild(QString::fromLatin1(kFillsPart), {}, 60000);
    QVERIFY2(child.ended, qPrintable(child.failure));
    QCOMPARE(child.output, QByteArray("64:0\n95:0\n96:1\n"));
}

void TestQtBehaviour::updatePostsARequestThatPaints()
{
    // ScreenPace::release has the repaint that its fields' update() asked
    // for painted in the same turn of the event loop.
    QWidget window;
    window.resize(120, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const EventCounter paints(&window, QEvent::Paint);
    window.update();
    QCOMPARE(paints.count, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCOMPARE(paints.count, 1);
}

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (childPart() == QString::fromLatin1(kFillsPart))
        return reportFillThreads();
    TestQtBehaviour test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_qtbehaviour.moc"
