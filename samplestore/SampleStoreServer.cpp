#include "samplestore/SampleStoreServer.h"

#include "samplestore/StoreRouter.h"

#include <httplib.h>

#include <memory>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <thread>

namespace kurofel::samplestore {

struct SampleStoreServer::Impl {
    const Catalogue& catalogue;
    const Clock& clock;
    int generation;
    httplib::Server server;
    std::mutex cutsMutex;
    std::multiset<std::string> cuts;

    // Whether this request for `target` is one to break off; each is used once.
    bool TakeCut(const std::string& target) {
        const std::lock_guard lock(cutsMutex);
        const auto found = cuts.find(target);
        if (found == cuts.end()) {
            return false;
        }
        cuts.erase(found);
        return true;
    }
};

SampleStoreServer::SampleStoreServer(const Catalogue& catalogue, const Clock& clock, RequestLog log,
                                     int generation)
    : impl_(new Impl{catalogue, clock, generation, {}, {}, {}}) {
    auto& impl = *impl_;
    // The library's default also sets SO_REUSEPORT, which would let a second
    // store share the port and take half of the requests; a busy port must fail.
    impl.server.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // The library writes the head and the body of an answer apart; with Nagle's rule the
    // body would wait for the client's delayed acknowledgement, some 40 ms a page.
    impl.server.set_tcp_nodelay(true);
    impl.server.Get(".*", [&impl](const httplib::Request& request, httplib::Response& response) {
        const auto page =
            RouteStoreRequest(impl.catalogue, request.get_header_value("Host"), request.path,
                              request.params, impl.clock.Now(), impl.generation);
        response.status = page.status;
        if (!impl.TakeCut(request.target)) {
            response.set_content(page.body, page.contentType.c_str());
            return;
        }
        // Without a length the end of the body is where the connection closes. The provider's
        // failure after the first half is what closes it at once: a body that ended well would
        // keep the connection open for the next request until the keep-alive time-out, and the
        // client would wait that long for the end.
        auto half = std::make_shared<std::string>(page.body.substr(0, page.body.size() / 2));
        response.set_content_provider(page.contentType,
                                      [half](std::size_t, httplib::DataSink& sink) {
                                          sink.write(half->data(), half->size());
                                          return false;
                                      });
    });
    if (log) {
        impl.server.set_logger(
            [log](const httplib::Request& request, const httplib::Response& response) {
                log(request.method + " " + request.get_header_value("Host") + " " + request.target +
                    " " + std::to_string(response.status));
            });
    }
}

SampleStoreServer::~SampleStoreServer() = default;

void SampleStoreServer::BreakOffOnce(std::string target) {
    const std::lock_guard lock(impl_->cutsMutex);
    impl_->cuts.insert(std::move(target));
}

int SampleStoreServer::Bind(const std::string& address, int port) {
    if (port == 0) {
        const int bound = impl_->server.bind_to_any_port(address);
        if (bound > 0) {
            return bound;
        }
    } else if (impl_->server.bind_to_port(address, port)) {
        return port;
    }
    throw Exception("cannot listen on " + address + ":" + std::to_string(port) +
                    " (is another server using the port?)");
}

bool SampleStoreServer::Run() {
    return impl_->server.listen_after_bind();
}

void SampleStoreServer::Stop() {
    // The library ignores a stop that comes before its listener is up.
    for (int i = 0; i < 500 && !impl_->server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    impl_->server.stop();
}

} // namespace kurofel::samplestore
