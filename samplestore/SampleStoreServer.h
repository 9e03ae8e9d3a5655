// The sample store's HTTP side: one listener on a loopback port that answers
// GET requests with the pages RouteStoreRequest picks, dated by a clock.
#pragma once

#include "common/Clock.h"
#include "samplestore/Catalogue.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kurofel::samplestore {

class SampleStoreServer {
public:
    // One line per request ("host path status"); none when empty.
    using RequestLog = std::function<void(std::string_view line)>;

    // The catalogue and the clock must outlive the server; the list pages name
    // `generation`.
    SampleStoreServer(const Catalogue& catalogue, const Clock& clock, RequestLog log = {},
                      int generation = 1);
    ~SampleStoreServer();
    SampleStoreServer(const SampleStoreServer&) = delete;
    SampleStoreServer& operator=(const SampleStoreServer&) = delete;

    // The first answer to a request for `target` (its path and query as requested) sends
    // half of the page without a Content-Length and closes the connection, as a dropped
    // connection does; later requests are answered whole.
    void BreakOffOnce(std::string target);

    // Binds to address:port (port 0: any free port) and returns the port;
    // raises Exception when the address cannot be bound.
    int Bind(const std::string& address, int port);
    // Serves until Stop; false when the listener failed.
    bool Run();
    // Ends Run from another thread (waiting until Run has started listening).
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kurofel::samplestore
