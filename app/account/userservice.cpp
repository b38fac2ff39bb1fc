/*
 * Carries out the account API calls, each returning a future that ends with a value or with a
 * ServiceFailure. A call builds its form, hands the request to the shared HTTP object together
 * with a handler, and returns at once; the handler later reads the answer and completes the future
 * through a Completion. The token is fixed when a service object is made, so a 401 on the contact
 * calls leads to a new sign-in with the stored credentials and, where the request is repeated, to
 * a new object with the renewed token. An account context has to be installed before the default
 * constructor is used.
 */
#include "userservice.h"

#include "accountanswers.h"
#include "contactlistdownload.h"
#include "core/localstore.h"
#include "core/preferences.h"
#include "core/whenfinished.h"
#include "devicetype.h"
#include "updatedecision.h"

#include <QPromise>
#include <functional>
#include <memory>
#include <merovox/version.h>

namespace merovox {

using namespace accountanswers;

namespace {

// The common start of the paths below, except for the forced login, which has a path of its own.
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
    // The future stores a clone of the failure and rethrows it from result(), so callers can catch
    // ServiceFailure and still read its kind.
    void fail(const ServiceFailure& failure) const {
        m_promise->setException(failure);
        m_promise->finish();
    }
    // A failure handler that fails the call.
    std::function<void(const ServiceFailure&)> onFailure() const {
        // The handler holds a copy of the Completion and with it the promise, so it may outlive
        // the function that started the call.
        return [done = *this](const ServiceFailure& failure) { done.fail(failure); };
    }

private:
    // A QPromise can be moved but not copied, whereas a std::function needs copyable captures;
    // sharing it lets all handlers of a call end the same future. If the last copy goes away with
    // the call unfinished, QPromise cancels the future.
    std::shared_ptr<QPromise<T>> m_promise;
};

// What a call does with a 401 answer instead of reading it; none reads it like any other answer.
using Unauthorized = std::function<void()>;

// The one path from a request's outcome to the end of its call. A network failure fails the call with the
// transport's reason, or with `networkMessage` when one is given; a 401 goes to `unauthorized` when there is
// one; any other answer goes to `handle`, which ends the call, now or later, or throws the ServiceFailure
// that fails it.
template <typename T, typename Handle>
AccountHttp::Done onAnswer(const Completion<T>& done, Handle handle, Unauthorized unauthorized = {},
                           const QString& networkMessage = {}) {
    // Everything is captured by value, because the answer arrives after the calling function has
    // returned.
    return [done, handle, unauthorized, networkMessage](const HttpOutcome& outcome) {
        if (const auto* failure = std::get_if<NetworkFailure>(&outcome))
            return done.fail(ServiceFailure(ServiceFailure::Kind::Network,
                                            networkMessage.isEmpty() ? failure->reason : networkMessage));
        const HttpAnswer& answer = std::get<HttpAnswer>(outcome);
        // Without an `unauthorized` handler a 401 goes on to `handle`, which sees it as one more
        // status that is not a success.
        if (answer.status == 401 && unauthorized)
            return unauthorized();
        try {
            handle(answer);
        } catch (const ServiceFailure& failure) {
            // Only what is thrown before `handle` returns ends the call here; work that it leaves
            // for later has to end the call itself.
            done.fail(failure);
        }
    };
}

// onAnswer for a call whose result `read` returns from the answer at once.
template <typename T, typename Read>
AccountHttp::Done onReply(const Completion<T>& done, Read read, Unauthorized unauthorized = {},
                          const QString& networkMessage = {}) {
    return onAnswer(
        done, [done, read](const HttpAnswer& answer) { done.finish(read(answer)); }, unauthorized,
        networkMessage);
}

// Ends the call on the thread of `context` with the result of `finished`, or with the ServiceFailure it
// holds.
template <typename T> void finishOn(QObject* context, const Completion<T>& done, QFuture<T> finished) {
    // The call is queued even when already on that thread, so the future ends in a later turn of
    // the event loop.
    QMetaObject::invokeMethod(
        context,
        [done, finished] {
            try {
                // `finished` must already have ended, since result() would otherwise block this
                // thread.
                done.finish(finished.result());
            } catch (const ServiceFailure& failure) {
                done.fail(failure);
            } catch (...) {
                done.fail(ServiceFailure(ServiceFailure::Kind::Other, QStringLiteral("the call failed")));
            }
        },
        Qt::QueuedConnection);
}

// Splits the end of a future into a value handler and a failure handler. A failure that is not a
// ServiceFailure is passed on as Other, so `onFailure` has one type to deal with.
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
        // Called outside the try block, so that an exception from the handler itself is not
        // mistaken for a failure of the future.
        onValue(*value);
    });
}

