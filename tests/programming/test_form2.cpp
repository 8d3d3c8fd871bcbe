// The programming sheet window driven through its controls, on a temporary database.
#include "programming/ui/Form2.h"

#include "localisation/LangDesk.h"
#include "localisation/Strings.h"
#include "localisation/ui/TranslateForm.h"
#include "programming/SheetText.h"
#include "link/Link.h"
#include "programming/ui/IntervalGrid.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDatabase.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSet>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace nbx::test {

namespace {

// The fixed moment every sheet in these tests is dated with; a loaded sheet shows it as "05/03/26"
// and "09:07:03", which ChoosesTheSheetWhenItLoads checks.
const QDateTime kNow(QDate(2026, 3, 5), QTime(9, 7, 3));
// Handed to CreaProgramacio and Form2::setClock so dates and times never depend on when the test
// runs.
Clock fixedClock() { return [] { return kNow; }; }

// Runs the queued work (focus rules, posted messages).
void settle()
{
    // Several rounds rather than one, so work that queued work posts (a focus rule that then shows
    // a message) also runs before the test looks.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Types text into the focused widget; characters outside ASCII go as key events with their text
// (QTest::keyClicks cannot send them).
void type(QWidget* w, const QString& text)
{
    // Walks the text one character at a time, so each character reaches the widget's key filter
    // the way a user's keystroke would.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(w, c.toLatin1());
        } else {
            // Key code 0 with the character as the event's text, sent as press and release
            // straight to the widget; this is how "ñ" reaches MaskContacto.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }
}

// Focus first, then select all, so the typed text replaces the old contents instead of being
// appended; an empty text presses Delete on the selection, which leaves the field blank (the
// MaskMFast case).
void replaceText(QLineEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    if (text.isEmpty())
        QTest::keyClick(e, Qt::Key_Delete);
    else
        type(e, text);
}

// Members are destroyed in reverse order, so the form goes before the prompter and the temporary
// database it uses.
class Form2Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The programming state and the device serial are shared globals, so each test starts
        // unmodified and with NumeroSerieEqp 0, the "no device" case.
        programmingState() = ProgrammingState{};
        linkState().NumeroSerieEqp = 0;
    }

    // A default sheet from CreaProgramacio on the fixed clock, with only the serial (stored as
    // text) and the contact set by the caller.
    static SheetValues sheetOf(qint32 serial, const QString& contacto)
    {
        SheetValues s;
        ProgrammingState st;
        CreaProgramacio(s, st, fixedClock());
        s.numeroSerie = QString::number(serial);
        s.contacto = contacto;
        return s;
    }

    // Writes straight through the repository, so the sheets exist before the window is opened and
    // never go through the form.
    static void store(qint32 serial, const QString& contacto)
    {
        SheetRepository repo;
        DbError error;
        ASSERT_TRUE(repo.save(sheetOf(serial, contacto), kNow, &error)) << error.text.toStdString();
    }

    static QString storedContact(qint32 serial)
    {
        SheetRepository repo;
        SheetValues s;
        DbError error;
        if (!repo.load(serial, s, &error))
            return QStringLiteral("<none>");
        return s.contacto;
    }

    // Each call replaces the previous window; the clock is set before load so the shown date comes
    // from kNow, and the window must be active before load so focus rules and key events land on
    // it.
    Form2& open(std::optional<long> serial = std::nullopt)
    {
        form_ = std::make_unique<Form2>();
        form_->setClock(fixedClock());
        form_->show();
        form_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        form_->load(serial);
        settle();
        return *form_;
    }

    // Leaves the focused field with Tab and lets its rule run.
    static void leave(QWidget* w)
    {
        // Tab moves the focus out of the field, and leaving is what runs its rule; settle then
        // lets any posted follow-up run.
        QTest::keyClick(w, Qt::Key_Tab);
        settle();
    }

    int messagesWith(const QString& text) const
    {
        // Counts shown messages whose text matches exactly; the bool comparison adds 0 or 1 per
        // message.
        int n = 0;
        for (const auto& s : prompter_.shown)
            n += s.text == text;
        return n;
    }

