/*
 * Reads the settings section of the ini file and writes its defaults. One list of keys and
 * defaults serves both the first-start file and the rewriting of keys that would not read, so both
 * write the same values. readSettings reads each key as text. The numeric keys go through toByte,
 * and one that fails keeps its Settings default and adds a line to the caller's error list. A
 * language text maps in two steps: locale id to code, then code to column.
 */
#include "shell/Settings.h"

#include "common/IniFile.h"
#include "localisation/LangDesk.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <cmath>

namespace nbx {

namespace {
const QString kSection = QStringLiteral("Configuration");
}

LanguageChoice mapLanguage(const QString& iniText)
{
    return languageForCode(languageCodeForLocaleId(iniText));
}

LanguageChoice languageForCode(int code)
{
    // A code with no locale id becomes 3000, so the column is only ever looked up for a code that
    // has one.
    const int known = localeIdForLanguageCode(code).isEmpty() ? 3000 : code;
    return {known, languageColumnForCode(known)};
}

int systemLocaleId()
{
    // Only the language is compared, not the country, so every Spanish or every Portuguese locale
    // gives the same id.
    switch (QLocale::system().language()) {
    case QLocale::Spanish: return 1034;
    case QLocale::Catalan: return 1027;
    case QLocale::German: return 1031;
    case QLocale::French: return 1036;
    case QLocale::Italian: return 1040;
    case QLocale::Portuguese: return 2070;
    default: return 1033;
    }
}

QString byteFaultText(ByteFault fault)
{
    return fault == ByteFault::TypeMismatch ? QStringLiteral("Type mismatch") : QStringLiteral("Overflow");
}

std::optional<int> toByte(const QString& text, ByteFault* fault)
{
    const auto fails = [fault](ByteFault why) {
        if (fault)
            *fault = why;
        return std::nullopt;
    };
    bool ok = false;
    // Blanks around the number are dropped first. Empty text or text that is no number fails as
    // TypeMismatch, and so does a value that parses as infinity or NaN.
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return fails(ByteFault::TypeMismatch);
    const double r = std::nearbyint(v); // default rounding: halves to even
    // The range is checked after rounding. 255.4 gives 255, 255.5 rounds to 256 and is Overflow,
    // and -0.4 rounds to -0, which is not below 0 and gives 0.
    if (r < 0 || r > 255)
        return fails(ByteFault::Overflow);
    return static_cast<int>(r);
}

namespace {
// The keys of a first start, in their order, with their default values.
QList<std::pair<QString, QString>> defaultKeys()
{
    return {{QStringLiteral("SerialPort"), QStringLiteral("1")},
            {QStringLiteral("SerialDevice"), QString()},
            {QStringLiteral("User"), QString()},
            {QStringLiteral("Language"), QString::number(systemLocaleId())},
            {QStringLiteral("Modem"), QStringLiteral("0")},
            {QStringLiteral("TonePulse"), QStringLiteral("1")},
            {QStringLiteral("DialCode"), QString()},
            {QStringLiteral("ModemSpeed"), QStringLiteral("19200")}};
}
} // namespace

bool createDefaultIni(const QString& file)
{
    // An existing file is left exactly as it is and counts as success, whatever keys it holds.
    if (QFileInfo::exists(file))
        return true;
    IniFile ini(file);
    for (const auto& [key, value] : defaultKeys())
        ini.set(kSection, key, value);
    return ini.save();
}

bool writeDefaultKeys(const QString& file, const QStringList& keys)
{
    IniFile ini(file);
    for (const auto& [key, value] : defaultKeys())
        if (keys.contains(key, Qt::CaseInsensitive))
            ini.set(kSection, key, value);
    return ini.save();
}

Settings readSettings(const QString& file, QStringList* errors, QStringList* unreadable)
{
    Settings s;
    auto byteKey = [&](const char* key, int* target) {
        ByteFault why{};
        // Empty text fails as TypeMismatch. On any failure the target keeps its default (puertoCom
        // stays 1, for example), and errors, which must not be null, gets a line such as Overflow
        // (nbx70.ini: "Modem").
        const auto v = toByte(LeerIni(kSection, QLatin1String(key), QString(), file), &why);
        if (v) {
            *target = *v;
        } else {
            errors->append(QStringLiteral("%1 (%2: \"%3\")")
                               .arg(byteFaultText(why), QFileInfo(file).fileName(), QLatin1String(key)));
            if (unreadable)
                unreadable->append(QLatin1String(key));
        }
    };
    byteKey("SerialPort", &s.puertoCom);
    s.textoUsuario = LeerIni(kSection, QStringLiteral("User"), QString(), file);
    s.languageText = LeerIni(kSection, QStringLiteral("Language"), QString(), file);
    // Only an absent key counts as missing here, not an empty value. Without an unreadable list, a
    // missing Language stays empty text rather than taking the system's id.
    if (unreadable && !IniFile(file).contains(kSection, QStringLiteral("Language"))) {
        unreadable->append(QStringLiteral("Language"));
        s.languageText = QString::number(systemLocaleId());
    }
    byteKey("Modem", &s.conexionModem);
    byteKey("TonePulse", &s.marcadoTonos);
    s.prefijoMarcado = LeerIni(kSection, QStringLiteral("DialCode"), QString(), file);
    s.serialDevice = LeerIni(kSection, QStringLiteral("SerialDevice"), QString(), file);
    // velocidadModem is never read from the file and keeps 19200.
    return s;
}

} // namespace nbx
