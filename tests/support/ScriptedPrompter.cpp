/*
 * Records each message and prompt and answers them from two queues, one for messages and one for
 * text inputs, falling back to defaults when a queue is empty.
 */
#include "ScriptedPrompter.h"

namespace nbx::test {

Prompter::Answer ScriptedPrompter::message(const QString& text, Icon icon, Buttons buttons)
{
    shown.append({text, icon, buttons});
    if (onMessage)
        onMessage(text);
    if (!answers_.empty()) {
        Answer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    // Without a scripted answer: Yes for YesNo and YesNoCancel, Retry for RetryCancel, Ok
    // otherwise.
    switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    case Buttons::RetryCancel: return Answer::Retry;
    default: return Answer::Ok;
    }
}

std::optional<QString> ScriptedPrompter::inputText(const QString& prompt, const QString&,
                                                   const QString&)
{
    // The prompt is recorded even when no input is scripted.
    prompts.append(prompt);
    if (inputs_.empty())
        return std::nullopt;
    const auto [answered, text] = inputs_.front();
    inputs_.pop_front();
    // An entry queued by cancelInput() yields no text.
    if (!answered)
        return std::nullopt;
    return text;
}

bool ScriptedPrompter::sawText(const QString& text) const
{
    for (const auto& s : shown)
        if (s.text == text)
            return true;
    return false;
}

} // namespace nbx::test