    TempDatabase db_;
    ScriptedPrompter prompter_;
    std::unique_ptr<Form2> form_;
};

} // namespace

TEST_F(Form2Test, ChoosesTheSheetWhenItLoads)
{
    {
        Form2& f = open();
        // An empty table gives serial "0", and that blank sheet counts as modified (checked next),
        // unlike a loaded one.
        EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("0")) << "empty table: a blank sheet";
        EXPECT_TRUE(programmingState().fichaModificada);
    }
    // Stored out of order: the "first sheet" below is 100, not 300, the first one stored.
    store(300, QStringLiteral("C"));
    store(100, QStringLiteral("A"));
    store(200, QStringLiteral("B"));
    EXPECT_EQ(open().MaskNumeroSerie->text(), QStringLiteral("100")) << "no device: the first sheet";
    EXPECT_EQ(open(200).MaskNumeroSerie->text(), QStringLiteral("200")) << "command-line serial";
    // 999 has no sheet, so the window falls back to 200, the sheet the previous open showed.
    EXPECT_EQ(open(999).MaskNumeroSerie->text(), QStringLiteral("200"))
        << "an unknown command-line serial falls back to the device last shown";
    linkState().NumeroSerieEqp = 4242;
    EXPECT_EQ(open().MaskNumeroSerie->text(), QStringLiteral("0")) << "a device without a sheet: a blank sheet";
    linkState().NumeroSerieEqp = 300;
    Form2& f = open();
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("300"));
    EXPECT_EQ(f.MaskContacto->text(), QStringLiteral("C"));
    // A sheet loaded from the table starts unmodified.
    EXPECT_FALSE(programmingState().fichaModificada);
    // kNow printed as day/month/two-digit year and as hours:minutes:seconds.
    EXPECT_EQ(f.TextFecha->text(), QStringLiteral("05/03/26"));
    EXPECT_EQ(f.TextHora->text(), QStringLiteral("09:07:03"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("NBX-70"));
}

TEST_F(Form2Test, LimitRulesRunWhenAFieldIsLeft)
{
    Form2& f = open();
    // One field, the text typed into it, the text its leave rule must leave, and the tab page that
    // must be current afterwards.
    struct Case {
        QLineEdit* field;
        const char* typed;
        const char* after;
        int page; // the page shown afterwards
    };
    // Typed value against what the rule leaves, e.g. MaskDiaLocal 55 becomes 60 and 130 becomes
    // 120, MaskTLeq 1 becomes 2, a blank MaskMFast becomes 60; MaskDiaVei 30 stays as typed.
    const Case cases[] = {
        {f.MaskDiaLocal, "55", "60", 2},   {f.MaskDiaLocal, "130", "120", 2}, {f.MaskNitVei, "125", "120", 2},
        {f.MaskDiaVei, "30", "30", 2},     {f.MaskTLeq, "61", "60", 7},       {f.MaskTLeq, "1", "2", 7},
        {f.MaskRings, "0", "1", 8},        {f.MaskMFast, "", "60", 6},        {f.MaskTiempoAtenuacion, "1", "0", 4},
        {f.MaskTempsActLoc, "12", "10", 3},
    };
    for (const Case& c : cases) {
        // Back to page 0 before each case, so the check below shows the field's own page is
        // current again after the rule ran.
        f.SSTab2->setCurrentIndex(0);
        // The page that holds each field; in every case it equals c.page, so the rule keeps the
        // user on the field's page.
        const int home = f.MaskDiaLocal == c.field || f.MaskNitVei == c.field || f.MaskDiaVei == c.field ? 2
                         : c.field == f.MaskTLeq                                                          ? 7
                         : c.field == f.MaskRings                                                         ? 8
                         : c.field == f.MaskMFast                                                         ? 6
                         : c.field == f.MaskTiempoAtenuacion                                              ? 4
                                                                                                          : 3;
        f.SSTab2->setCurrentIndex(home);
        replaceText(c.field, QString::fromLatin1(c.typed));
        leave(c.field);
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.after)) << c.field->objectName().toStdString() << " " << c.typed;
        EXPECT_EQ(f.SSTab2->currentIndex(), c.page) << c.field->objectName().toStdString();
    }
    // Every correction above is silent: no message is shown.
    EXPECT_TRUE(prompter_.shown.isEmpty());
}

