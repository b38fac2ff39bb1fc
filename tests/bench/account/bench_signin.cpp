// A sign-in against the local account service: request, password check, token, answer, stored user.
#include "accountfixture.h"

using namespace merovox;
using namespace merovox::accountservice;

class SignInBenchmark : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AccountServiceProcess> m_service;
    std::unique_ptr<ClientSide> m_client;

private slots:
    void initTestCase() {
        m_service = std::make_unique<AccountServiceProcess>();
        QString error;
        QVERIFY2(m_service->start(&error), qPrintable(error));
        m_client = std::make_unique<ClientSide>(configFor(m_service->origin()));
        // The first sign-in opens the connection and warms the credential store.
        QVERIFY(await(m_client->service().signIn("alex@demo.merovox.test",
                                                 AccountServiceProcess::demoPassword(), true))
                    .value.value_or(false));
    }
    void cleanupTestCase() {
        m_client.reset();
        m_service.reset();
    }

    void signIn() {
        QBENCHMARK {
            const auto outcome = await(m_client->service().signIn(
                "alex@demo.merovox.test", AccountServiceProcess::demoPassword(), true));
            QVERIFY(outcome.value.value_or(false));
        }
    }
};

QTEST_GUILESS_MAIN(SignInBenchmark)
#include "bench_signin.moc"
