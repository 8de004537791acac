#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vyn::bench::postgres {

// A forwarder on a Unix socket of its own that passes every connection on to a server's Unix
// socket, holding what the client sends for `delay` before the server gets it: each round trip
// then takes `delay` longer, while messages a client sends one after another without waiting
// (a pipeline) arrive as close together as they left. It listens as PostgreSQL's socket
// `.s.PGSQL.<port>` in a folder of its own, so that libpq reaches it by that folder and port.
class DelayingProxy {
public:
    DelayingProxy(const std::string& server_socket, std::chrono::microseconds delay);
    ~DelayingProxy();
    DelayingProxy(const DelayingProxy&) = delete;
    DelayingProxy& operator=(const DelayingProxy&) = delete;

    const std::string& folder() const { return m_folder_text; }
    int port() const { return kPort; }

private:
    static constexpr int kPort = 55499;

    void accept_loop();
    void forward(int client);

    std::string m_server_socket;
    std::chrono::microseconds m_delay;
    std::filesystem::path m_folder;
    std::string m_folder_text;
    int m_listener = -1;
    std::atomic<bool> m_stopping { false };
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
};

}