TEST_F(Form2Test, KeysAndClicksThatMarkTheSheet)
{
    store(100, QStringLiteral("Ana"));
    Form2& f = open();
    auto flag = [] { return programmingState().fichaModificada; };
    auto reset = [] { programmingState().fichaModificada = false; };

    // The version box takes focus but a key in it changes nothing and leaves the sheet unmarked.
    f.MaskVersion->setFocus();
    type(f.MaskVersion, QStringLiteral("9"));
    EXPECT_FALSE(flag()) << "the version box ignores keys";
    f.MaskNumeroSerie->setFocus();
    type(f.MaskNumeroSerie, QStringLiteral("9"));
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("100"));
    EXPECT_TRUE(flag()) << "a key in the serial box marks the sheet although nothing changes";
    reset();

    // The CMI box is forced visible so the click reaches it; clicking it alone must not mark the
    // sheet.
    f.SSTab2->setCurrentIndex(3);
    f.CheckApliCorrecioGlobal->setVisible(true);
    QTest::mouseClick(f.CheckApliCorrecioGlobal, Qt::LeftButton);
    EXPECT_FALSE(flag()) << "the CMI box alone does not mark the sheet";
    f.SSTab2->setCurrentIndex(0);
    settle();
    const bool before = f.CheckCambioHora->isChecked();
    // Clicked on its indicator at x=8, where a user would click, so the check state really flips.
    QTest::mouseClick(f.CheckCambioHora, Qt::LeftButton, {}, QPoint(8, f.CheckCambioHora->height() / 2));
    EXPECT_NE(f.CheckCambioHora->isChecked(), before);
    EXPECT_TRUE(flag());
    reset();

    f.SSTab2->setCurrentIndex(2);
    // "9 0" with a blank in the middle: the blank is dropped (giving "90") and the sheet is still
    // marked.
    replaceText(f.MaskDiaLocal, QStringLiteral("9 0"));
    EXPECT_EQ(f.MaskDiaLocal->text(), QStringLiteral("90")) << "blanks are dropped";
    EXPECT_TRUE(flag());

    reset();
    f.TextNota->setFocus();
    type(f.TextNota, QStringLiteral("n"));
    EXPECT_TRUE(flag()) << "the note";

    f.MaskContacto->setFocus();
    // Cursor to the end so the typed characters are appended to "Ana".
    f.MaskContacto->end(false);
    // "+" and "-" are refused while "ñ" is accepted: "Ana" becomes "Anañ".
    type(f.MaskContacto, QStringLiteral("+-ñ"));
    EXPECT_EQ(f.MaskContacto->text(), QStringLiteral("Anañ")) << "+ and - never reach a field";
    f.SSTab2->setCurrentIndex(5);
    // The same "-" is kept in an octave correction, so the filtering depends on the field.
    replaceText(f.MaskOctava[0], QStringLiteral("-5"));
    EXPECT_EQ(f.MaskOctava[0]->text(), QStringLiteral("-5")) << "octave corrections may be negative";
}

TEST_F(Form2Test, APasteMarksTheSheetLikeTyping)
{
    store(100, QStringLiteral("Ana"));
    Form2& f = open();
    // One clipboard text pasted into a line field and into the note, each paste checked for
    // marking the sheet.
    QGuiApplication::clipboard()->setText(QStringLiteral("93 555"));
    for (QWidget* w : {static_cast<QWidget*>(f.MaskTelefono), static_cast<QWidget*>(f.TextNota)}) {
        // Cleared before each paste, so each widget has to mark the sheet on its own.
        programmingState().fichaModificada = false;
        if (auto* line = qobject_cast<QLineEdit*>(w))
            line->paste(); // what the context menu's Paste does
        else
            f.TextNota->paste();
        EXPECT_TRUE(programmingState().fichaModificada) << w->objectName().toStdString();
    }
    // Read back through f.sheet(), so the pasted text reaches the sheet values and not only the
    // widget.
    EXPECT_TRUE(f.sheet().telefono.endsWith(QStringLiteral("93 555")));
}

