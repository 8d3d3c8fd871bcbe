// Measures the interval report of a device with 10,000 intervals: layout and page count, the whole
// PDF printed from the preview, and how long the window stops answering from the listing's
// Imprimir until the preview is idle (its first page shown, then scrolled to the end and back).
// Then the layout of the programming sheet whose note is 131,072 characters without a blank (a
// pasted address or block of code), which is broken inside the word over many lines.
// With the argument "listing [intervals]" (100,000 by default) it measures instead, once, the
// interval report of that many intervals: the time and the peak memory of the program (VmHWM,
// reset before each step) of its layout, of its preview shown and scrolled to the last page, and
// of its PDF written from the preview. Run it several times for a median.
#include "../../tests/reports/ReportSeed.h"

#include "common/AppPaths.h"
#include "common/Database.h"
#include "reports/ReportDrivers.h"
#include "reports/ui/Form15.h"
#include "reports/ui/Form6.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// A memory figure of /proc/self/status in MB ("VmHWM:", the peak since the last reset, or
// "VmRSS:", what the program holds now).
double statusMb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0)
            return std::stod(line.substr(length)) / 1024.0;
    return -1;
}

double peakMb() { return statusMb("VmHWM:"); }
double residentMb() { return statusMb("VmRSS:"); }

// Lays the prepared report out. A failure, of the preparing or of the layout, is printed and gives
// no document.
std::shared_ptr<const nbx::reports::ReportDocument> layOut(const nbx::reports::PrintJob& job)
{
    if (!job.report) {
        std::fprintf(stderr, "%s\n", qPrintable(job.error.text));
        return nullptr;
    }
    const nbx::reports::LayoutResult layout = job.report->layout();
    if (!layout.document)
        std::fprintf(stderr, "%s\n", qPrintable(layout.error.text));
    return layout.document;
}

// Sets the peak back to what the program holds now.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A heartbeat on the window's thread: the longest gap between two beats is the longest time
// the window did not answer. Gaps count from the end of the preview's first paint on.
class Stalls : public QObject {
public:
    Stalls()
    {
        beat_.setTimerType(Qt::PreciseTimer);
        beat_.setInterval(1);
        connect(&beat_, &QTimer::timeout, this, [this] { tick(); });
    }

    void start()
    {
        clock_.start();
        last_ = 0;
        firstShown_ = -1;
        painted_ = false;
        before_ = after_ = 0;
        beat_.start();
        qApp->installEventFilter(this);
    }
    void stop()
    {
        beat_.stop();
        qApp->removeEventFilter(this);
    }

    qint64 firstShownMs() const { return firstShown_; }
    qint64 longestBeforeMs() const { return before_; }
    qint64 longestAfterMs() const { return after_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->parent() && qobject_cast<nbx::ReportPreview*>(watched->parent())) {
            painted_ = true;
            QTimer::singleShot(0, this, [this] { tick(); });
        }
        return false;
    }

