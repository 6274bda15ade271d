/*
 * Opens a serial device for this process alone and puts it in raw mode with the speed, character
 * size, parity, stop bits and flow control from the settings, turning each open or setup errno
 * into a sentence the user can act on. open_serial_line opens non-blocking, checks that the node
 * is a terminal, takes a flock and then TIOCEXCL, and only then calls configure; any failure along
 * the way throws PlainError.
 */
#include "local/serial/serial_line.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/os_error.hpp"

namespace k5 {

namespace {
// Every speed a line can be set to, and its termios constant.
constexpr std::pair<std::uint32_t, speed_t> kSpeeds[] = {
    {300, B300},         {1200, B1200},       {2400, B2400},       {4800, B4800},       {9600, B9600},
    {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},   {230400, B230400},
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},   {1000000, B1000000},
    {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000}, {4000000, B4000000},
};

// Linear search of kSpeeds; an unlisted rate such as 14400 falls back to B115200.
speed_t speed_constant(std::uint32_t bps) {
    for (const auto& [speed, constant] : kSpeeds)
        if (speed == bps) return constant;
    return B115200;  // decoding refuses any other speed
}

// Any count other than 5, 6 or 7 gives CS8, so 8 and out-of-range values such as 9 alike mean
// eight data bits.
tcflag_t size_flag(std::uint8_t bits) {
    switch (bits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

void configure(int fd, const SerialSettings& s) {
    termios t{};
    // A tcgetattr failure uses the open-failure sentences, so ENOTTY or EINVAL read as "not a
    // serial device".
    if (::tcgetattr(fd, &t) != 0) throw PlainError(serial_open_failure(s.device, errno));
    ::cfmakeraw(&t);
    // Clears the size, parity, stop-bit and hardware-flow bits first, so nothing left from the
    // device's previous setup survives into the new framing.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= size_flag(s.data_bits) | CLOCAL | CREAD;
    // Even parity is PARENB alone; odd adds PARODD.
    if (s.parity != Parity::None) t.c_cflag |= PARENB | (s.parity == Parity::Odd ? PARODD : 0);
    // Only exactly 2 selects two stop bits; any other value gives one.
    if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
    if (s.flow == FlowControl::RtsCts) t.c_cflag |= CRTSCTS;
    // Software flow bits are cleared before XonXoff may set IXON and IXOFF; IXANY stays off, so
    // only XON resumes stopped output.
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.flow == FlowControl::XonXoff) t.c_iflag |= IXON | IXOFF;
    // VMIN 1 with VTIME 0 means a read wants at least one byte and has no inter-byte timer; with
    // O_NONBLOCK still set it returns at once when nothing is there.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    speed_t speed = speed_constant(s.speed);
    // Input and output get the same speed, and TCSANOW applies the attributes immediately rather
    // than after pending output drains.
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0)
        throw PlainError("Failed to set up " + echoed(s.device) + ": " + os_error_text(errno));
}
}  // namespace

// Groups errno values into four causes the user can act on, with the system's own text for
// anything else; the device name always passes through echoed first.
std::string serial_open_failure(const std::string& device, int err) {
    const std::string dev = echoed(device);
    switch (err) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return "There is no device " + dev + ". Check that it is plugged in, then pick it again from the list.";
        case EACCES:
        case EPERM:
            return "You may not open " + dev +
                   ": your user is not in the \"dialout\" group. Add it with \"sudo usermod -aG dialout $USER\", "
                   "then log out and back in.";
        case EBUSY:
        case EWOULDBLOCK:
            return dev +
                   " is busy: another program has it open (another terminal, a modem manager). Close that "
                   "program and try again.";
        case ENOTTY:
        case EINVAL:
            return dev + " is not a serial device.";
        default:
            return "Could not open " + dev + ": " + os_error_text(err) + ".";
    }
}

UniqueFd open_serial_line(const SerialSettings& s) {
    // Non-blocking, so a line without carrier never holds the open; the session reads it non-blocking too.
    UniqueFd fd(::open(s.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw PlainError(serial_open_failure(s.device, errno));
    // A node that opens but is no terminal is reported as ENOTTY, so the user reads that it is not
    // a serial device.
    if (!::isatty(fd.get())) throw PlainError(serial_open_failure(s.device, ENOTTY));
    // Programs that share serial lines agree through a lock on the device; exclusive mode keeps out the rest.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) throw PlainError(serial_open_failure(s.device, errno));
    // TIOCEXCL makes later opens of the tty fail with EBUSY even for programs that ignore the
    // flock; an EWOULDBLOCK from the flock and that EBUSY both read as busy.
    if (::ioctl(fd.get(), TIOCEXCL) != 0) throw PlainError(serial_open_failure(s.device, errno));
    // Configuration comes after both locks, so the line's settings are changed only once this
    // process owns it.
    configure(fd.get(), s);
    return fd;
}

}  // namespace k5
