#include "programming/ui/PendingEditGuard.h"

#include "common/Prompter.h"
#include "localisation/Strings.h"
#include "programming/FieldRules.h"
#include "programming/ui/IntervalGrid.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <optional>
#include <utility>

namespace nbx {

namespace {

const QString kFecha = QStringLiteral("MaskFecha");
const QString kEmpiezaNoche = QStringLiteral("MaskEmpiezaNoche");
const QString kTerminaNoche = QStringLiteral("MaskTerminaNoche");

std::optional<RuleField> ruleFieldOf(const QString& name)
{
    static const QHash<QString, RuleField> fields = {
        {QStringLiteral("MaskDiaLocal"), RuleField::DiaLocal},
        {QStringLiteral("MaskNitLocal"), RuleField::NitLocal},
        {QStringLiteral("MaskDiaVei"), RuleField::DiaVei},
        {QStringLiteral("MaskNitVei"), RuleField::NitVei},
        {QStringLiteral("MaskMFast"), RuleField::MFast},
        {QStringLiteral("MaskTempsActLoc"), RuleField::TempsActLoc},
        {QStringLiteral("MaskTempsActVei"), RuleField::TempsActVei},
        {QStringLiteral("MaskTiempoAtenuacion"), RuleField::TiempoAtenuacion},
        {QStringLiteral("MaskTLeq"), RuleField::TLeq},
        {QStringLiteral("MaskRings"), RuleField::Rings},
    };
    const auto it = fields.find(name);
    if (it == fields.end())
        return std::nullopt;
    return *it;
}

// Boxes with a rule that runs when they are left.
bool hasLeaveRule(const QString& name)
{
    return ruleFieldOf(name) || name == kEmpiezaNoche || name == kTerminaNoche || name == kFecha;
}

} // namespace

PendingEditGuard::PendingEditGuard(QWidget& window, QTabWidget* pages, IntervalGridView* grid)
    : window_(window)
    , pages_(pages)
    , grid_(grid)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &PendingEditGuard::onFocusChanged);
    if (auto* model = grid ? qobject_cast<IntervalModel*>(grid->model()) : nullptr) {
        // A refused or corrected interval is reported once the grid has finished with the edit (or
        // sooner, by a road that takes the pending edit).
        connect(model, &IntervalModel::messagePosted, this, [this](long id) {
            gridMessages_.append(id);
            QTimer::singleShot(0, this, [this] { showGridMessages(); });
        });
        connect(model, &IntervalModel::editRefused, this, [this] { gridRefused_ = true; });
    }
}

QString PendingEditGuard::fieldName(const QWidget* w) const
{
    for (const QWidget* p = w; p && p != &window_; p = p->parentWidget()) {
        const QString name = p->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            return name;
    }
    return QString();
}

bool PendingEditGuard::inGrid(const QWidget* w) const { return grid_ && grid_->owns(w); }

bool PendingEditGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // Only the widget the key is meant for; a key passed on to its parents is not seen again.
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != &window_ || w != QApplication::focusWidget())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Tab moves between the fields: it is not typed into them.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        return false;
    const QString text = key->text();
    if (text.isEmpty())
        return false;
    const KeyOutcome outcome = keyPressed(fieldName(w), text.at(0));
    if (outcome.setsFlag)
        emit edited();
    return !outcome.accept;
}

void PendingEditGuard::onFocusChanged(QWidget* old, QWidget* now)
{
    // Focus moves to other windows (message boxes, popups, other programs) are not a field
    // being left.
    if (!now || now->window() != &window_)
        return;
    lastFocus_ = inGrid(now) ? grid_ : now;
    if (old && old->window() == &window_) {
        if (inGrid(old) && !inGrid(now))
            leaveGrid();
        if (!refocusing_ && !ruleRunning_) {
            const QString leaving = fieldName(old);
            if (hasLeaveRule(leaving)) {
                pending_.append(leaving);
                QTimer::singleShot(0, this, [this] { runPendingRules(); });
            }
        }
    }
    const QString name = fieldName(now);
    switch (controlBehaviour(name).campoActual) {
    case CampoActualEffect::Set: campoActual_ = name; break;
    case CampoActualEffect::Clear: campoActual_.clear(); break;
    case CampoActualEffect::Keep: break;
    }
}

