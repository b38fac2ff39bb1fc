#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QStringList>

// What one logging category logged, debug messages included, while the recorder lives; the filter rules go
// back to the defaults after.
class LogRecorder {
public:
    explicit LogRecorder(const char* category) {
        s_category = category;
        s_lines.clear();
        QLoggingCategory::setFilterRules(QLatin1String(category) + QStringLiteral(".debug=true"));
        m_previous = qInstallMessageHandler(&LogRecorder::record);
    }
    ~LogRecorder() {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    const QStringList& lines() const { return s_lines; }

private:
    static void record(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (context.category && s_category == context.category)
            s_lines.append(text);
    }

    static inline QByteArray s_category;
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};
