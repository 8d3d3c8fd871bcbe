// A prompter for tests: records every message and answers from a script.
#pragma once

#include "common/Prompter.h"

#include <QList>
#include <QString>
#include <deque>
#include <functional>

namespace nbx::test {

class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString text;
        Icon icon;
        Buttons buttons;
    };

    // Answers for the next questions, in order. When the script runs out, messages get their
    // first button and inputs are cancelled.
    void answer(Answer a) { answers_.push_back(a); }
    void input(const QString& text) { inputs_.push_back({true, text}); }
    void cancelInput() { inputs_.push_back({false, QString()}); }
    // Drops the answers not used yet.
    void forgetAnswers() { answers_.clear(); }

    Answer message(const QString& text, Icon icon, Buttons buttons) override;
    std::optional<QString> inputText(const QString& prompt, const QString& title,
                                     const QString& defaultText) override;
    void beep() override { ++beeps; }

    // Called as each message shows, before it is answered (a box runs the events meanwhile).
    std::function<void(const QString& text)> onMessage;
    QList<Shown> shown;         // every message, in order
    QList<QString> prompts;     // every input prompt, in order
    int beeps = 0;

    bool sawText(const QString& text) const;

private:
    std::deque<Answer> answers_;
    std::deque<std::pair<bool, QString>> inputs_; // (answered, text)
    const HookRegistration installed_ = setPrompter(this); // the program's prompter while it lives
};

} // namespace nbx::test