TEST_F(Form2Test, SheetDateIsTypedAsTwoDigitYears)
{
    Form2& f = open();
    programmingState().fichaModificada = false;
    // Two-digit years: "06" reads as 2006 and "49" as 2049, while the sheet keeps the text exactly
    // as typed.
    for (const auto& [typed, year] : {std::pair{"24/12/06", 2006}, std::pair{"01/02/49", 2049}}) {
        replaceText(f.MaskFecha, QString::fromLatin1(typed));
        leave(f.MaskFecha);
        // value_or(QDate()) turns a failed parse into year 0, so an unreadable date fails the
        // check instead of crashing.
        EXPECT_EQ(parseSheetDate(f.sheet().fecha).value_or(QDate()).year(), year) << typed;
        EXPECT_EQ(f.sheet().fecha, QString::fromLatin1(typed));
    }
    EXPECT_TRUE(programmingState().fichaModificada);
    EXPECT_TRUE(prompter_.shown.isEmpty());
}

TEST_F(Form2Test, SheetDateIsTypedWholeWithItsSlashes)
{
    Form2& f = open();
    // Each case sets a starting date (or none) and types a whole date with its slashes; "5/11/26"
    // is stored padded as "05/11/26".
    const struct {
        const char* typed;
        bool blank; // the sheet shows no date before the typing
        const char* want;
    } cases[] = {{"15/03/06", false, "15/03/06"}, {"5/11/26", false, "05/11/26"}, {"31/12/07", true, "31/12/07"}};
    for (const auto& c : cases) {
        SheetValues v = f.sheet();
        v.fecha = c.blank ? QString() : QStringLiteral("08/12/26");
        // The starting date is shown through showSheet before typing, so the blank case really
        // starts with no date.
        f.showSheet(v);
        replaceText(f.MaskFecha, QString::fromLatin1(c.typed));
        leave(f.MaskFecha);
        EXPECT_EQ(f.sheet().fecha, QString::fromLatin1(c.want)) << c.typed;
    }
    EXPECT_TRUE(prompter_.shown.isEmpty());
}

