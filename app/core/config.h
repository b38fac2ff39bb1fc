#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <variant>

namespace merovox {

// Where the program's outside parties live. Read from an INI file in the user's config folder, each value
// overridable by a MEROVOX_… environment variable; the defaults point at the local stack of scripts/run.
struct Config {
    QUrl accountApiOrigin;            // [account] api_origin, MEROVOX_ACCOUNT_API_ORIGIN
    QUrl accountWebsiteOrigin;        // [account] website_origin, MEROVOX_ACCOUNT_WEBSITE_ORIGIN
    QUrl webAppOrigin;                // [account] web_app_origin, MEROVOX_WEB_APP_ORIGIN
    QUrl templateDownloadUrl;         // [account] template_url, MEROVOX_TEMPLATE_URL
    QByteArray pushRegistrationToken; // [account] push_token, MEROVOX_PUSH_TOKEN; a secret, never logged
    QString caFile;                   // [account] ca_file, MEROVOX_CA_FILE: trusted beside the system's CAs
    int transferTimeoutMs = 30000;    // [account] timeout_ms, MEROVOX_HTTP_TIMEOUT_MS: a request's whole time
    QString stunServer;       // [network] stun_server, MEROVOX_STUN_SERVER; empty: host candidates only
    QString reachabilityHost; // [network] reachability_host, MEROVOX_REACHABILITY_HOST
    // [network] ice_addresses, MEROVOX_ICE_ADDRESSES: comma-separated host addresses calls gather media
    // candidates on; empty: every interface (loopback is never one of them without being named here).
    QStringList iceAddresses;

    static Config defaults();
    // <config folder>/Merovox/settings.ini, or the file MEROVOX_CONFIG names.
    static QString defaultFileName(const QProcessEnvironment& environment);

    // The settings of `fileName` (absent keys keep their defaults) with the environment's overrides, or
    // the reason they are refused: an origin that is not http(s), or plain http:// to a host that is not
    // a loopback address, since passwords travel over it.
    static std::variant<Config, QString> load(const QString& fileName,
                                              const QProcessEnvironment& environment);

    // The settings of the running program.
    static const Config& current();
    static void setCurrent(const Config& config);
};

} // namespace merovox
