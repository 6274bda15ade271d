/*
 * Wraps a libtelnet state machine for one connection. received feeds server bytes in and points
 * shown_ and sent_ at the caller's strings only while telnet_recv runs, so the event callback can
 * append display text and negotiation replies. typed and resized catch what libtelnet sends into a
 * returned string in the same way. The codec tracks server echo and whether window-size reports
 * (NAWS) were agreed.
 */
#include "remote/telnet/telnet_codec.hpp"

#include <libtelnet.h>

#include <stdexcept>

#include "core/log.hpp"
#include "core/os_error.hpp"

namespace k5 {

namespace {
// What this client does (us) and lets the server do (him); every option not listed is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};
}  // namespace

void TelnetCodec::Free::operator()(telnet_t* t) const { telnet_free(t); }

// `this` is the user data that libtelnet hands back to on_event with every event.
TelnetCodec::TelnetCodec(std::string peer, std::uint16_t cols, std::uint16_t rows)
    : telnet_(telnet_init(kOptions, &TelnetCodec::on_event, 0, this)),
      peer_(std::move(peer)),
      cols_(cols),
      rows_(rows) {
    if (!telnet_) throw std::bad_alloc();
}

TelnetCodec::~TelnetCodec() = default;

void TelnetCodec::on_event(telnet_t*, telnet_event_t* event, void* self) {
    static_cast<TelnetCodec*>(self)->handle(*event);
}

// after_cr_ survives between calls, so a CR that ends one chunk still drops a NUL that opens the
// next; "a\r\0b" shows as "a\rb".
void TelnetCodec::show(std::string_view data) {
    for (char c : data) {
        // NVT: a carriage return on its own comes as CR NUL.
        if (!(after_cr_ && c == '\0')) shown_->push_back(c);
        after_cr_ = c == '\r';
    }
}

void TelnetCodec::handle(telnet_event_t& ev) {
    switch (ev.type) {
        case TELNET_EV_DATA:
            if (shown_) show(std::string_view(ev.data.buffer, ev.data.size));
            break;
        case TELNET_EV_SEND:
            if (sent_) sent_->append(ev.data.buffer, ev.data.size);
            break;
        case TELNET_EV_WILL:
            if (ev.neg.telopt == TELNET_TELOPT_ECHO) server_echoes_ = true;
            break;
        case TELNET_EV_WONT:
            if (ev.neg.telopt == TELNET_TELOPT_ECHO) server_echoes_ = false;
            break;
        case TELNET_EV_DO:
            // On DO NAWS the size is reported at once, inside the current received call, so it
            // goes into that call's reply.
            if (ev.neg.telopt == TELNET_TELOPT_NAWS) {
                naws_ = true;
                send_window_size();
            }
            break;
        case TELNET_EV_DONT:
            if (ev.neg.telopt == TELNET_TELOPT_NAWS) naws_ = false;
            break;
        case TELNET_EV_TTYPE:
            if (ev.ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(telnet_.get(), kTerminalType.data());
            break;
        case TELNET_EV_WARNING:
        case TELNET_EV_ERROR:
            log_err(std::string("⚠️  [Telnet] ") + ev.error.msg);
            break;
        default:
            break;
    }
}

void TelnetCodec::send_window_size() {
    // Columns then rows, each as two big-endian bytes: 80 by 24 gives 0, 80, 0, 24.
    const char size[4] = {static_cast<char>(cols_ >> 8), static_cast<char>(cols_ & 0xFF), static_cast<char>(rows_ >> 8),
                          static_cast<char>(rows_ & 0xFF)};
    telnet_begin_sb(telnet_.get(), TELNET_TELOPT_NAWS);
    telnet_send(telnet_.get(), size, sizeof size);  // a 255 in the size is doubled, as RFC 1073 asks
    telnet_finish_sb(telnet_.get());
}

void TelnetCodec::received(std::span<const std::uint8_t> bytes, std::string& shown, std::string& reply) {
    shown_ = &shown;
    sent_ = &reply;
    telnet_recv(telnet_.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Clearing the pointers means a send outside these calls appends nowhere, rather than into a
    // string that is gone.
    shown_ = nullptr;
    sent_ = nullptr;
}

std::string TelnetCodec::typed(std::string_view text) {
    std::string line;
    for (char c : text) {
        line.push_back(c);
        // Every CR gets a NUL after it, so "ls\r" goes out as "ls\r\0".
        if (c == '\r') line.push_back('\0');
    }
    std::string out;
    sent_ = &out;
    telnet_send(telnet_.get(), line.data(), line.size());  // IAC doubled
    sent_ = nullptr;
    return out;
}

std::string TelnetCodec::resized(std::uint16_t cols, std::uint16_t rows) {
    // The size is stored even before NAWS is agreed, so a later DO NAWS reports the current size;
    // until then nothing is sent and the result is empty.
    cols_ = cols;
    rows_ = rows;
    std::string out;
    if (!naws_) return out;
    sent_ = &out;
    send_window_size();
    sent_ = nullptr;
    return out;
}

std::string TelnetCodec::end_reason(int err) const {
    // An err of 0 means the server closed the connection itself; any other value is an errno.
    if (err == 0) return "The telnet server " + peer_ + " closed the connection.";
    return "The connection to the telnet server " + peer_ + " was lost: " + os_error_text(err) + ".";
}

}  // namespace k5