TEST_F(Form2Test, LeavingAModifiedSheetAsksToSave)
{
    store(100, QStringLiteral("Ana"));
    store(200, QStringLiteral("Luis"));
    Form2& f = open();
    f.MaskContacto->setFocus();
    f.MaskContacto->end(false);
    type(f.MaskContacto, QStringLiteral("X"));

    // Answers are scripted before the click that asks, since the question is shown while the click
    // is handled.
    prompter_.answer(Prompter::Answer::Cancel);
    f.SSCommandSiguiente->click();
    ASSERT_EQ(prompter_.shown.size(), 1);
    EXPECT_EQ(prompter_.shown[0].text, GetS(23));
    EXPECT_EQ(prompter_.shown[0].buttons, Prompter::Buttons::OkCancel);
    // Cancel still moves to the next sheet (200); the edit is dropped, the flag cleared and 100
    // keeps "Ana".
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("200")) << "Cancel goes on without saving";
    EXPECT_FALSE(programmingState().fichaModificada);
    EXPECT_EQ(storedContact(100), QStringLiteral("Ana"));

    f.MaskContacto->setFocus();
    f.MaskContacto->end(false);
    type(f.MaskContacto, QStringLiteral("Z"));
    // Ok saves the current sheet (200 becomes "LuisZ") and then moves back to 100.
    prompter_.answer(Prompter::Answer::Ok);
    f.SSCommandAnterior->click();
    EXPECT_EQ(storedContact(200), QStringLiteral("LuisZ"));
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("100"));

    // A save that fails keeps the user on the sheet with the edits.
    f.SSTab2->setCurrentIndex(2);
    // A blank MaskDiaLocal is what makes the following save fail.
    f.MaskDiaLocal->setText(QString());
    f.MaskContacto->setFocus();
    type(f.MaskContacto, QStringLiteral("Q"));
    prompter_.answer(Prompter::Answer::Ok);
    f.SSCommandSiguiente->click();
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("100"));
    EXPECT_TRUE(f.MaskContacto->text().endsWith(QLatin1Char('Q')));
    EXPECT_TRUE(programmingState().fichaModificada);
    // The failed save ends with a Critical message, while the sheet, its edits and the modified
    // flag all stay.
    EXPECT_EQ(prompter_.shown.last().icon, Prompter::Icon::Critical);

    // The close box asks too; a failed save keeps the window open.
    const int before = prompter_.shown.size();
    prompter_.answer(Prompter::Answer::Ok);
    // close() returns false: the window asks, the save fails and the close is refused.
    EXPECT_FALSE(f.close());
    EXPECT_GT(prompter_.shown.size(), before);
    // Once the field holds a valid value the same Ok saves, the window closes and the stored
    // contact matches the field.
    f.MaskDiaLocal->setText(QStringLiteral("80"));
    prompter_.answer(Prompter::Answer::Ok);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(storedContact(100), f.MaskContacto->text());
}

TEST_F(Form2Test, GridRefusesAnEndBeforeItsStart)
{
    store(100, QStringLiteral("Ana"));
    Form2& f = open();
    IntervalGridView* grid = f.TDBGrid1;
    IntervalModel* model = f.intervalModel();

    // Opens the editor on a cell of row 0, replaces its text, commits with Return and lets the
    // grid's rules run.
    auto editCell = [&](int column, const QString& text) {
        const QModelIndex index = model->index(0, column);
        grid->setFocus();
        grid->setCurrentIndex(index);
        grid->edit(index);
        QWidget* editor = QApplication::focusWidget();
        // The grid keeping the focus would mean no editor opened; an ASSERT here only leaves the
        // lambda.
        ASSERT_NE(editor, grid) << "an editor is open";
        auto* line = qobject_cast<QLineEdit*>(editor);
        ASSERT_NE(line, nullptr);
        line->selectAll();
        type(line, text);
        QTest::keyClick(line, Qt::Key_Return);
        settle();
    };
    // Typing a start date into column 1 also fills column 3 with the same date and column 4 with
    // "00:01", as the next two checks show.
    editCell(1, QStringLiteral("+15/03/06-")); // "+" and "-" never reach a cell either
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("15/03/06"));
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("00:01"));
    EXPECT_TRUE(prompter_.shown.isEmpty());
    // Committing a cell does not mark the sheet yet; leaving the grid does, checked further on.
    EXPECT_FALSE(programmingState().fichaModificada) << "the grid marks the sheet when it is left";

    // End time 00:00 on the same date as the start at 00:01 ends before it: message GetS(24) with
    // no icon, and the old value is kept.
    editCell(4, QStringLiteral("00:00"));
    ASSERT_EQ(prompter_.shown.size(), 1);
    EXPECT_EQ(prompter_.shown[0].text, GetS(24));
    EXPECT_EQ(prompter_.shown[0].icon, Prompter::Icon::None);
    EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("00:01")) << "the refused cell keeps its value";

    // Moving the focus out of the grid is what marks the sheet and brings the cells into
    // f.sheet().
    f.MaskContacto->setFocus();
    settle();
    EXPECT_TRUE(programmingState().fichaModificada);
    const SheetValues v = f.sheet();
    EXPECT_EQ(v.intervals.fechaIni[0], QStringLiteral("15/03/06"));
    EXPECT_EQ(v.intervals.horaFi[0], QStringLiteral("00:01"));

    // A pending edit reaches the sheet that is saved.
    prompter_.answer(Prompter::Answer::Ok);
    const QModelIndex index = model->index(1, 1);
    grid->setFocus();
    grid->setCurrentIndex(index);
    grid->edit(index);
    auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(line, nullptr);
    type(line, QStringLiteral("01/04/06"));
    // Saving with the editor still open: the stored sheet must hold the typed start date, and row
    // 1's end date filled from it as row 0's was.
    f.SSCommandGrabar_Click();
    SheetRepository repo;
    SheetValues stored;
    DbError error;
    ASSERT_TRUE(repo.load(100, stored, &error));
    EXPECT_EQ(stored.intervals.fechaIni[0], QStringLiteral("15/03/06"));
    EXPECT_EQ(stored.intervals.fechaIni[1], QStringLiteral("01/04/06"));
    EXPECT_EQ(stored.intervals.fechaFi[1], QStringLiteral("01/04/06"));
}

