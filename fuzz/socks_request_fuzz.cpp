// The opening bytes of a SOCKS client (SOCKS4, 4a and 5), fed in pieces as they might arrive: the first
// byte of the input gives the piece size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "remote/port_forward/socks_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t piece = data[0] % 16 + 1;
    k5::SocksRequest request;
    std::vector<std::uint8_t> in;
    for (std::size_t at = 1; at < size; at += piece) {
        in.insert(in.end(), data + at, data + std::min(size, at + piece));
        for (;;) {  // a piece may hold more than one step's bytes
            auto step = request.consume(in);
            if (step == k5::SocksRequest::Step::More) break;
            if (step == k5::SocksRequest::Step::Refuse) return 0;
            if (step == k5::SocksRequest::Step::Connect) {
                (void)request.granted();
                (void)request.refused(true);
                return 0;
            }
        }
    }
    return 0;
}
