/*
 * Holds the password rules of the two password dialogs as static functions that read and write
 * LinkState, and the program-wide asker used by a link session. Each load empties NuevaPassword
 * and returns PasswordActual for the text box. A current password that is cancelled or empty sets
 * PasswordCancelada. A new password that is cancelled or refused becomes kCancelarPassword.
 * passwordAsker falls back to an asker that cancels every request whenever no hook is installed.
 */
#include "link/Passwords.h"

#include "common/Cp1252.h"
#include "common/Prompter.h"
#include "link/LinkState.h"
#include "localisation/Strings.h"

namespace nbx {

QString padPassword(const QString& p)
{
    // "ab" gains two blanks and becomes "ab  ". Empty text, four characters and anything longer
    // come back as they were.
    if (p.size() >= 1 && p.size() <= 3)
        return p + QString(kPasswordMaxLength - p.size(), QLatin1Char(' '));
    return p;
}

bool isValidPasswordText(const QString& text)
{
    if (text.size() > kPasswordMaxLength)
        return false;
    for (QChar c : text) {
        if (!c.isPrint() || c.isSurrogate())
            return false;
        const QString one(c);
        // A character passes only if a round trip through Windows-1252 gives it back unchanged, so
        // one that code page cannot hold fails.
        if (cp1252ToUnicode(unicodeToCp1252(one)) != one)
            return false;
    }
    return true;
}

QString CurrentPasswordLogic::load(LinkState& st)
{
    st.NuevaPassword.clear();
    st.PasswordCancelada = false;
    return st.PasswordActual;
}

void CurrentPasswordLogic::accept(LinkState& st, const QString& text)
{
    st.PasswordActual = padPassword(text);
    // padPassword keeps empty text empty, so only an empty entry reaches this branch.
    if (st.PasswordActual.isEmpty()) {
        prompter().message(GetS(107), Prompter::Icon::Critical);
        st.PasswordCancelada = true;
    }
}

void CurrentPasswordLogic::cancel(LinkState& st) { st.PasswordCancelada = true; }

QString NewPasswordLogic::load(LinkState& st)
{
    st.NuevaPassword.clear();
    return st.PasswordActual;
}

bool NewPasswordLogic::confirmationLeft(LinkState& st, const QString& newText,
                                        const QString& confirmText)
{
    if (confirmText != newText) {
        prompter().message(GetS(114), Prompter::Icon::Critical);
        return false;
    }
    st.NuevaPassword = confirmText;
    return true;
}

void NewPasswordLogic::accept(LinkState& st, const QString& current, const QString& newText,
                              const QString& confirmText, bool panelVisible)
{
    st.PasswordActual = padPassword(current);
    if (!panelVisible) {
        st.NuevaPassword.clear();
    } else if (!newText.isEmpty() && newText == confirmText) {
        st.NuevaPassword = padPassword(newText);
    } else {
        prompter().message(GetS(109), Prompter::Icon::Critical);
        st.NuevaPassword = kCancelarPassword;
    }
    // An empty current password overrides a new password that was just taken, cancelling the
    // change.
    if (st.PasswordActual.isEmpty()) {
        st.NuevaPassword = kCancelarPassword;
        prompter().message(GetS(111), Prompter::Icon::Critical);
    }
}

void NewPasswordLogic::cancel(LinkState& st) { st.NuevaPassword = kCancelarPassword; }

namespace {
class CancellingAsker : public PasswordAsker {
public:
    void askCurrentPassword(LinkState& st) override { st.PasswordCancelada = true; }
    void askNewPassword(LinkState& st) override { st.NuevaPassword = kCancelarPassword; }
};
CancellingAsker g_cancelling;
HookSlot<PasswordAsker*> g_asker;
} // namespace

PasswordAsker& passwordAsker()
{
    PasswordAsker* a = g_asker.current();
    // With no hook installed, this falls back to the cancelling asker.
    return a ? *a : g_cancelling;
}

HookRegistration setPasswordAsker(PasswordAsker* asker) { return g_asker.install(asker); }

} // namespace nbx