bool PendingEditGuard::runPendingRules()
{
    while (!pending_.isEmpty()) {
        if (!runRule(pending_.takeFirst())) {
            pending_.clear();
            return false;
        }
    }
    return true;
}

bool PendingEditGuard::takePendingEdit()
{
    // The window's own focus, which it keeps while another window is active, and the field it was
    // last seen in, which a click on an inactive window may leave unseen.
    QWidget* own = window_.focusWidget();
    for (QWidget* w : {lastFocus_.data(), own}) {
        const QString name = fieldName(w);
        if (hasLeaveRule(name) && !pending_.contains(name))
            pending_.append(name);
    }
    bool taken = runPendingRules();
    if (taken && grid_) {
        // The grid is taken as if it were left: an open cell is committed with its rule and the
        // data is marked modified.
        const bool wasInGrid = inGrid(own) || lastFocus_ == grid_;
        if (grid_->commitPendingEdit() || wasInGrid)
            leaveGrid();
        if (showGridMessages()) {
            grid_->setFocus(Qt::OtherFocusReason);
            taken = false;
        }
    }
    own = window_.focusWidget();
    lastFocus_ = inGrid(own) ? grid_ : own;
    // A refusal met from another window shows this one with the value to mend.
    if (!taken && !window_.isActiveWindow()) {
        window_.raise();
        window_.activateWindow();
    }
    return taken;
}

bool PendingEditGuard::showGridMessages()
{
    const bool refused = std::exchange(gridRefused_, false);
    while (!gridMessages_.isEmpty())
        prompter().message(GetS(gridMessages_.takeFirst()), Prompter::Icon::None, Prompter::Buttons::Ok);
    return refused;
}

void PendingEditGuard::leaveGrid()
{
    // Leaving the grid marks the data modified, changed or not; the grid's model is the window's
    // own copy of the intervals.
    emit edited();
    grid_->commitPendingEdit();
}

void PendingEditGuard::showPage(int page)
{
    if (page == PageNone || !pages_)
        return;
    refocusing_ = true;
    pages_->setCurrentIndex(page);
    refocusing_ = false;
}

void PendingEditGuard::setText(const QString& field, const QString& text)
{
    if (auto* edit = window_.findChild<QLineEdit*>(field))
        edit->setText(text);
}

bool PendingEditGuard::refuse(const QString& focusTarget, long messageId, int page)
{
    QWidget* target = window_.findChild<QWidget*>(focusTarget);
    ruleRunning_ = true;
    showPage(page);
    // The field must be on the page shown to take the focus back.
    if (target && !target->isVisible())
        showPage(controlBehaviour(focusTarget).page);
    prompter().message(GetS(messageId), Prompter::Icon::Critical);
    refocusing_ = true;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    refocusing_ = false;
    ruleRunning_ = false;
    return false;
}

bool PendingEditGuard::runRule(const QString& field)
{
    if (ruleRunning_ || stopped_)
        return true;
    const auto text = [this](const QString& name) {
        const auto* edit = window_.findChild<QLineEdit*>(name);
        return edit ? edit->text() : QString();
    };
    if (const std::optional<RuleField> rf = ruleFieldOf(field)) {
        const RuleOutcome o = applyFieldRule(*rf, text(field));
        if (o.kind == RuleOutcome::Kind::Refused)
            return refuse(field, o.messageId, o.page);
        if (o.kind == RuleOutcome::Kind::Replaced)
            setText(field, o.text);
        showPage(o.page);
        return true;
    }
    if (field == kFecha) {
        const RuleOutcome o = applyDateRule(text(field));
        if (o.kind == RuleOutcome::Kind::Refused)
            return refuse(field, o.messageId, o.page);
        setText(field, o.text);
        return true;
    }
    const NightOutcome o = applyNightRule(field == kEmpiezaNoche, text(kEmpiezaNoche), text(kTerminaNoche));
    if (!o.accepted)
        return refuse(o.focus == NightOutcome::Focus::End ? kTerminaNoche : kEmpiezaNoche, o.messageId, o.page);
    setText(field, o.text);
    setText(QStringLiteral("MaskEmpiezaDia"), o.empiezaDia);
    setText(QStringLiteral("MaskTerminaDia"), o.terminaDia);
    showPage(o.page);
    return true;
}

} // namespace nbx
