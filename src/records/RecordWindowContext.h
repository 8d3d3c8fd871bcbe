// What the record window shows of its device and the reports print: its totals boxes and its
// inhibited intervals.
#pragma once

#include "common/DbError.h"
#include "common/Hook.h"
#include "programming/SheetValues.h"

#include <QString>
#include <functional>
#include <optional>

namespace nbx {

struct RecordWindowContext {
    QString fechaTotales; // MaskFechaTotales as shown
    QString horaTotales;  // MaskHoraTotales as shown
    InhibitedIntervals intervals;
    DbError error; // a look-up that failed, and nothing is printed
};

// What an open record window shows of device `serial`; none when it shows another device.
using RecordWindowContextSource = std::function<std::optional<RecordWindowContext>(qint32 serial)>;
// Installed by the record window while it is open.
HookRegistration setRecordWindowContextSource(RecordWindowContextSource source);

// What the open record window showing `serial` shows; without one, the stored totals stamp and
// the stored intervals of the device, as the record window would show them.
RecordWindowContext recordWindowContext(qint32 serial);

} // namespace nbx
