/*
 * Settings are built in layers: the built-in defaults, then the INI file, then the environment,
 * with Source choosing between the last two. The addresses are checked only once the overrides are
 * in, so a bad one is refused wherever it came from. load() returns either a complete Config or a
 * message and leaves the settings in use alone; setCurrent() replaces those.
 */
#include "config.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>

namespace merovox {
namespace {

constexpr char kLocalAccountService[] = "http://127.0.0.1:8780";

struct Source {
    const QSettings& file;
    const QProcessEnvironment& environment;

    std::optional<QString> value(const char* key, const char* variable) const {
        // A variable that is present wins even when its value is empty, so it can also blank out a
        // value from the file.
        if (environment.contains(QLatin1String(variable)))
            return environment.value(QLatin1String(variable));
        if (file.contains(QLatin1String(key)))
            return file.value(QLatin1String(key)).toString();
        return std::nullopt;
    }
};

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Empty when `url` may carry credentials; else why not.
QString refusal(const char* name, const QUrl& url) {
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("The %1 \"%2\" is not an http:// or https:// address.")
            .arg(QLatin1String(name), url.toString(QUrl::RemoveUserInfo));
    if (scheme == QLatin1String("http") && !isLoopback(url.host()))
        return QStringLiteral(
                   "The %1 %2 uses plain http:// to another computer, which would send passwords in the "
                   "clear. Use https://, or http:// only to this computer (127.0.0.1).")
            .arg(QLatin1String(name), url.toString(QUrl::RemoveUserInfo));
    return {};
}

Config& currentConfig() {
    // Starts from the defaults on first use, so current() gives usable settings before
    // setCurrent() has been called.
    static Config config = Config::defaults();
    return config;
}

} // namespace

Config Config::defaults() {
    Config config;
    config.accountApiOrigin = QUrl(QLatin1String(kLocalAccountService));
    config.accountWebsiteOrigin = QUrl(QLatin1String(kLocalAccountService));
    config.webAppOrigin = QUrl(QLatin1String(kLocalAccountService));
    config.templateDownloadUrl = QUrl(QLatin1String(kLocalAccountService) +
                                      QLatin1String("/app-downloads/Merovox+Contacts+Template.csv"));
    config.reachabilityHost = QStringLiteral("localhost");
    return config;
}

QString Config::defaultFileName(const QProcessEnvironment& environment) {
    if (environment.contains(QStringLiteral("MEROVOX_CONFIG")))
        return environment.value(QStringLiteral("MEROVOX_CONFIG"));
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Merovox/settings.ini");
}

std::variant<Config, QString> Config::load(const QString& fileName, const QProcessEnvironment& environment) {
    const QSettings file(fileName, QSettings::IniFormat);
    // A missing file is no error and leaves the defaults in place; only a file that exists but
    // cannot be read or parsed is refused.
    if (QFileInfo::exists(fileName) && file.status() != QSettings::NoError)
        return QStringLiteral("The settings file %1 cannot be read.").arg(fileName);
    const Source source{file, environment};
    Config config = defaults();

    const auto url = [&](QUrl& target, const char* key, const char* variable) {
        // An override that is present but empty becomes an empty QUrl. It does not fall back to
        // the default, and refusal() rejects it further down.
        if (const auto value = source.value(key, variable))
            target = QUrl(value->trimmed());
    };
    url(config.accountApiOrigin, "account/api_origin", "MEROVOX_ACCOUNT_API_ORIGIN");
    url(config.accountWebsiteOrigin, "account/website_origin", "MEROVOX_ACCOUNT_WEBSITE_ORIGIN");
    url(config.webAppOrigin, "account/web_app_origin", "MEROVOX_WEB_APP_ORIGIN");
    url(config.templateDownloadUrl, "account/template_url", "MEROVOX_TEMPLATE_URL");
    if (const auto value = source.value("account/push_token", "MEROVOX_PUSH_TOKEN"))
        config.pushRegistrationToken = value->trimmed().toUtf8();
    config.caFile = source.value("account/ca_file", "MEROVOX_CA_FILE").value_or(config.caFile);
    if (const auto value = source.value("account/timeout_ms", "MEROVOX_HTTP_TIMEOUT_MS")) {
        bool ok = false;
        const int timeout = value->toInt(&ok);
        // Text and numbers too large for an int clear ok. Zero needs the explicit test, because Qt
        // takes a transfer time-out of 0 as no time-out at all.
        if (!ok || timeout <= 0)
            return QStringLiteral("The request time-out \"%1\" is not a positive number of milliseconds.")
                .arg(*value);
        config.transferTimeoutMs = timeout;
    }
    config.stunServer =
        source.value("network/stun_server", "MEROVOX_STUN_SERVER").value_or(config.stunServer);
    config.reachabilityHost = source.value("network/reachability_host", "MEROVOX_REACHABILITY_HOST")
                                  .value_or(config.reachabilityHost);
    if (const auto value = source.value("network/ice_addresses", "MEROVOX_ICE_ADDRESSES")) {
        config.iceAddresses.clear();
        for (const QString& address : value->split(QLatin1Char(','), Qt::SkipEmptyParts))
            config.iceAddresses.append(address.trimmed());
    }

    // The first refused address ends the loading, so the message names one problem at a time.
    for (const auto& [name, origin] : {std::pair{"account API origin", config.accountApiOrigin},
                                       std::pair{"account website origin", config.accountWebsiteOrigin},
                                       std::pair{"web-app origin", config.webAppOrigin},
                                       std::pair{"template download address", config.templateDownloadUrl}})
        if (const QString why = refusal(name, origin); !why.isEmpty())
            return why;
    // An empty name means that no extra certificates are wanted, so there is nothing to check.
    if (!config.caFile.isEmpty() && !QFileInfo(config.caFile).isReadable())
        return QStringLiteral("The CA file %1 cannot be read.").arg(config.caFile);
    return config;
}

const Config& Config::current() {
    return currentConfig();
}

void Config::setCurrent(const Config& config) {
    // Assigns to the one static object, so references handed out earlier by current() show the new
    // values.
    currentConfig() = config;
}

} // namespace merovox
