/*
 * Turns the port and modem settings of the communications dialog into the link's state, and back.
 * load copies the state into a CommChoice. accept parses the port text, updates the state, writes
 * six keys to the ini file, saves the link settings to the database when one is open, and renames
 * the link's port. The port list always holds ttyS0 to ttyS15, followed by detected ports not
 * already among them.
 */
#include "link/CommSettings.h"

#include "common/AppState.h"
#include "common/ConfiguracionRepo.h"
#include "common/Database.h"
#include "common/IniFile.h"
#include "common/Prompter.h"
#include "link/Link.h"
#include "link/Modem.h"
#include "localisation/DatabaseFailure.h"
#include "localisation/Strings.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

namespace nbx {

QStringList CommSettings::portItems(const QStringList& detected)
{
    QStringList items;
    // These sixteen names are listed even when the machine has none of them.
    for (int i = 0; i < 16; ++i)
        items << QStringLiteral("ttyS%1").arg(i);
    for (const QString& d : detected)
        if (!items.contains(d))
            items << d;
    return items;
}

QStringList CommSettings::detectedPorts()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    names.sort();
    return names;
}

QString CommSettings::portText(const LinkState& st) { return st.portName(); }

CommChoice CommSettings::load(const LinkState& st)
{
    CommChoice c;
    c.port = portText(st);
    c.modem = st.ConexionModem != 0;
    c.tone = st.MarcadoTonos == 1;
    c.prefix = st.PrefijoMarcado;
    return c;
}

bool CommSettings::parsePort(const QString& text, int* number, QString* device)
{
    const QString t = text.trimmed();
    // Text holding control characters is refused, not cleaned.
    if (t.isEmpty() || withoutControls(t) != t)
        return false;
    static const QRegularExpression ttyS(QStringLiteral("^(?:/dev/)?ttyS(\\d{1,2})$"));
    static const QRegularExpression legacy(QStringLiteral("^\\d{1,2}$"));
    // ttyS0 to ttyS15, with or without /dev/, become numbers 1 to 16 with no device: ttyS3 gives
    // 4. ttyS16 fails the check and is kept as a device name.
    if (const auto m = ttyS.match(t); m.hasMatch() && m.captured(1).toInt() <= 15) {
        *number = m.captured(1).toInt() + 1;
        device->clear();
        return true;
    }
    // A bare 1 to 16 is taken as it is, and 0 or 17 to 99 is refused. Three digits do not match
    // and become a device name.
    if (legacy.match(t).hasMatch()) {
        const int n = t.toInt();
        if (n < 1 || n > 16)
            return false;
        *number = n;
        device->clear();
        return true;
    }
    *device = t;
    return true;
}

bool CommSettings::accept(Link& link, const CommChoice& choice, const QString& iniFile)
{
    if (DeviceOperationGuard::running()) { // the port is in use by a device operation
        prompter().beep();
        return false;
    }
    LinkState& st = link.state;
    int number = st.PuertoCom;
    QString device;
    // Nothing in the state changes before the port text is accepted.
    if (!parsePort(choice.port, &number, &device)) {
        prompter().message(GetS(106), Prompter::Icon::Critical);
        return false;
    }
    st.PuertoCom = number;
    st.SerialDevice = device;
    st.PrefijoMarcado = withoutControls(choice.prefix);
    st.ConexionModem = choice.modem ? 1 : 0;
    st.MarcadoTonos = choice.tone ? 1 : 0;
    // The speed is always 19200, whatever the choice.
    st.VelocidadModem = 19200;

    const QString section = QStringLiteral("Configuration");
    const std::pair<const char*, QString> keys[] = {
        {"SerialPort", QString::number(st.PuertoCom)},
        {"SerialDevice", st.SerialDevice},
        {"Modem", QString::number(st.ConexionModem)},
        {"TonePulse", QString::number(st.MarcadoTonos)},
        {"DialCode", st.PrefijoMarcado},
        {"ModemSpeed", QStringLiteral("19200")},
    };
    bool written = true;
    // The write comes before the &&, so every key is written even after one fails, and one message
    // covers them all.
    for (const auto& [key, value] : keys)
        written = EscribirIni(section, QString::fromLatin1(key), value, iniFile) && written;
    if (!written)
        prompter().message(settingsWriteFailedText(iniFile), Prompter::Icon::Critical);
    // The reports read the settings from the database's copy: it follows at once.
    DbError error;
    // Skipped when no database is open. Runs even after the ini writes failed.
    if (Database::isOpen()
        && !ConfiguracionRepo::saveLink(st.PuertoCom, st.MarcadoTonos, st.ConexionModem, st.PrefijoMarcado, &error))
        reportFailure(DatabaseTask::Save, error);

    link.port.setPortName(st.portName());
    // True once the state is updated, even when saving failed.
    return true;
}

} // namespace nbx
