#include "DelayingProxy.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace vyn::bench::postgres {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_un address_of(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "socket path too long: %s\n", path.c_str());
        std::abort();
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        auto written = ::write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Bytes the client sent and when they are due at the server.
struct Held {
    Clock::time_point due;
    std::string bytes;
};

}

DelayingProxy::DelayingProxy(const std::string& server_socket, std::chrono::microseconds delay)
    : m_server_socket(server_socket)
    , m_delay(delay)
    , m_folder(std::filesystem::temp_directory_path() / fmt::format("delaying-proxy-{}", ::getpid()))
    , m_folder_text(m_folder.string())
{
    std::filesystem::create_directories(m_folder);
    auto address = address_of(fmt::format("{}/.s.PGSQL.{}", m_folder_text, kPort));
    m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listener, 16) != 0) {
        std::perror("delaying proxy");
        std::abort();
    }
    m_acceptor = std::thread([this] { accept_loop(); });
}

DelayingProxy::~DelayingProxy()
{
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    m_acceptor.join();
    for (auto& connection : m_connections)
        connection.join();
    std::filesystem::remove_all(m_folder);
}

void DelayingProxy::accept_loop()
{
    while (!m_stopping) {
        pollfd listening { m_listener, POLLIN, 0 };
        if (::poll(&listening, 1, 100) <= 0)
            continue;
        int client = ::accept(m_listener, nullptr, nullptr);
        if (client >= 0)
            m_connections.emplace_back([this, client] { forward(client); });
    }
}

// Until either side closes: what the server sends goes on at once, what the client sends once its
// delay has passed.
void DelayingProxy::forward(int client)
{
    int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    auto address = address_of(m_server_socket);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        return;
    }
    std::deque<Held> held;
    char buffer[65536];
    bool open = true;
    while (open && !m_stopping) {
        int timeout = 100;
        if (!held.empty()) {
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(held.front().due - Clock::now()).count();
            timeout = static_cast<int>(std::max<long>(0, std::min<long>(wait, 100)));
        }
        pollfd ends[] = { { client, POLLIN, 0 }, { server, POLLIN, 0 } };
        ::poll(ends, 2, timeout);
        if (ends[0].revents & (POLLIN | POLLHUP)) {
            auto got = ::read(client, buffer, sizeof buffer);
            if (got <= 0)
                open = false;
            else
                held.push_back({ Clock::now() + m_delay, std::string(buffer, static_cast<std::size_t>(got)) });
        }
        if (ends[1].revents & (POLLIN | POLLHUP)) {
            auto got = ::read(server, buffer, sizeof buffer);
            if (got <= 0 || !write_all(client, buffer, static_cast<std::size_t>(got)))
                open = false;
        }
        while (!held.empty() && held.front().due <= Clock::now()) {
            if (!write_all(server, held.front().bytes.data(), held.front().bytes.size()))
                open = false;
            held.pop_front();
        }
    }
    for (const auto& rest : held)
        write_all(server, rest.bytes.data(), rest.bytes.size());
    ::close(server);
    ::close(client);
}

}