ServiceFailure noStoredUser() {
    return ServiceFailure(ServiceFailure::Kind::NoStoredUser, QStringLiteral("No user is signed in."));
}

QString platformCode() {
    return QString::number(Utils::getDeviceType());
}

// True for an accepted change, false for a refusal; an accepted status without a JSON object fails the call.
bool readAccepted(const HttpAnswer& answer) {
    const std::optional<bool> result = accepted(answer);
    if (!result)
        throw badAnswer();
    return *result;
}

std::optional<AccountContext> g_installed;

const AccountContext& installedContext() {
    // The assertion speaks only in debug builds; installing the context first is a duty of the
    // caller.
    Q_ASSERT_X(g_installed, "UserService", "no account context installed");
    return *g_installed;
}

} // namespace

// The token is read once, here. A sign-in that finishes later does not change it in this object.
UserService::UserService()
    : UserService(installedContext().preferences.getToken(), installedContext()) {}

UserService::UserService(std::optional<QString> token, const AccountContext& context)
    : m_token(std::move(token))
    , m_context(context) {}

void UserService::install(const AccountContext& context) {
    // Installing again replaces the earlier context for services made from then on.
    g_installed.emplace(context);
}

AccountHttp::Headers UserService::authHeader() const {
    // Without a token the header is still sent, with nothing after "Bearer".
    return {{"Accept", "application/json"},
            {"Authorization", "Bearer " + m_token.value_or(QString()).toUtf8()}};
}

// Signs in again with the stored email and password, then hands `then` a service made with the
// token stored by that time. Without a stored user, email or password it calls `failed` before
// returning, and sends nothing.
void UserService::reSignIn(std::function<void(const UserService&)> then,
                           std::function<void(const ServiceFailure&)> failed) const {
    const std::optional<User> user = m_context.preferences.getUser();
    if (!user || !user->email || !user->password)
        return failed(noStoredUser());
    const AccountContext context = m_context;
    // The remember setting is passed on as it stands, since signing in stores it anew. The
    // answer's bool is not looked at: after a refusal `then` runs too, and a request repeated
    // there meets its own refusal.
    whenDone(
        UserService(user->token, context)
            .signIn(*user->email, *user->password, context.preferences.remember()),
        &context.http, [then, context](bool) { then(UserService(context.preferences.getToken(), context)); },
        failed);
}

// Ends with true once the user is stored and with false when the service refuses. An accepted
// status whose body cannot be read fails the call instead, which the sign-in screen does not count
// as an attempt.
QFuture<bool> UserService::signIn(const QString& email, const QString& password, bool remember) {
    Completion<bool> done;
    const FormBody form = FormBody()
                              .add(QStringLiteral("email"), email)
                              .add(QStringLiteral("password"), password)
                              .add(QStringLiteral("device_id"), platformCode())
                              .add(QStringLiteral("device_token"), QStringLiteral("token"));
    // The answer may come after this object is gone, so the handler takes the pointer to the
    // preferences and not `this`.
    Preferences* preferences = &m_context.preferences;
    m_context.http.post(kApi + QStringLiteral("/login_mobile"), {}, form,
                        onReply(done, [preferences, email, password, remember](const HttpAnswer& answer) {
                            // Any status that is not a success, 401 included, is a refusal; its
                            // body is not read.
                            if (!isOk(answer.status))
                                return false;
                            const std::optional<QJsonObject> body = decodeObject(answer.body);
                            if (!body)
                                throw badAnswer();
                            if (!succeeded(*body))
                                return false;
                            const QJsonValue data = body->value(QLatin1String("data"));
                            // An answer that cannot become a user stores nothing: it is not a sign-in.
                            if (!data.isObject() || !User::fromJson(data.toObject()))
                                throw badAnswer();
                            // Stored before the future ends, because callers read the user or its
                            // token from the preferences as soon as they see true. The password
                            // and email are those given to the call, not fields of the answer.
                            preferences->setUser(data.toObject(), password, email);
                            preferences->setRemember(remember);
                            return true;
                        }));
    return done.future();
}

