// Mail transports and a POP log-in that record what they are asked into one journal, so
// that their order shows; a transport can be told to fail or to report a cancel.
#pragma once

#include "notify/MailTransport.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kurofel::test {

class StubTransport : public MailTransport {
public:
    StubTransport(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal) {}
    void Send(const MailEnvelope& envelope, std::string_view message) override {
        journal_.push_back(name_);
        envelopes.push_back(envelope);
        messages.emplace_back(message);
        if (cancel) {
            throw EMailCancelled("cancelled");
        }
        if (!failure.empty() && (acceptedMessages < 0 ||
                                 messages.size() > static_cast<std::size_t>(acceptedMessages))) {
            throw EMailError(failure);
        }
    }
    std::vector<MailEnvelope> envelopes;
    std::vector<std::string> messages;
    std::string failure;
    // When not -1: `failure` strikes only the messages after this many.
    int acceptedMessages = -1;
    bool cancel = false;

private:
    std::string name_;
    std::vector<std::string>& journal_;
};

class StubPop : public PopLogin {
public:
    explicit StubPop(std::vector<std::string>& journal) : journal_(journal) {}
    void PopBeforeSMTP() override { journal_.emplace_back("pop"); }

private:
    std::vector<std::string>& journal_;
};

} // namespace kurofel::test