TEST_F(Form2Test, GridCellLeftUnchangedIsNotValidated)
{
    Form2& f = open();
    // Column 4 of an empty row, which holds "00:00".
    const QModelIndex index = f.intervalModel()->index(0, 4); // end time of an empty interval
    f.TDBGrid1->setFocus();
    f.TDBGrid1->setCurrentIndex(index);
    f.TDBGrid1->edit(index);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, f.TDBGrid1) << "an editor is open";
    // Return without typing anything: the cell is not checked against its start, so no message,
    // and the value stays.
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_TRUE(prompter_.shown.isEmpty());
    EXPECT_EQ(index.data().toString(), QStringLiteral("00:00"));
}

TEST_F(Form2Test, NavigatesSearchesAndDeletes)
{
    store(300, QStringLiteral("Ana"));
    store(100, QStringLiteral("O'Brien"));
    store(200, QStringLiteral("Luis"));
    Form2& f = open();
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("100"));

    // Sheets run in serial order 100, 200, 300; stepping past either end beeps and stays put.
    f.SSCommandAnterior->click();
    EXPECT_EQ(prompter_.beeps, 1) << "no sheet before the first";
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("100"));
    f.SSCommandSiguiente->click();
    f.SSCommandSiguiente->click();
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("300"));
    f.SSCommandSiguiente->click();
    EXPECT_EQ(prompter_.beeps, 2);
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("300"));

    // Search on the header field that last had the focus; the Buscar button keeps it.
    f.MaskContacto->setFocus();
    // A real mouse click at (2,2), so the search uses MaskContacto, the header field that last had
    // the focus.
    QTest::mouseClick(f.SSCommandBuscar, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(f.campoActual(), QStringLiteral("MaskContacto"));
    // No input was scripted, so the prompt was cancelled and nothing changed; its text joins
    // GetS(20) and GetS(5) with a space.
    ASSERT_EQ(prompter_.prompts.size(), 1) << "cancelled input";
    EXPECT_EQ(prompter_.prompts[0], GetS(20) + QStringLiteral(" ") + GetS(5));
    // Lower case and a quote in the search text still find "O'Brien" (sheet 100).
    prompter_.input(QStringLiteral("o'b"));
    f.SSCommandBuscar->click();
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("100"));
    prompter_.input(QStringLiteral("nobody"));
    f.SSCommandBuscar->click();
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("100")) << "no match changes nothing";
    f.SSCommandSiguiente->click();
    // Next goes on from 100, the sheet the search showed, to 200.
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("200")) << "navigation goes on from the sheet shown";

    f.SSTab2->setCurrentIndex(2);
    f.MaskDiaLocal->setFocus();
    settle();
    // Focusing a level field clears the remembered header field.
    EXPECT_TRUE(f.campoActual().isEmpty());
    f.SSCommandBuscar->click();
    // Still three prompts (cancelled, "o'b", "nobody"): with no header field remembered Buscar
    // asks nothing.
    EXPECT_EQ(prompter_.prompts.size(), 3) << "after a level field Buscar asks nothing";

    // Delete: the sheet shown goes, the first sheet is shown; the last one leaves a blank sheet.
    prompter_.answer(Prompter::Answer::Cancel);
    // Cancel on the confirmation (GetS(27)) keeps sheet 200.
    f.SSCommandBorrar->click();
    EXPECT_EQ(prompter_.shown.last().text, GetS(27));
    EXPECT_EQ(storedContact(200), QStringLiteral("Luis"));
    prompter_.answer(Prompter::Answer::Ok);
    // After Ok, 200 is deleted and 100, the first sheet, is shown; deleting 100 and then 300
    // leaves the blank sheet "0".
    f.SSCommandBorrar->click();
    EXPECT_EQ(storedContact(200), QStringLiteral("<none>"));
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("100"));
    prompter_.answer(Prompter::Answer::Ok);
    f.SSCommandBorrar->click();
    prompter_.answer(Prompter::Answer::Ok);
    f.SSCommandBorrar->click();
    EXPECT_EQ(f.MaskNumeroSerie->text(), QStringLiteral("0"));
    EXPECT_EQ(storedContact(300), QStringLiteral("<none>"));

    // Nothing to save or delete on a blank sheet.
    const int shown = prompter_.shown.size();
    f.SSCommandGrabar->click();
    f.SSCommandBorrar->click();
    EXPECT_EQ(prompter_.shown.size(), shown);
}

