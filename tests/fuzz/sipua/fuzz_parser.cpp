// libFuzzer target: the SIP parser and the header readers on arbitrary frames. A message that parses must
// serialise into text that parses again; a request refused only for its From or To must make a 400.
#include <cstdint>
#include <cstdlib>
#include <sipua/internal/authparams.h>
#include <sipua/internal/nameaddr.h>
#include <sipua/internal/via.h>
#include <sipua/internal/headertext.h>
#include <sipua/internal/parser.h>

namespace sipua = merovox::sipua;

namespace {

// Header fields apart from Content-Length, which serialisation writes afresh.
qsizetype fieldsBesideLength(const sipua::SipMessage& message) {
    qsizetype count = 0;
    for (const sipua::HeaderField& field : message.headers())
        if (field.name != "Content-Length")
            ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView frame(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<sipua::SipMessage> badRequest;
    const auto message = sipua::parseMessage(frame, nullptr, &badRequest);
    if (!message) {
        // What the agent answers a request it can read all but From or To of.
        if (badRequest && sipua::makeResponse(*badRequest, 400, "tag").serialize().isEmpty())
            std::abort();
        return 0;
    }
    if (badRequest)
        std::abort();
    (void)sipua::eventPackage(message->header("Event"));

    for (const char* name : {"From", "To", "Contact", "Route", "Record-Route", "Refer-To", "Referred-By"})
        for (const QByteArray& value : message->headerValues(name))
            if (const auto address = sipua::NameAddr::parse(value))
                (void)sipua::NameAddr::parse(address->serialize());
    for (const QByteArray& value : message->headerValues("Via"))
        if (const auto via = sipua::Via::parse(value))
            (void)via->serialize();
    for (const char* name : {"WWW-Authenticate", "Proxy-Authenticate", "Authorization"})
        for (const QByteArray& value : message->headerValues(name))
            (void)sipua::AuthParams::parse(value);
    (void)sipua::SipUri::parse(message->requestUri());
    (void)sipua::HeaderParams::parse(message->header("Subscription-State"));
    (void)message->fromTag();
    (void)message->cseq();

    const auto again = sipua::parseMessage(message->serialize());
    if (!again || again->body() != message->body() ||
        fieldsBesideLength(*again) != fieldsBesideLength(*message))
        std::abort();
    return 0;
}
