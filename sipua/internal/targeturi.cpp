/*
 * Turns dialled text into a SIP URI: text with a scheme or an "@" goes through SipUri::parse(),
 * anything else becomes the user part at the account's host and port.
 */
#include "targeturi.h"

#include <QRegularExpression>

namespace merovox::sipua {

std::optional<SipUri> targetUri(const QString& target, const SipUri& accountUri) {
    const QString trimmed = target.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive) ||
        trimmed.startsWith(QLatin1String("sips:"), Qt::CaseInsensitive))
        return SipUri::parse(trimmed.toUtf8());
    if (trimmed.contains(QLatin1Char('@')))
        return SipUri::parse("sip:" + trimmed.toUtf8());

    // A telephone number loses its visual separators; anything else becomes the user part as it is.
    static const QRegularExpression telephoneNumber(QStringLiteral("^[-.()]*\\+?[0-9\\-.()]+$"));
    QString user = trimmed;
    if (telephoneNumber.match(user).hasMatch())
        user.remove(QRegularExpression(QStringLiteral("[-.()]")));
    // "+49(30)12-34" has become "+49301234" here, while separators alone, such as "--", match the
    // pattern and leave nothing.
    if (user.isEmpty())
        return std::nullopt;
    SipUri uri;
    uri.scheme = "sip";
    // ":" is escaped too: "a:b" would otherwise read back as user "a" with password "b".
    uri.user = user.toUtf8().toPercentEncoding("+*#!~'()&=$,;?/");
    uri.host = accountUri.host;
    uri.port = accountUri.port;
    return uri;
}

} // namespace merovox::sipua