TEST_F(Form2Test, SaveAsksFirstAndStoresWhatIsShown)
{
    store(100, QStringLiteral("Ana"));
    Form2& f = open();
    // setText from code does not mark the sheet; only user edits do.
    f.MaskContacto->setText(QStringLiteral("Ana María"));
    EXPECT_FALSE(programmingState().fichaModificada);
    // A date picked in the calendar; the box left for its arrow is checked first.
    f.SSTab2->setCurrentIndex(2);
    f.MaskDiaLocal->setFocus();
    f.MaskDiaLocal->setText(QStringLiteral("55"));
    // The date box's first action opens the calendar; the focused MaskDiaLocal is checked first,
    // turning 55 into 60.
    f.MaskFecha->actions().constFirst()->trigger();
    EXPECT_EQ(f.MaskDiaLocal->text(), QStringLiteral("60"));
    auto* calendar = f.findChild<QCalendarWidget*>();
    ASSERT_TRUE(calendar && calendar->isVisible());
    // Picking a day closes the calendar, writes the date and marks the sheet.
    emit calendar->clicked(QDate(2006, 12, 24));
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_TRUE(programmingState().fichaModificada);
    // Cancel on the save question stores nothing; Ok then saves, so two questions were shown.
    prompter_.answer(Prompter::Answer::Cancel);
    f.SSCommandGrabar->click();
    EXPECT_EQ(storedContact(100), QStringLiteral("Ana"));
    prompter_.answer(Prompter::Answer::Ok);
    f.SSCommandGrabar->click();
    EXPECT_EQ(prompter_.shown.size(), 2);
    EXPECT_EQ(storedContact(100), QStringLiteral("Ana María"));
    SheetRepository repo;
    SheetValues stored;
    DbError error;
    ASSERT_TRUE(repo.load(100, stored, &error));
    EXPECT_EQ(stored.fecha, QStringLiteral("24/12/06"));
    // textFecha and textHora are taken from the stored sheet, so the comparison covers every other
    // field of what the form shows.
    EXPECT_EQ(stored, [&] {
        SheetValues shown = f.sheet();
        shown.textFecha = stored.textFecha;
        shown.textHora = stored.textHora;
        return shown;
    }());
}

