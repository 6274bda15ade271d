#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "remote/console/console_codec.hpp"

struct telnet_t;
union telnet_event_t;

namespace k5 {

// A telnet client's side of the protocol, over libtelnet. It lets the server echo (the server's login then
// hides a password as it asks), suppresses go-ahead, tells its terminal type ("XTERM-256COLOR") and, once the
// server asks for it, its window size (NAWS) then and at every change. Everything else is refused.
// Enter (a carriage return) goes out as CR NUL, and a CR NUL from the server shows as the carriage return it is.
class TelnetCodec final : public ConsoleCodec {
public:
    static constexpr std::string_view kTerminalType = "XTERM-256COLOR";

    // `peer`: "host:port", for the sentence the session ends with.
    TelnetCodec(std::string peer, std::uint16_t cols, std::uint16_t rows);
    ~TelnetCodec() override;

    void received(std::span<const std::uint8_t> bytes, std::string& shown, std::string& reply) override;
    std::string typed(std::string_view text) override;
    std::string resized(std::uint16_t cols, std::uint16_t rows) override;
    std::string end_reason(int err) const override;

    // Whether the server echoes what is typed, and whether it has asked for the window size.
    bool server_echoes() const { return server_echoes_; }
    bool sends_window_size() const { return naws_; }

private:
    static void on_event(telnet_t* telnet, ::telnet_event_t* event, void* self);
    void handle(::telnet_event_t& event);
    void send_window_size();
    void show(std::string_view data);

    struct Free {
        void operator()(telnet_t* t) const;
    };
    std::unique_ptr<telnet_t, Free> telnet_;
    std::string peer_;
    std::uint16_t cols_, rows_;
    bool naws_ = false;
    bool server_echoes_ = false;
    bool after_cr_ = false;         // the last byte shown was a carriage return
    std::string* shown_ = nullptr;  // where the current call puts what is shown and what is sent
    std::string* sent_ = nullptr;
};

}  // namespace k5
