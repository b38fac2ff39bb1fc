#include "userservice.h"

#include "accountanswers.h"
#include "core/inithive.h"
#include "core/initsharedpreferences.h"
#include "core/whenfinished.h"
#include "devicetype.h"
#include "updatedecision.h"

#include <QPromise>
#include <memory>
#include <merovox/version.h>

namespace merovox {

using namespace accountanswers;

namespace {

const QString kApi = QStringLiteral("/public/api/mobile");

// The future of one call and the means to end it, shared by the steps of the call.
template <typename T> class Completion {
public:
    Completion()
        : m_promise(std::make_shared<QPromise<T>>()) {
        m_promise->start();
    }
    QFuture<T> future() const { return m_promise->future(); }
    void finish(T value) const {
        m_promise->addResult(std::move(value));
        m_promise->finish();
    }
    void fail(const ServiceFailure& failure) const {
        m_promise->setException(failure);
        m_promise->finish();
    }

private:
    std::shared_ptr<QPromise<T>> m_promise;
};

template <typename T, typename OnValue, typename OnFailure>
void whenDone(QFuture<T> future, QObject* context, OnValue onValue, OnFailure onFailure) {
    whenFinished(future, context, [onValue, onFailure](QFuture<T> done) {
        std::optional<T> value;
        try {
            value = done.result();
        } catch (const ServiceFailure& failure) {
            onFailure(failure);
            return;
        } catch (...) {
            onFailure(ServiceFailure(ServiceFailure::Kind::Other, QStringLiteral("the call failed")));
            return;
        }
        onValue(*value);
    });
}

ServiceFailure networkFailure(const NetworkFailure& failure) {
    return ServiceFailure(ServiceFailure::Kind::Network, failure.reason);
}

ServiceFailure noStoredUser() {
    return ServiceFailure(ServiceFailure::Kind::NoStoredUser, QStringLiteral("No user is signed in."));
}

QString platformCode() {
    return QString::number(Utils::getDeviceType());
}

// Signs in again with the stored user's credentials; `then` runs once that has answered.
template <typename Then, typename Failed>
void reSignIn(InitSharedPreferences& initSP, InitHive& hive, AccountHttp& http, Then then, Failed failed) {
    const std::optional<User> user = initSP.getUser();
    if (!user || !user->email || !user->password) {
        failed(noStoredUser());
        return;
    }
    whenDone(
        UserService(user->token, initSP, hive, http).singIn(*user->email, *user->password, initSP.remember()),
        &http, [then](bool) { then(); }, failed);
}

} // namespace

UserService::UserService()
    : UserService(InitSharedPreferences::init().getToken(), InitSharedPreferences::init(), InitHive::init(),
                  AccountHttp::instance()) {}

UserService::UserService(std::optional<QString> token, InitSharedPreferences& initSP, InitHive& hive,
                         AccountHttp& http)
    : token(std::move(token))
    , initSP(initSP)
    , m_hive(hive)
    , m_http(http) {}

AccountHttp::Headers UserService::authHeader() const {
    return {{"Accept", "application/json"},
            {"Authorization", "Bearer " + token.value_or(QString()).toUtf8()}};
}

QFuture<bool> UserService::singIn(const QString& email, const QString& password, bool remember) {
    Completion<bool> done;
    const FormBody form = FormBody()
                              .add(QStringLiteral("email"), email)
                              .add(QStringLiteral("password"), password)
                              .add(QStringLiteral("device_id"), platformCode())
                              .add(QStringLiteral("device_token"), QStringLiteral("token"));
    InitSharedPreferences* sp = &initSP;
    m_http.post(kApi + QStringLiteral("/login_mobile"), {}, form,
                [done, sp, email, password, remember](const HttpOutcome& outcome) {
                    if (const auto* failure = std::get_if<NetworkFailure>(&outcome))
                        return done.fail(networkFailure(*failure));
                    const HttpAnswer& answer = std::get<HttpAnswer>(outcome);
                    if (!isOk(answer.status))
                        return done.finish(false);
                    const std::optional<QJsonObject> body = decodeObject(answer.body);
                    if (!body)
                        return done.fail(badAnswer());
                    if (!succeeded(*body))
                        return done.finish(false);
                    const QJsonValue data = body->value(QLatin1String("data"));
                    // An answer that cannot become a user stores nothing: it is not a sign-in.
                    if (!data.isObject() || !User::fromJson(data.toObject()))
                        return done.fail(badAnswer());
                    sp->setUser(data.toObject(), password, email);
                    sp->setRemember(remember);
                    done.finish(true);
                });
    return done.future();
}

QFuture<std::optional<QList<Contact>>> UserService::contactsList() {
    using Result = std::optional<QList<Contact>>;
    Completion<Result> done;
    InitSharedPreferences* sp = &initSP;
    InitHive* hive = &m_hive;
    AccountHttp* http = &m_http;
    const QString path = kApi + QStringLiteral("/contacts");

    // Reads one answer, the first or the one repeated after a re-sign-in. A refusal answers none and leaves
    // the cache alone, so that whoever shows the contacts falls back to the cached ones.
    const auto read = [done, hive](const HttpOutcome& outcome) {
        if (const auto* failure = std::get_if<NetworkFailure>(&outcome))
            return done.fail(networkFailure(*failure));
        const HttpAnswer& answer = std::get<HttpAnswer>(outcome);
        std::optional<QJsonObject> body;
        if (isOk(answer.status) && !(body = decodeObject(answer.body)))
            return done.fail(badAnswer());
        try {
            if (const Result contacts = body ? acceptedContacts(answer, *body) : std::nullopt) {
                hive->addContacts(*contacts);
                return done.finish(contacts);
            }
        } catch (const ServiceFailure& failure) {
            return done.fail(failure);
        }
        done.finish(Result());
    };

    m_http.get(path, authHeader(), [=](const HttpOutcome& outcome) {
        const auto* answer = std::get_if<HttpAnswer>(&outcome);
        if (!answer || answer->status != 401)
            return read(outcome);
        reSignIn(
            *sp, *hive, *http,
            [=] {
                const UserService renewed(sp->getToken(), *sp, *hive, *http);
                http->get(path, renewed.authHeader(), read);
            },
            [done](const ServiceFailure& failure) { done.fail(failure); });
    });
    return done.future();
}

namespace {

// The end of a contact change: true when accepted; after a 401 a re-sign-in, then false.
template <typename Send>
QFuture<bool> changeContact(InitSharedPreferences& initSP, InitHive& hive, AccountHttp& http, Send send) {
    Completion<bool> done;
    InitSharedPreferences* sp = &initSP;
    InitHive* box = &hive;
    AccountHttp* connection = &http;
    send([=](const HttpOutcome& outcome) {
        if (const auto* failure = std::get_if<NetworkFailure>(&outcome))
            return done.fail(networkFailure(*failure));
        const HttpAnswer& answer = std::get<HttpAnswer>(outcome);
        if (answer.status == 401)
            return reSignIn(
                *sp, *box, *connection, [done] { done.finish(false); },
                [done](const ServiceFailure& failure) { done.fail(failure); });
        const std::optional<bool> result = accepted(answer);
        if (!result)
            return done.fail(badAnswer());
        done.finish(*result);
    });
    return done.future();
}

} // namespace

QFuture<bool> UserService::addContacts(const QString& firstName, const QString& lastName,
                                       const QString& phoneNumber, const QString& companyName, int shared) {
    const FormBody form = FormBody()
                              .add(QStringLiteral("first_name"), firstName)
                              .add(QStringLiteral("last_name"), lastName)
                              .add(QStringLiteral("phone_number"), phoneNumber)
                              .add(QStringLiteral("company_name"), companyName)
                              .add(QStringLiteral("token"), token.value_or(QString()))
                              .add(QStringLiteral("shared"), QString::number(shared));
    return changeContact(initSP, m_hive, m_http, [&](AccountHttp::Done reply) {
        m_http.post(kApi + QStringLiteral("/contacts"), authHeader(), form, std::move(reply));
    });
}

QFuture<bool> UserService::updateContact(const QString& firstName, const QString& lastName,
                                         const QString& phoneNumber, const QString& companyName,
                                         const QString& contactId, const QString& shared) {
    const FormBody form = FormBody()
                              .add(QStringLiteral("first_name"), firstName)
                              .add(QStringLiteral("last_name"), lastName)
                              .add(QStringLiteral("phone_number"), phoneNumber)
                              .add(QStringLiteral("company_name"), companyName)
                              .add(QStringLiteral("shared"), shared);
    return changeContact(initSP, m_hive, m_http, [&](AccountHttp::Done reply) {
        m_http.post(kApi + QStringLiteral("/contacts/") +
                        QString::fromLatin1(QUrl::toPercentEncoding(contactId)),
                    authHeader(), form, std::move(reply));
    });
}

QFuture<bool> UserService::deleteContacts(const QString& contactId) {
    return changeContact(initSP, m_hive, m_http, [&](AccountHttp::Done reply) {
        m_http.deleteResource(kApi + QStringLiteral("/contacts/") +
                                  QString::fromLatin1(QUrl::toPercentEncoding(contactId)),
                              authHeader(), std::move(reply));
    });
}

QFuture<bool> UserService::uploadContacts(const QString& filePath) {
    Completion<bool> done;
    InitSharedPreferences* sp = &initSP;
    InitHive* hive = &m_hive;
    AccountHttp* http = &m_http;
    const bool started = m_http.uploadFile(
        kApi + QStringLiteral("/contacts/bulks"), authHeader(), QStringLiteral("contacts"), filePath,
        [=](const HttpOutcome& outcome) {
            if (const auto* failure = std::get_if<NetworkFailure>(&outcome))
                return done.fail(networkFailure(*failure));
            const HttpAnswer& answer = std::get<HttpAnswer>(outcome);
            // The body is decoded before the status is looked at: whatever is not JSON fails the call. Any
            // JSON will do; only an accepted object counts as success.
            const std::optional<QJsonValue> body = decodeValue(answer.body);
            if (!body)
                return done.fail(badAnswer());
            if (answer.status == 401) {
                reSignIn(
                    *sp, *hive, *http, [] {}, [](const ServiceFailure&) {});
                return done.fail(ServiceFailure(ServiceFailure::Kind::UnAuth, QStringLiteral("UnAuth")));
            }
            done.finish(isOk(answer.status) && body->isObject() && succeeded(body->toObject()));
        });
    if (!started)
        done.fail(ServiceFailure(ServiceFailure::Kind::Other, QStringLiteral("The file cannot be read.")));
    return done.future();
}

QFuture<bool> UserService::forceLogin() {
    Completion<bool> done;
    const std::optional<User> user = initSP.getUser();
    if (!user) {
        done.fail(noStoredUser());
        return done.future();
    }
    const FormBody form =
        FormBody()
            .add(QStringLiteral("kz_company_uuid"), user->kz_company_uuid.value_or(QStringLiteral("null")))
            .add(QStringLiteral("kz_device_uuid"), user->kz_device_uuid.value_or(QStringLiteral("null")));
    m_http.post(QStringLiteral("/api/kazoo/send_notify_to_kz_device.php"), {}, form,
                [done](const HttpOutcome& outcome) {
                    if (const auto* failure = std::get_if<NetworkFailure>(&outcome))
                        return done.fail(networkFailure(*failure));
                    const std::optional<bool> result = accepted(std::get<HttpAnswer>(outcome));
                    if (!result)
                        return done.fail(badAnswer());
                    done.finish(*result);
                });
    return done.future();
}

QFuture<std::optional<QJsonObject>> UserService::getSoftphoneUpdates() {
    Completion<std::optional<QJsonObject>> done;
    const FormBody form = FormBody().add(QStringLiteral("device_id"), platformCode());
    m_http.post(kApi + QStringLiteral("/get_softphone_updates"), {}, form,
                [done](const HttpOutcome& outcome) {
                    if (std::holds_alternative<NetworkFailure>(outcome))
                        return done.fail(
                            ServiceFailure(ServiceFailure::Kind::Network, QStringLiteral("Network Error")));
                    const ServiceFailure somethingError(ServiceFailure::Kind::Other,
                                                        QStringLiteral("Something Error"));
                    const HttpAnswer& answer = std::get<HttpAnswer>(outcome);
                    const std::optional<QJsonObject> body =
                        isOk(answer.status) ? decodeObject(answer.body) : std::nullopt;
                    if (!body || !succeeded(*body))
                        return done.fail(somethingError);
                    const QJsonValue minVersion =
                        body->value(QLatin1String("data")).toObject().value(QLatin1String("min_version"));
                    const std::optional<bool> due =
                        minVersion.isString() ? isUpdateDue(minVersion.toString(), QLatin1String(kVersion))
                                              : std::nullopt;
                    if (!due)
                        return done.fail(somethingError);
                    done.finish(*due ? std::optional<QJsonObject>(*body) : std::nullopt);
                });
    return done.future();
}

QFuture<bool> UserService::sendFcmToken() {
    return QtFuture::makeReadyFuture(false);
}

QFuture<void> UserService::logout() {
    return initSP.removeUser();
}

} // namespace merovox
