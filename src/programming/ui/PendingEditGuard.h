// The sheet's field rules as the user moves through a window: each box's rule runs when the box is
// left, and the edit still pending (the box being edited, an open interval cell) is taken before
// the window is left or its data used.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTabWidget;
class QWidget;

namespace nbx {

class IntervalGridView;

// Fields are the window's controls known by their names (see FieldRules): a widget belongs to its
// first named ancestor ("qt_" names are Qt's own), so a grid's cell editor belongs to the grid.
class PendingEditGuard : public QObject {
    Q_OBJECT
public:
    // Watches the focus and the keys of `window`. `pages` shows the page a rule names and `grid`
    // is the interval grid whose open cell is taken with the rest; either may be null.
    PendingEditGuard(QWidget& window, QTabWidget* pages, IntervalGridView* grid);

    // Takes the window's pending edit, whatever window is active: the rules of the boxes left, then
    // of the box the window's focus is in, and the grid as if it were left (an open cell committed
    // with its rule). False when a value was refused: its message has been shown and the focus is
    // back in the window, which is brought to the front.
    bool takePendingEdit();
    // Runs the rules of the boxes left since the last run, in order; false at the first refusal.
    bool runPendingRules();
    // The window is going: no rule runs any more.
    void stop() { stopped_ = true; }
    bool stopped() const { return stopped_; }
    // The header field Buscar searches: the one that last had the focus, or none.
    QString campoActual() const { return campoActual_; }

signals:
    // A key typed in a field, or the grid left, marks the window's data modified.
    void edited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString fieldName(const QWidget* w) const;
    bool inGrid(const QWidget* w) const;
    void onFocusChanged(QWidget* old, QWidget* now);
    // The rule of a box that was left; false when it refused the value (the focus went back).
    bool runRule(const QString& field);
    bool refuse(const QString& focusTarget, long messageId, int page);
    void showPage(int page);
    void setText(const QString& field, const QString& text);
    void leaveGrid();
    // Shows the grid's messages not shown yet; true when one of them came with a refused edit.
    bool showGridMessages();

    QWidget& window_;
    QTabWidget* pages_;
    IntervalGridView* grid_;
    QString campoActual_;
    QList<QString> pending_;     // boxes left whose rule has not run yet
    bool refocusing_ = false;    // a rule is putting the focus back
    bool ruleRunning_ = false;
    bool stopped_ = false;
    // The field (a box, or the grid for its cells) last seen with the focus while the window was
    // active; while it is not, a click on the window moves its focus unseen.
    QPointer<QWidget> lastFocus_;
    QList<long> gridMessages_;   // the grid's messages not shown yet
    bool gridRefused_ = false;   // one of them came with a refused edit
};

} // namespace nbx
