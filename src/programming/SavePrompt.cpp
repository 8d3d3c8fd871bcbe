/*
 * Asks whether to save the shown sheet and saves through a callback, either before the sheet is
 * left or from the save button. A serial that reads as 0, whether the blank sheet's "0" or text
 * that is not a number, never prompts. The repository overloads pass GrabaProgramacio as the
 * callback, which reports its own failures.
 */
#include "programming/SavePrompt.h"

#include "common/Prompter.h"
#include "localisation/Strings.h"
#include "programming/SheetText.h"

namespace nbx {

namespace {

bool serialIsZero(const SheetValues& sheet)
{
    // Read with boxNumber's default locale; no value counts as zero.
    const std::optional<double> v = boxNumber(sheet.numeroSerie);
    return !v || *v == 0.0;
}

bool userWantsToSave()
{
    return prompter().message(GetS(23), Prompter::Icon::Question, Prompter::Buttons::OkCancel)
           == Prompter::Answer::Ok;
}

} // namespace

LeaveDecision Modificat(const SheetValues& sheet, const ProgrammingState& state, const std::function<bool()>& graba)
{
    // A zero serial or an unmodified sheet goes on without asking.
    if (serialIsZero(sheet) || !state.fichaModificada)
        return LeaveDecision::Proceed;
    if (!userWantsToSave())
        return LeaveDecision::Proceed;
    // Only a failed save after OK keeps the caller on the sheet.
    return graba() ? LeaveDecision::Proceed : LeaveDecision::Abort;
}

LeaveDecision Modificat(SheetValues& sheet, ProgrammingState& state, SheetRepository& repo, const Clock& now)
{
    return Modificat(sheet, state, [&] { return GrabaProgramacio(sheet, state, repo, now); });
}

bool GrabarConConfirmacion(const SheetValues& sheet, const std::function<bool()>& graba)
{
    // Evaluated in order: a zero serial returns false with no question, and Cancel returns false
    // with no save.
    return !serialIsZero(sheet) && userWantsToSave() && graba();
}

bool GrabarConConfirmacion(SheetValues& sheet, ProgrammingState& state, SheetRepository& repo, const Clock& now)
{
    return GrabarConConfirmacion(sheet, [&] { return GrabaProgramacio(sheet, state, repo, now); });
}

} // namespace nbx
