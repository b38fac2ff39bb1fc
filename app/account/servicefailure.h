#pragma once

#include <QException>
#include <QString>

namespace merovox {

// How an account API call fails when it ends without a result: the future of the call carries this.
class ServiceFailure : public QException {
public:
    enum class Kind {
        Network,      // the connection failed, broke or timed out
        BadAnswer,    // the body is not the JSON the call expects
        NoStoredUser, // the call needs the stored user and there is none
        UnAuth,       // the bulk upload was refused with 401
        Other,
    };

    ServiceFailure(Kind kind, QString message);

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

    void raise() const override { throw *this; }
    ServiceFailure* clone() const override { return new ServiceFailure(*this); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};

} // namespace merovox