private:
    void tick()
    {
        const qint64 now = clock_.elapsed();
        if (firstShown_ >= 0) {
            after_ = std::max(after_, now - last_);
        } else {
            before_ = std::max(before_, now - last_);
            if (painted_) {
                firstShown_ = now;
                drive();
            }
        }
        last_ = now;
    }

    // Once the first page shows: idle, then to the last page, to the middle, and close.
    void drive()
    {
        auto* preview = qobject_cast<nbx::Form15*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        QScrollBar* bar = preview->VSPrinter1->verticalScrollBar();
        QTimer::singleShot(300, preview, [bar] { bar->setValue(bar->maximum()); });
        QTimer::singleShot(500, preview, [bar] { bar->setValue(bar->maximum() / 2); });
        QTimer::singleShot(700, preview, [bar] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });
        QTimer::singleShot(900, preview, [preview] { preview->SSCommandExit->click(); });
    }

    QTimer beat_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 firstShown_ = -1;
    bool painted_ = false;
    qint64 before_ = 0;
    qint64 after_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("NBX70_HOME", dir.path().toUtf8());
    nbx::DbError error;
    if (!nbx::Database::open(nbx::AppPaths::databaseFile(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.text));
        return 1;
    }
    const bool bigListing = argc > 1 && std::strcmp(argv[1], "listing") == 0;
    const int kIntervals = bigListing ? (argc > 2 ? std::atoi(argv[2]) : 100000) : 10000;
    nbx::test::seedSheet(123456);
    nbx::test::seedDays(123456, 20);
    nbx::test::seedIntervals(123456, kIntervals);
    const QDateTime last = QDateTime(QDate(2026, 1, 10), QTime(8, 0)).addSecs(qint64(kIntervals - 1) * 900);

    nbx::reports::ListingReportInput in;
    in.serial = 123456;
    in.fromDate = "2026-01-10";
    in.fromTime = "08:00";
    in.toDate = last.date().toString(Qt::ISODate);
    in.toTime = last.time().toString("hh:mm");
    in.fechaTotales = "04/03/26";
    in.horaTotales = "18:30:05";

    if (bigListing) {
        QApplication::processEvents();
        resetPeak();
        const double before = residentMb();
        QElapsedTimer t;
        t.start();
        const std::shared_ptr<const nbx::reports::ReportDocument> document =
            layOut(nbx::reports::prepareListingReport(in));
        if (!document)
            return 1;
        const double layoutMs = t.nsecsElapsed() / 1e6, layoutPeak = peakMb();
        const int pages = document->pageCount();

        resetPeak();
        t.restart();
        double previewMs = 0, previewPeak = 0, pdfMs = 0, pdfPeak = 0;
        const QString pdf = dir.filePath("intervals.pdf");
        {
            nbx::Form15 preview(document);
            preview.show();
            QApplication::processEvents(); // the first page shown
            preview.VSPrinter1->viewport()->repaint();
            QScrollBar* bar = preview.VSPrinter1->verticalScrollBar();
            bar->setValue(bar->maximum());
            preview.VSPrinter1->viewport()->repaint();
            QApplication::processEvents();
            previewMs = t.nsecsElapsed() / 1e6;
            previewPeak = peakMb();

            resetPeak();
            t.restart();
            preview.setPrintDialog([&](QPrinter& printer, QWidget*) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(pdf);
                return true;
            });
            preview.SSCommandImprimir_Click();
            pdfMs = t.nsecsElapsed() / 1e6;
            pdfPeak = peakMb();
        }
        std::printf("listing of %d intervals, %d pages (program at %.0f MB before): layout %.0f ms, peak %.0f MB; "
                    "preview shown to the last page %.0f ms, peak %.0f MB; PDF (%.1f MB) %.0f ms, peak %.0f MB\n",
                    kIntervals, pages, before, layoutMs, layoutPeak, previewMs, previewPeak,
                    QFileInfo(pdf).size() / 1048576.0, pdfMs, pdfPeak);
        nbx::Database::close();
        return 0;
    }

    nbx::Form6 listing;
    listing.Form_Load(123456);
    listing.show();
    QApplication::processEvents();

    qint64 worstAfter = 0;
    double worstPdf = 0;
    for (int run = 0; run < 3; ++run) {
        // The whole PDF: preparing and laying the report out, then printing it from the preview.
        QElapsedTimer t;
        t.start();
        const std::shared_ptr<const nbx::reports::ReportDocument> document =
            layOut(nbx::reports::prepareListingReport(in));
        const double layoutMs = t.nsecsElapsed() / 1e6;
        if (!document)
            return 1;
        const QString pdf = dir.filePath("intervals.pdf");
        {
            nbx::Form15 preview(document);
            preview.setPrintDialog([&](QPrinter& printer, QWidget*) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(pdf);
                return true;
            });
            preview.SSCommandImprimir_Click();
        }
        const double pdfMs = t.nsecsElapsed() / 1e6;
        worstPdf = std::max(worstPdf, pdfMs);

        // The listing's Imprimir until the preview is idle.
        Stalls stalls;
        t.restart();
        stalls.start();
        listing.SSCommandImprimir->click();
        stalls.stop();
        const double shownForMs = t.nsecsElapsed() / 1e6;
        worstAfter = std::max(worstAfter, stalls.longestAfterMs());
        std::printf("run %d: %d intervals: layout %.0f ms, %d pages; whole PDF %.0f ms (%.0f KB); "
                    "Imprimir to first page shown %lld ms (longest stall before it %lld ms); "
                    "longest stall after it %lld ms; preview open %.0f ms\n",
                    run + 1, kIntervals, layoutMs, document->pageCount(), pdfMs,
                    QFileInfo(pdf).size() / 1024.0, stalls.firstShownMs(), stalls.longestBeforeMs(),
                    stalls.longestAfterMs(), shownForMs);
    }
    std::printf("worst: whole PDF %.0f ms (goal under 2000 ms); stall after the first page %lld ms "
                "(goal none over 100 ms)\n",
                worstPdf, worstAfter);

    // The sheet of another device, so that the note does not change the interval report above.
    constexpr qint32 kLongNoteSerial = 654321;
    constexpr int kNoteLength = 131072;
    nbx::test::seedSheet(kLongNoteSerial);
    QString note = QStringLiteral("https://www.example.com/");
    const QString code = QStringLiteral("Leq=max(L1,L5);if(x>95){atenua();}else{sigue();}//");
    while (note.size() < kNoteLength)
        note += code;
    note.truncate(kNoteLength);
    {
        QSqlQuery q(nbx::mainDb());
        q.prepare(QStringLiteral("UPDATE Programacion SET TNota = ? WHERE LNumeroSerie = ?"));
        q.addBindValue(note);
        q.addBindValue(kLongNoteSerial);
        if (!q.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return 1;
        }
    }
    double worstNote = 0;
    for (int run = 0; run < 3; ++run) {
        const nbx::reports::PrintJob job = nbx::reports::prepareSheetReport(kLongNoteSerial, QStringLiteral("2.1"), {});
        QElapsedTimer t;
        t.start();
        const std::shared_ptr<const nbx::reports::ReportDocument> document = layOut(job);
        const double ms = t.nsecsElapsed() / 1e6;
        if (!document)
            return 1;
        worstNote = std::max(worstNote, ms);
        std::printf("run %d: sheet with a note of %d characters without a blank: layout %.0f ms, %d pages\n",
                    run + 1, kNoteLength, ms, document->pageCount());
    }
    std::printf("worst: sheet with the long note laid out in %.0f ms (goal under 300 ms)\n", worstNote);
    nbx::Database::close();
    return 0;
}