TEST_F(Form2Test, BusyStateGivesTheButtonsBack)
{
    Form2& f = open();
    // Imprimir starts disabled, which the second toggle must not undo.
    EXPECT_FALSE(f.SSCommandImprimir->isEnabled());
    // The first call enters the busy state: Grabar off, Exit still on, and the window refuses to
    // close.
    f.CanviaEstatBotons();
    EXPECT_FALSE(f.SSCommandGrabar->isEnabled());
    EXPECT_TRUE(f.SSCommandExit->isEnabled());
    EXPECT_FALSE(f.close()) << "the window stays while an operation runs";
    // The second call gives back the buttons that were enabled before, and only those.
    f.CanviaEstatBotons();
    EXPECT_TRUE(f.SSCommandGrabar->isEnabled());
    EXPECT_FALSE(f.SSCommandImprimir->isEnabled()) << "a disabled button stays disabled";
    EXPECT_TRUE(f.close());
}

} // namespace nbx::test

namespace nbx::test {

TEST(Form2Design, DesignedTextsAreTranslatedWithoutLoading)
{
    TempDatabase db;
    // Only constructed, never loaded, so the fields stay empty and only designed texts are
    // present.
    Form2 f; // constructed only, as the string export does
    EXPECT_TRUE(f.MaskNumeroSerie->text().isEmpty());
    EXPECT_TRUE(f.MaskContacto->text().isEmpty());

    // Translatable keys from three places: each designed control's Caption, every tab caption and
    // the grid's own texts.
    QStringList keys;
    for (QObject* o : designedControls(&f))
        keys << GetPropertyValue(o, QStringLiteral("Caption"));
    for (int i = 0; i < f.SSTab2->count(); ++i)
        keys << f.SSTab2->tabText(i);
    keys += f.TDBGrid1->texts();
    for (const char* designed :
         {"Reloj", "Horarios sesion", "Normativa", "Tipo de actuación", "Tiempo atenuación", "Aislamiento acústico",
          "LFmax", "Tiempo de Leq", "Parámetros módem", "0 - Sin atenuación de 60dB",
          "Rings antes de que el modem decuelgue:", "(Cambiar la hora automáticamente según el horario de verano)",
          "INTERVALOS INHABILES", "Empieza:", "Termina:", "N", "Fecha", "Hora", "N. Serie:", "Versión:", "Fecha:",
          "Contacto:", "Local:", "Dirección:", "Población:", "Teléfono:"})
        EXPECT_TRUE(keys.contains(QString::fromUtf8(designed))) << designed;

    // The width test pads every text it translates: tab captions and grid captions included.
    LangDesk engine;
    // The width test pads each translated text with "W": "Reloj" becomes "RelojWWWW", "N" becomes
    // "NW", "Grabar" becomes "GrabarWWWWW".
    engine.setBTestStrWidth(true);
    TranslateForm(&f, engine);
    EXPECT_EQ(f.SSTab2->tabText(0), QStringLiteral("RelojWWWW"));
    EXPECT_EQ(f.intervalModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("NW"));
    EXPECT_EQ(f.SSCommandGrabar->text(), QStringLiteral("GrabarWWWWW"));
    // Field contents are not treated as texts and stay empty.
    EXPECT_TRUE(f.MaskContacto->text().isEmpty()) << "field contents are not texts to translate";
}

TEST(Form2Design, EveryInputHasANameForAssistiveTechnology)
{
    TempDatabase db;
    Form2 f;
    // Widgets named by some label's buddy already have an accessible name through that label.
    QSet<const QWidget*> buddies;
    for (const QLabel* l : f.findChildren<QLabel*>())
        if (l->buddy())
            buddies.insert(l->buddy());
    const QList<QWidget*> all = f.findChildren<QWidget*>();
    int inputs = 0;
    for (const QWidget* w : all) {
        // Counted as inputs: line edits, spin boxes, plain text edits and item views.
        const bool input = qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
                           || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w);
        // Unnamed widgets and those whose names begin with "qt_" are skipped, so only the sheet's
        // own named fields are counted.
        if (!input || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        ++inputs;
        // Each named input needs a buddy label or its own accessible name.
        EXPECT_TRUE(buddies.contains(w) || !w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
    // 49 named inputs in all, so a field added or removed shows up here.
    EXPECT_EQ(inputs, 49) << "every field of the sheet";
}

} // namespace nbx::test
