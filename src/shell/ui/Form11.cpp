// Form11: asks the device's current password before an operation that changes the device.
#include "shell/ui/Form11.h"

#include "common/Prompter.h"
#include "link/LinkState.h"
#include "localisation/Strings.h"
#include "shell/ui/Form12.h"
#include "shell/ui/PasswordBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace nbx {

// Label1 gets no text here; Form_Load fills it. As the box's buddy, its mnemonic moves focus to
// the box, and Aceptar as the default button lets Enter accept.
Form11::Form11(LinkState& state, QWidget* parent) : QDialog(parent), state_(state)
{
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    setUpPasswordBox(Text1);
    Label1->setBuddy(Text1);
    CommandAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    CommandAceptar->setObjectName(QStringLiteral("CommandAceptar"));
    CommandAceptar->setDefault(true);
    CommandCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    CommandCancelar->setObjectName(QStringLiteral("CommandCancelar"));

    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(Text1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CommandAceptar);
    buttons->addWidget(CommandCancelar);
    auto* top = new QVBoxLayout(this);
    top->addLayout(row);
    top->addLayout(buttons);

    connect(CommandAceptar, &QPushButton::clicked, this, &Form11::CommandAceptar_Click);
    connect(CommandCancelar, &QPushButton::clicked, this, &Form11::CommandCancelar_Click);
}

// The box starts with what CurrentPasswordLogic::load gives for this link state, selected and
// focused, so typing replaces the offered password.
void Form11::Form_Load()
{
    Label1->setText(GetS(108));
    Text1->setText(CurrentPasswordLogic::load(state_));
    Text1->selectAll();
    Text1->setFocus();
}

// Each run reloads the label and the password first, so a caller only constructs the dialog and
// calls exec.
int Form11::exec()
{
    Form_Load();
    return QDialog::exec();
}

// The result follows the link state after accept, not the button pressed: when accept leaves
// PasswordCancelada set, the dialog ends Rejected.
void Form11::CommandAceptar_Click()
{
    CurrentPasswordLogic::accept(state_, Text1->text());
    done(state_.PasswordCancelada ? Rejected : Accepted);
}

void Form11::CommandCancelar_Click() { reject(); }

// Cancelar, the close box and Escape all pass here, so the link state records the cancellation on
// each way out.
void Form11::reject()
{
    CurrentPasswordLogic::cancel(state_);
    QDialog::reject();
}

// The parent is whichever window is active when the link asks.
void DialogPasswordAsker::askCurrentPassword(LinkState& st)
{
    Form11 dialog(st, QApplication::activeWindow());
    dialog.exec();
}

void DialogPasswordAsker::askNewPassword(LinkState& st)
{
    Form12 dialog(st, QApplication::activeWindow());
    dialog.exec();
}

// The asker is a function-local static, so it outlives any registration pointing to it.
HookRegistration installPasswordDialogs()
{
    static DialogPasswordAsker asker;
    return setPasswordAsker(&asker);
}

} // namespace nbx