QFuture<std::optional<SharedContactBook>> UserService::contactsList() {
    using Result = std::optional<SharedContactBook>;
    Completion<Result> done;
    LocalStore* store = &m_context.store;
    AccountHttp* http = &m_context.http;
    const QString path = kApi + QStringLiteral("/contacts");

    // A refusal answers none and leaves the cache alone, so that whoever shows the contacts falls back to the
    // cached ones. An accepted status's body went to the download as it arrived, which ends the call.
    const auto get = [done, store, http, path](const AccountHttp::Headers& headers,
                                               Unauthorized unauthorized) {
        // Each request gets a download of its own, so nothing of a first answer mixes with that of
        // the repeated one. The handler holds it until the answer is in.
        auto download = std::make_shared<ContactListDownload>(*store);
        http->get(path, headers, download,
                  onAnswer(
                      done,
                      [done, download, http](const HttpAnswer& answer) {
                          if (!isOk(answer.status))
                              return done.finish(std::nullopt);
                          // The end of the request is not yet the end of the call: the download's
                          // result may come later and is then passed on through the thread of
                          // `http`.
                          whenFinished(download->result(), http,
                                       [done, http](QFuture<Result> read) { finishOn(http, done, read); });
                      },
                      unauthorized));
    };
    // After a 401 the request is made once more with the renewed token; a second 401 reads as a refusal.
    const UserService self = *this;
    get(authHeader(), [self, get, done] {
        // The repeated request has no 401 handler, which limits the renewal to one round. If
        // signing in again fails, the call fails with that reason.
        self.reSignIn([get](const UserService& renewed) { get(renewed.authHeader(), {}); }, done.onFailure());
    });
    return done.future();
}

// The shared course of adding, updating and deleting a contact. `send` gets the answer handler and
// has to start the request before it returns, since the callers' lambdas refer to their local
// variables.
QFuture<bool> UserService::changeContact(const std::function<void(AccountHttp::Done)>& send) const {
    Completion<bool> done;
    const UserService self = *this;
    send(onReply(done, readAccepted, [self, done] {
        // The change is not repeated after a 401: the call ends with false once signing in again
        // is through, and a new try by the user goes out with the token stored by then.
        self.reSignIn([done](const UserService&) { done.finish(false); }, done.onFailure());
    }));
    return done.future();
}

