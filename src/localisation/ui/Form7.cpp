/*
 * Builds a modal language picker with one exclusive radio button per entry of kOptions; each
 * button records its numeric code in chosen_ when it becomes checked. Form_Load translates the
 * window and checks the button for the application's current language code. Accepting stores
 * chosen_ in the application state and saves its locale id to the configuration file and, if the
 * database is open, to the stored configuration. It then closes the dialog and passes the code to
 * restart_ when that is set. Cancelling closes with no change.
 */
#include "localisation/ui/Form7.h"

#include "common/AppPaths.h"
#include "common/AppState.h"
#include "common/ConfiguracionRepo.h"
#include "common/Database.h"
#include "common/IniFile.h"
#include "common/Prompter.h"
#include "localisation/LangDesk.h"
#include "localisation/DatabaseFailure.h"
#include "localisation/Strings.h"
#include "localisation/ui/TranslateForm.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace nbx {

namespace {

// An option's widget name, its numeric language code and its label.
struct LanguageOption {
    const char16_t* objectName;
    int code;
    const char16_t* label; // the language's own name, never translated
};

// Codes step by 1000 from 1000 to 7000, and this order is the order of the buttons.
const LanguageOption kOptions[] = {
    {u"OptionEspa\u00f1ol", 1000, u"Espa\u00f1ol"},
    {u"OptionCatalan", 2000, u"Catal\u00e0"},
    {u"OptionIngles", 3000, u"English"},
    {u"OptionAleman", 4000, u"Deutsch"},
    {u"OptionFrances", 5000, u"Fran\u00e7ais"},
    {u"OptionItaliano", 6000, u"Italiano"},
    {u"OptionPortugues", 7000, u"Portugu\u00eas"},
};

} // namespace

Form7::Form7(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QString()); // the window has no caption
    setModal(true);

    auto* outer = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("SSPanel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(panel);
    auto* panelLayout = new QVBoxLayout(panel);

    auto* frame = new QGroupBox(panel);
    frame->setObjectName(QStringLiteral("Frame5"));
    panelLayout->addWidget(frame);
    auto* frameLayout = new QVBoxLayout(frame);
    // Exclusivity turns the previously checked button off when another is checked, so chosen_
    // follows the single checked option.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const LanguageOption& o : kOptions) {
        auto* b = new QRadioButton(QString::fromUtf16(o.label), frame);
        b->setObjectName(QString::fromUtf16(o.objectName));
        b->setProperty("tag", QStringLiteral("!"));
        b->setAccessibleName(QString::fromUtf16(o.label));
        group->addButton(b);
        frameLayout->addWidget(b);
        const int code = o.code;
        // toggled, not clicked: checking the option at load must choose it too.
        connect(b, &QRadioButton::toggled, this, [this, code](bool on) {
            if (on)
                chosen_ = code;
        });
        // Lets option() find a button by its code.
        options_.append({code, b});
    }

    auto* buttons = new QHBoxLayout;
    panelLayout->addLayout(buttons);
    SSCommandAceptar = new QPushButton(QStringLiteral("Aceptar"), panel);
    SSCommandAceptar->setObjectName(QStringLiteral("SSCommandAceptar"));
    SSCommandAceptar->setDefault(true);
    SSCommandCancelar = new QPushButton(QStringLiteral("Cancelar"), panel);
    SSCommandCancelar->setObjectName(QStringLiteral("SSCommandCancelar"));
    buttons->addWidget(SSCommandAceptar);
    buttons->addWidget(SSCommandCancelar);
    connect(SSCommandAceptar, &QPushButton::clicked, this, &Form7::SSCommandAceptar_Click);
    connect(SSCommandCancelar, &QPushButton::clicked, this, &Form7::SSCommandCancelar_Click);
}

QString Form7::localeIdForCode(int code)
{
    return localeIdForLanguageCode(code);
}

QRadioButton* Form7::option(int code) const
{
    for (const Option& o : options_)
        if (o.code == code)
            return o.button;
    // Any code without a button, such as 0 or 9000, gives nullptr.
    return nullptr;
}

void Form7::Form_Load()
{
    TranslateForm(this);
    // No visible caption; screen readers still get the window's name.
    setAccessibleName(GetS(1));
    // The reset means that a stored code with no button leaves chosen_ at 0.
    chosen_ = 0;
    if (QRadioButton* b = option(appState().codigoIdioma)) {
        b->setChecked(true);
        // setChecked emits no toggled signal when the button is already checked, as on a second
        // load, so the code is set here as well.
        chosen_ = appState().codigoIdioma;
    }
}

void Form7::SSCommandAceptar_Click()
{
    appState().codigoIdioma = chosen_;
    const QString value = localeIdForCode(chosen_);
    // An empty locale id, such as for code 0, skips both saves, but the application state still
    // takes the code.
    if (!value.isEmpty()) {
        const QString file = AppPaths::configFile();
        // A failed write is reported; the language still applies for this run.
        if (!EscribirIni(QStringLiteral("Configuration"), QStringLiteral("Language"), value, file))
            prompter().message(settingsWriteFailedText(file), Prompter::Icon::Critical);
        DbError error;
        // A failed database save is reported, and the dialog still closes.
        if (Database::isOpen() && !ConfiguracionRepo::saveIdioma(chosen_, &error))
            reportFailure(DatabaseTask::Save, error);
    }
    const int code = chosen_;
    accept();
    // restart_ runs only after accept() has closed the dialog.
    if (restart_)
        restart_(code);
}

void Form7::SSCommandCancelar_Click()
{
    reject();
}

} // namespace nbx
