// Importing 10,000 contacts (a CSV file of about 1 MB) through the local account service, from "Upload" on
// the import page until the refreshed address book lists them: the upload with the service's import, then
// the fetch of the list into the contacts model.
//
//   bench_contactimport [--rounds N]     MEROVOX_BENCH_CONTACTS sets the number of contacts (10,000)
#include "accountfixture.h"
#include "clientbackend.h"
#include "contacts/bulkimport.h"
#include "contacts/contactlistmodel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTextStream>
#include <algorithm>

using namespace merovox;
using namespace merovox::accountservice;

namespace {

// Sorts its own by-value copy, so the caller's list keeps its round order. An even count yields
// the upper of the two middle values: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and index 2 gives 3. An empty
// list gives 0.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Rows differ by their index, while the company repeats every 40 rows and the shared flag
// alternates. Row 41 becomes Firstname41, Lastname41-Example, Company 1, +1 555 0000041 and shared
// 1.
QByteArray contactsCsv(int count) {
    QByteArray csv = "first_name,last_name,company_name,phone_number,shared\r\n";
    for (int i = 0; i < count; ++i) {
        csv += QStringLiteral("Firstname%1,Lastname%1-Example,Company %2 International Trading Holdings "
                              "Ltd,+1 555 %3,%4\r\n")
                   .arg(i)
                   .arg(i % 40)
                   .arg(i, 7, 10, QLatin1Char('0'))
                   .arg(i % 2)
                   .toUtf8();
    }
    return csv;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // The option counts only as the first argument. A value that atoi cannot read gives 0 rounds,
    // and both medians are then printed as 0.
    const int rounds = argc > 2 && QByteArray(argv[1]) == "--rounds" ? atoi(argv[2]) : 5;
    const int count = qEnvironmentVariableIntValue("MEROVOX_BENCH_CONTACTS") > 0
                          ? qEnvironmentVariableIntValue("MEROVOX_BENCH_CONTACTS")
                          : 10000;
    const QByteArray csv = contactsCsv(count);

    QList<double> uploads;
    QList<double> listings;
    for (int round = 0; round < rounds; ++round) {
        // A fresh service each round, so that every round imports into the demo company as it ships.
        AccountServiceProcess service;
        QString error;
        if (!service.start(&error))
            qFatal("the account service did not start: %s", qPrintable(error));
        // Declared after the service, so it is destroyed before the service at the end of each
        // round.
        ClientSide client(configFor(service.origin()));
        ClientBackend backend(client);
        if (!await(client.service().signIn("sam@demo.merovox.test", AccountServiceProcess::demoPassword(),
                                           true))
                 .value.value_or(false))
            qFatal("cannot sign in");
        QFile file(client.dir.filePath("contacts.csv"));
        if (!file.open(QIODevice::WriteOnly) || file.write(csv) < 0)
            qFatal("cannot write the file");
        // QFile buffers its writes; closing flushes them, so the page finds the whole CSV on disk.
        file.close();

        BulkImport page(backend, new ContactsTemplate(QString(), QUrl()));
        page.chooseFile(QUrl::fromLocalFile(file.fileName()));
        if (page.view() != BulkImport::View::Ready)
            qFatal("the file was refused: %s", qPrintable(page.importError()));
        // The spy must be connected before the upload starts, or it could miss the signal. Waiting
        // runs the event loop for up to two minutes, and its result is tested first so that
        // first() is not called on an empty spy.
        QSignalSpy finished(&page, &BulkImport::uploadFinished);
        QElapsedTimer timer;
        timer.start();
        page.upload();
        if (!finished.wait(120000) || !finished.first().first().toBool())
            qFatal("the import failed");
        uploads.append(timer.nsecsElapsed() / 1e6);

        timer.start();
        ContactListModel model;
        const auto fetched = await(client.service().contactsList());
        // Both layers of the result must hold a value before the double dereference below.
        if (!fetched.value || !*fetched.value)
            qFatal("the list was not fetched");
        model.setBook(**fetched.value);
        listings.append(timer.nsecsElapsed() / 1e6);
        if (model.contactCount() < count)
            qFatal("only %d contacts listed", model.contactCount());
    }

    QTextStream out(stdout);
    out << "import of " << count << " contacts (" << csv.size() << " bytes of CSV), " << rounds
        << " rounds\n";
    out << QString::asprintf("upload and import: median %.0f ms\n", median(uploads));
    // The total is the sum of two medians, not the median of each round's sum. Uploads of 10, 20,
    // 30 with listings of 3, 1, 2 print 22, although the rounds' sums 13, 21, 32 have the median
    // 21.
    out << QString::asprintf("until listed: median %.0f ms (fetching and listing %.0f ms)\n",
                             median(uploads) + median(listings), median(listings));
    return 0;
}
