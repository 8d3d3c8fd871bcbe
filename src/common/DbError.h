// A failure as a value: its code and its text, passed out by the function that met it and shown
// from the value itself.
#pragma once

#include <QString>

namespace nbx {

struct DbError {
    // A failure of the database or of a file carries SQLite's result code (0 when it has none) and
    // the library's or the system's own text; a box says what could not be done and why from the
    // code. A failure the program states itself carries its sentence, shown as it stands.
    enum class Kind { Database, Sentence };

    Kind kind = Kind::Database;
    int code = 0;
    QString text;

    static DbError sentence(const QString& text) { return {Kind::Sentence, 0, text}; }
    bool isSentence() const { return kind == Kind::Sentence; }
    // No failure.
    bool isEmpty() const { return code == 0 && text.isEmpty(); }
};

} // namespace nbx
