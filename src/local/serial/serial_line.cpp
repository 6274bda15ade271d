#include "local/serial/serial_line.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "core/app_error.hpp"
#include "core/echoed.hpp"
#include "core/os_error.hpp"

namespace k5 {

namespace {
speed_t speed_constant(std::uint32_t bps) {
    switch (bps) {
        case 300:
            return B300;
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 500000:
            return B500000;
        case 576000:
            return B576000;
        case 921600:
            return B921600;
        case 1000000:
            return B1000000;
        case 1152000:
            return B1152000;
        case 1500000:
            return B1500000;
        case 2000000:
            return B2000000;
        case 3000000:
            return B3000000;
        default:
            return B4000000;
    }
}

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
    if (::tcgetattr(fd, &t) != 0) throw PlainError(serial_open_failure(s.device, errno));
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= size_flag(s.data_bits) | CLOCAL | CREAD;
    if (s.parity != Parity::None) t.c_cflag |= PARENB | (s.parity == Parity::Odd ? PARODD : 0);
    if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
    if (s.flow == FlowControl::RtsCts) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.flow == FlowControl::XonXoff) t.c_iflag |= IXON | IXOFF;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    speed_t speed = speed_constant(s.speed);
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0)
        throw PlainError("Failed to set up " + echoed(s.device) + ": " + os_error_text(errno));
}
}  // namespace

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
    if (!::isatty(fd.get())) throw PlainError(serial_open_failure(s.device, ENOTTY));
    // Programs that share serial lines agree through a lock on the device; exclusive mode keeps out the rest.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) throw PlainError(serial_open_failure(s.device, errno));
    if (::ioctl(fd.get(), TIOCEXCL) != 0) throw PlainError(serial_open_failure(s.device, errno));
    configure(fd.get(), s);
    return fd;
}

}  // namespace k5
