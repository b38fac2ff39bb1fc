#pragma once

#include "account/accounthttp.h"
#include "account/userservice.h"
#include "core/localstore.h"
#include "core/preferences.h"
#include "serviceprocess.h"

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

// The client side of one test: its own preferences file and vault entry, contact cache and connection,
// talking to a running account service.
struct ClientSide {
    explicit ClientSide(const merovox::Config& config);
    ~ClientSide();

    merovox::UserService service() {
        return merovox::UserService(preferences->getToken(), {*preferences, *store, *http});
    }

    QTemporaryDir dir;
    QString vaultService;
    std::unique_ptr<merovox::Preferences> preferences;
    std::unique_ptr<merovox::LocalStore> store;
    std::unique_ptr<merovox::AccountHttp> http;
};

merovox::Config configFor(const QUrl& origin);

template <typename T> struct Outcome {
    std::optional<T> value;
    std::optional<merovox::ServiceFailure> failure;
};

// Waits for the call's future on the event loop.
template <typename T> Outcome<T> await(QFuture<T> future) {
    if (!future.isFinished()) {
        QFutureWatcher<T> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
    }
    if (!future.isFinished())
        return {std::nullopt,
                merovox::ServiceFailure(merovox::ServiceFailure::Kind::Other, "the test gave up")};
    try {
        return {future.result(), std::nullopt};
    } catch (const merovox::ServiceFailure& failure) {
        return {std::nullopt, failure};
    }
}

// Decodes an application/x-www-form-urlencoded body into its fields, in order.
QList<QPair<QString, QString>> formFields(const QString& body);

// The last request the service received on `path`.
QJsonObject lastRequest(merovox::accountservice::AccountServiceProcess& service, const QString& path);

// A login answer's `data` object as the service would send it.
QJsonObject loginData(const QString& token = QStringLiteral("injected-token"));
