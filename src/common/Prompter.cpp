/*
 * Supplies the program-wide prompter: the newest Prompter installed through setPrompter, or a
 * fallback that prints each message to standard error and answers at once.
 */
#include "common/Prompter.h"

#include <cstdio>

namespace nbx {

namespace {

class StderrPrompter : public Prompter {
public:
    Answer message(const QString& text, Icon, Buttons buttons) override
    {
        std::fprintf(stderr, "%s: %s\n", kAppTitle, qPrintable(displayText(text)));
        switch (buttons) {
        case Buttons::YesNo:
        // Answering with the first button lets a run without dialogs carry on as if accepted.
        case Buttons::YesNoCancel: return Answer::Yes;
        case Buttons::RetryCancel: return Answer::Retry;
        default: return Answer::Ok;
        }
    }
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
};

StderrPrompter g_fallback;
HookSlot<Prompter*> g_current;

} // namespace

Prompter& prompter()
{
    Prompter* p = g_current.current();
    return p ? *p : g_fallback;
}

HookRegistration setPrompter(Prompter* p) { return g_current.install(p); }

QString displayText(const QString& text)
{
    QString out = text;
    // CR LF is replaced before a lone CR, so each pair becomes one line break, not two.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

} // namespace nbx
