#pragma once

#include "history/callhistorymodel.h"

#include <QObject>

namespace merovox::testing {

// What the history page tests work on, seen from QML as `fixture`: a listing of three days whose third call
// today is from a number a contact has.
class HistoryFixture : public QObject {
    Q_OBJECT
    // Where the screenshot test writes the pages (MEROVOX_SCREENSHOTS); empty: it writes nothing.
    Q_PROPERTY(QString screenshotFolder READ screenshotFolder CONSTANT)
    Q_PROPERTY(merovox::CallHistoryModel* history READ history CONSTANT)

public:
    static QString screenshotFolder() { return qEnvironmentVariable("MEROVOX_SCREENSHOTS"); }
    CallHistoryModel* history() { return &m_history; }

    Q_INVOKABLE void fill();
    Q_INVOKABLE void clear();
    // A new call at the top of today, as HomeController lists the history after recording one.
    Q_INVOKABLE void recordNewCall();

private:
    CallHistoryModel m_history;
};

} // namespace merovox::testing
