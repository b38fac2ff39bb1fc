// Records read from outside JSON (the login answer, the contacts list, the stored user): reading never
// crashes, and whatever was read writes out and reads back to the same JSON text.
#include "core/contact.h"
#include "core/extension.h"
#include "core/mycall.h"
#include "core/user.h"

#include <QJsonDocument>
#include <cstdint>
#include <cstdlib>

namespace {

template <typename Record> void checkRoundTrip(const QJsonObject& object) {
    const auto record = Record::fromJson(object);
    if (!record)
        return;
    const QByteArray written = record->toJson().toJson();
    const auto back = Record::fromJson(QJsonDocument::fromJson(written).object());
    if (!back || back->toJson().toJson() != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    const QJsonObject object = document.object();
    checkRoundTrip<merovox::User>(object);
    checkRoundTrip<merovox::Contact>(object);
    if (const auto contact = merovox::Contact::fromJson(object)) {
        if (const auto extension = merovox::Extension::fromContact(*contact))
            (void)extension->toJson().toJson();
    }
    (void)merovox::MyCall::fromJson(object.toVariantMap());
    return 0;
}
