/*
 * Turns a telnet server's host and port into a connected socket, and turns each failure into a
 * sentence a user can act on. connect_telnet resolves the name through the given resolver and
 * connects within the time limit. A TCP failure's errno goes to telnet_connect_failure, and a
 * failed lookup becomes a sentence saying the name could not be found.
 */
#include "remote/telnet/telnet_connect.hpp"

#include <cerrno>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/os_error.hpp"

namespace k5 {

std::string telnet_connect_failure(const std::string& host, std::uint16_t port, int err,
                                   std::chrono::milliseconds limit) {
    // Built once, so every errno case that names the port uses the same wording.
    const std::string where = echoed(host) + " on port " + std::to_string(port);
    switch (err) {
        case ECONNREFUSED:
            return "The connection to " + where + " was refused: no telnet server is listening there.";
        case ETIMEDOUT:
            // The limit is cut to whole seconds, so 15,500 ms reads as 15 seconds.
            return "No answer from " + where + " within " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                   " seconds: the host may be down, or a firewall drops the connection.";
        case EHOSTUNREACH:
        case ENETUNREACH:
            // A missing route concerns the host as a whole, so this sentence leaves the port out.
            return "The host " + echoed(host) + " cannot be reached from this computer: there is no route to it.";
        default:
            // Any other errno gets the operating system's own text.
            return "Could not connect to " + where + ": " + os_error_text(err) + ".";
    }
}

UniqueFd connect_telnet(const std::string& host, std::uint16_t port, std::chrono::milliseconds limit,
                        const HostResolver& resolver) {
    try {
        // The resolver runs inside the try, so a failed lookup is caught as well as a failed
        // connect.
        return connect_tcp(resolver(host, port), limit);
    } catch (const TcpConnectFailure& e) {
        throw PlainError(telnet_connect_failure(host, port, e.error, limit));
    } catch (const SshFailure&) {
        // The name was not found, or gave no address.
        throw PlainError("The host name " + echoed(host) +
                         " could not be found. Check its spelling, or use its address.");
    }
}

}  // namespace k5