QFuture<bool> UserService::addContacts(const QString& firstName, const QString& lastName,
                                       const QString& phoneNumber, const QString& companyName, int shared) {
    const FormBody form = FormBody()
                              .add(QStringLiteral("first_name"), firstName)
                              .add(QStringLiteral("last_name"), lastName)
                              .add(QStringLiteral("phone_number"), phoneNumber)
                              .add(QStringLiteral("company_name"), companyName)
                              .add(QStringLiteral("token"), m_token.value_or(QString()))
                              .add(QStringLiteral("shared"), QString::number(shared));
    return changeContact([&](AccountHttp::Done handler) {
        m_context.http.post(kApi + QStringLiteral("/contacts"), authHeader(), form, std::move(handler));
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
    return changeContact([&](AccountHttp::Done handler) {
        // The id is percent-encoded to remain a single path segment: "a/b" becomes "a%2Fb" and
        // does not address another resource.
        m_context.http.post(kApi + QStringLiteral("/contacts/") +
                                QString::fromLatin1(QUrl::toPercentEncoding(contactId)),
                            authHeader(), form, std::move(handler));
    });
}

QFuture<bool> UserService::deleteContacts(const QString& contactId) {
    return changeContact([&](AccountHttp::Done handler) {
        m_context.http.deleteResource(kApi + QStringLiteral("/contacts/") +
                                          QString::fromLatin1(QUrl::toPercentEncoding(contactId)),
                                      authHeader(), std::move(handler));
    });
}

// Gives no 401 handler to onReply, because the body has to be checked first: a 401 whose body is
// not JSON ends as BadAnswer, one with JSON as UnAuth.
QFuture<bool> UserService::uploadContacts(const QString& filePath) {
    Completion<bool> done;
    const UserService self = *this;
    const bool started = m_context.http.uploadFile(
        kApi + QStringLiteral("/contacts/bulks"), authHeader(), QStringLiteral("contacts"), filePath,
        onReply(done, [self](const HttpAnswer& answer) {
            // The body is decoded before the status is looked at: whatever is not JSON fails the call. Any
            // JSON will do; only an accepted object counts as success.
            const std::optional<QJsonValue> body = decodeValue(answer.body);
            if (!body)
                throw badAnswer();
            if (answer.status == 401) {
                // The call fails at once; the re-sign-in goes on without it.
                self.reSignIn([](const UserService&) {}, [](const ServiceFailure&) {});
                throw ServiceFailure(ServiceFailure::Kind::UnAuth, QStringLiteral("UnAuth"));
            }
            return isOk(answer.status) && body->isObject() && succeeded(body->toObject());
        }));
    // When the upload does not start, the call is ended here, so that the caller is not left
    // waiting.
    if (!started)
        done.fail(ServiceFailure(ServiceFailure::Kind::Other, QStringLiteral("The file cannot be read.")));
    return done.future();
}

QFuture<bool> UserService::forceLogin() {
    Completion<bool> done;
    const std::optional<User> user = m_context.preferences.getUser();
    if (!user) {
        // The future returned here has already ended with the failure, so callers handle it in the
        // same way as a later one.
        done.fail(noStoredUser());
        return done.future();
    }
    const FormBody form =
        FormBody()
            .add(QStringLiteral("kz_company_uuid"), user->kz_company_uuid.value_or(QStringLiteral("null")))
            .add(QStringLiteral("kz_device_uuid"), user->kz_device_uuid.value_or(QStringLiteral("null")));
    // Sent without an authorization header. A 401 therefore starts no new sign-in and is read by
    // readAccepted.
    m_context.http.post(QStringLiteral("/api/kazoo/send_notify_to_kz_device.php"), {}, form,
                        onReply(done, readAccepted));
    return done.future();
}

// Has three outcomes: the whole answer when this program is older than min_version, none when it
// is not, and a failure when that cannot be told. With a minimum of 2.1, version 2.0.5 gets the
// answer and version 2.1.0 gets none.
QFuture<std::optional<QJsonObject>> UserService::getSoftphoneUpdates() {
    Completion<std::optional<QJsonObject>> done;
    const FormBody form = FormBody().add(QStringLiteral("device_id"), platformCode());
    const auto read = [](const HttpAnswer& answer) -> std::optional<QJsonObject> {
        const ServiceFailure somethingError(ServiceFailure::Kind::Other, QStringLiteral("Something Error"));
        // A refused status and an unreadable body both become none here and so end in the same
        // failure.
        const std::optional<QJsonObject> body =
            isOk(answer.status) ? decodeObject(answer.body) : std::nullopt;
        if (!body || !succeeded(*body))
            throw somethingError;
        const QJsonValue minVersion =
            body->value(QLatin1String("data")).toObject().value(QLatin1String("min_version"));
        // A min_version that is missing, not a string or not made of digits and dots leaves `due`
        // empty, which is a failure and not "up to date".
        const std::optional<bool> due = minVersion.isString()
                                            ? isUpdateDue(minVersion.toString(), QLatin1String(kVersion))
                                            : std::nullopt;
        if (!due)
            throw somethingError;
        return *due ? std::optional<QJsonObject>(*body) : std::nullopt;
    };
    // The fixed text replaces the transport's reason for a network failure; its kind stays
    // Network.
    m_context.http.post(kApi + QStringLiteral("/get_softphone_updates"), {}, form,
                        onReply(done, read, {}, QStringLiteral("Network Error")));
    return done.future();
}

QFuture<bool> UserService::sendFcmToken() {
    return QtFuture::makeReadyFuture(false);
}

QFuture<void> UserService::logout() {
    // The future is that of the removal itself, so callers can wait until the stored user is gone.
    return m_context.preferences.removeUser();
}

} // namespace merovox
