// Serial lines: their settings, the devices found, and terminals on a real serial pair from socat with a small
// responder on the far end, down to the device vanishing mid-session.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "core/json_decode.hpp"
#include "inventory/serial_settings.hpp"
#include "local/serial/serial_devices.hpp"
#include "local/serial/serial_line.hpp"
#include "support/command_harness.hpp"
#include "support/peer_programs.hpp"
#include "support/serial_pair.hpp"
#include "support/temp_dir.hpp"
#include "unit/console/console_test_support.hpp"
#include "unit/ssh/ssh_test_support.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;

// Decoding a device alone fills every other setting with its default, and to_json writes all seven
// keys back. The expected object therefore spells out the defaults: 115200 baud, 8 data bits, no
// parity, 1 stop bit, no flow control, and Enter sent as CR.
TEST(SerialSettings, DefaultsAndRefusals) {
    SerialSettings s = decode_json<SerialSettings>(Json{{"device", "/dev/ttyUSB0"}});
    EXPECT_EQ(to_json(s), (Json{{"device", "/dev/ttyUSB0"},
                                {"speed", 115200},
                                {"dataBits", 8},
                                {"parity", "none"},
                                {"stopBits", 1},
                                {"flowControl", "none"},
                                {"enter", "cr"}}));
    // Every key here has a non-default value, and the whole object must survive decode and
    // re-encode unchanged, so no field can be dropped or rewritten on the way through.
    const Json full = {{"device", "/dev/ttyS1"}, {"speed", 9600}, {"dataBits", 7},
                       {"parity", "even"},       {"stopBits", 2}, {"flowControl", "xonxoff"},
                       {"enter", "crlf"}};
    EXPECT_EQ(to_json(decode_json<SerialSettings>(full)), full);

    // Each case changes a single key of the otherwise valid full settings, so the refusal seen can
    // only come from that key, and its message is compared whole.
    struct Case {
        Json change;
        std::string error;
    } cases[] = {
        {{{"device", "ttyUSB0"}}, "the device must be an absolute path, such as /dev/ttyUSB0"},
        {{{"speed", 12345}}, "unsupported speed 12345"},
        {{{"dataBits", 9}}, "data bits must be 5, 6, 7 or 8"},
        {{{"stopBits", 3}}, "stop bits must be 1 or 2"},
        {{{"parity", "mark"}}, "unknown parity `mark`, expected one of `none`, `even`, `odd`"},
        {{{"flowControl", "dtr"}}, "unknown flow control `dtr`, expected one of `none`, `rtscts`, `xonxoff`"},
        {{{"enter", "\n"}}, "unknown line ending `\n`, expected one of `cr`, `lf`, `crlf`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Json input = full;
        // update overwrites only the key named in the change and leaves the other six valid values
        // in place.
        input.update(c.change);
        try {
            // If decoding returns, the bad value was accepted and the case fails. The expected
            // path is a DecodeError whose text matches the case.
            decode_json<SerialSettings>(input);
            ADD_FAILURE() << "accepted";
        } catch (const DecodeError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// serial_open_failure turns an errno met while opening a device into the sentence a user sees.
// Each case pins one errno's wording with the device path put into it.
TEST(SerialLine, OpenFailuresSayWhatToDo) {
    struct Case {
        int err;
        std::string sentence;
    } cases[] = {
        {ENOENT, "There is no device /dev/ttyUSB7. Check that it is plugged in, then pick it again from the list."},
        {EACCES,
         "You may not open /dev/ttyUSB7: your user is not in the \"dialout\" group. Add it with \"sudo usermod -aG "
         "dialout $USER\", then log out and back in."},
        {EBUSY,
         "/dev/ttyUSB7 is busy: another program has it open (another terminal, a modem manager). Close that program "
         "and try again."},
        {ENOTTY, "/dev/ttyUSB7 is not a serial device."},
    };
    for (const Case& c : cases) EXPECT_EQ(serial_open_failure("/dev/ttyUSB7", c.err), c.sentence);
    // A regular file opens without error, so this refusal must come from a later check that the
    // opened node is a serial device. That check is worded the same as the ENOTTY sentence.
    test::TempDir dir;
    std::ofstream(dir.path() / "plain") << "x";
    SerialSettings s;
    s.device = (dir.path() / "plain").string();
    try {
        open_serial_line(s);
        ADD_FAILURE() << "a plain file opened as a serial line";
    } catch (const PlainError& e) {
        EXPECT_EQ(std::string(e.what()), s.device + " is not a serial device.");
    }
}

TEST(SerialDevices, ListsAdaptersAndRealPortsOnly) {
    test::TempDir dev, sys, usb;
    // Builds one fake sysfs entry per tty. Each entry has an optional type file, an optional
    // device link to the shared USB directory that holds a product name, and optionally a node
    // under the fake dev directory.
    auto tty = [&](const std::string& name, const std::string& type, bool device, bool node) {
        fs::create_directories(sys.path() / name);
        if (!type.empty()) std::ofstream(sys.path() / name / "type") << type << "\n";
        if (device) fs::create_directory_symlink(usb.path(), sys.path() / name / "device");
        if (node) std::ofstream(dev.path() / name) << "";
    };
    std::ofstream(usb.path() / "product") << "FT232R USB UART\n";
    tty("ttyUSB0", "", true, true);
    tty("ttyACM1", "", false, true);
    tty("ttyS0", "0", true, true);    // a placeholder the kernel made: no port behind it
    tty("ttyS1", "4", true, true);    // a real 16550A
    tty("ttyUSB3", "", true, false);  // unplugged a moment ago: its node is gone
    tty("tty5", "", false, true);     // a virtual console
    // Three of the six entries survive. Dropped are the type 0 placeholder, ttyUSB3 whose node is
    // gone, and the virtual console tty5. ttyACM1 is kept although it has no device link, so its
    // description is empty. ttyS1 and ttyUSB0 both link to the USB directory and so both carry its
    // product name. The expected list is in name order, not in the order the entries were made.
    auto found = list_serial_devices(dev.path().string(), sys.path().string());
    std::vector<std::string> lines;
    // Only the file name and description are compared, because the full paths lie under a
    // temporary directory that changes on every run.
    for (const auto& d : found) lines.push_back(fs::path(d.path).filename().string() + "=" + d.description);
    EXPECT_EQ(lines, (std::vector<std::string>{"ttyACM1=", "ttyS1=FT232R USB UART", "ttyUSB0=FT232R USB UART"}));
}

// The far end of the pair, answering as a device would.
class Responder {
public:
    // The far end is put in raw mode so the test sees exactly the bytes the line sent. Without raw
    // mode, the terminal layer could translate CR and LF or act on the ^C byte instead of passing
    // it through.
    explicit Responder(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~Responder() { ::close(fd_); }
    // What arrived within a moment of the first byte.
    std::string read_some() {
        std::string got;
        pollfd p{fd_, POLLIN, 0};
        // Waits up to 10 seconds for the first data, then only 200 ms for each further chunk. A
        // reply split over several reads is therefore gathered, and the call still returns soon
        // after the sender stops. The loop ends on a poll timeout, a read error, or end of file.
        for (int wait = 10000; ::poll(&p, 1, wait) > 0; wait = 200) {
            char buf[256];
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, std::size_t(n));
        }
        return got;
    }
    // A short write fails the test here, but an ASSERT in a void member returns only from this
    // member, so the calling test goes on.
    void say(const std::string& text) { ASSERT_EQ(::write(fd_, text.data(), text.size()), ssize_t(text.size())); }

private:
    int fd_;
};

class SerialCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips every test of the fixture when no serial pair can be made on this machine; the
        // reason is reported.
        K5_REQUIRE_PEER(test::SerialPair::unavailable_reason());
        pair = std::make_unique<test::SerialPair>();
        // Commands need an unlocked profile, so each test creates one and authenticates with its
        // password before connecting.
        h.ok("create_profile", {{"displayName", "Work"}, {"password", "Serial-master-9"}, {"migrateLegacy", false}});
        ASSERT_EQ(h.ok("authenticate", {{"password", "Serial-master-9"}}), Json(true));
    }
    std::string output(const std::string& id) { return test::console_output(h.sink, id); }
    Json ended(const std::string& id) { return test::console_ended(h.sink, id); }

    // The pair is declared before the harness, so it is destroyed after it, and the device stays
    // in place while the harness shuts its sessions down.
    std::unique_ptr<test::SerialPair> pair;
    test::CommandHarness h;
};

TEST_F(SerialCommandsTest, TalksToTheDeviceAndEndsWhenItVanishes) {
    Responder far(pair->far());
    Json settings = {{"device", pair->near()}, {"speed", 9600}, {"enter", "crlf"}};
    // serial_connect answers with the session id that also names the session's console events.
    std::string id = h.ok("serial_connect", {{"settings", settings}}).get<std::string>();
    // Enter goes out as the line ending chosen; everything else as typed.
    h.ok("console_send_input", {{"sessionId", id}, {"data", Json(std::vector<std::uint8_t>{'s', 'h', '\r', 3})}});
    // Enter was set to crlf, so the typed \r goes out as \r\n, while the ^C byte (3) passes
    // through unchanged.
    EXPECT_EQ(far.read_some(), std::string("sh\r\n\x03"));
    far.say("switch# \r\n");
    // Output reaches the sink as events after the far end writes, so the test polls until the
    // prompt shows and prints all output on failure.
    EXPECT_TRUE(test::eventually([&] { return output(id).find("switch# ") != std::string::npos; })) << output(id);
    EXPECT_EQ(h.ok("console_send_break", {{"sessionId", id}}), Json(nullptr));

    // Held by this session, the device is busy for another.
    EXPECT_EQ(h.fails("serial_connect", {{"settings", settings}}),
              pair->near() +
                  " is busy: another program has it open (another terminal, a modem manager). Close that "
                  "program and try again.");

    // After the device is unplugged, the session ends by itself. Its ended event carries a reason
    // that names the device.
    pair->unplug();
    ASSERT_TRUE(test::eventually([&] { return !ended(id).is_null(); }));
    EXPECT_EQ(ended(id)["reason"],
              "The device " + pair->near() + " is gone: it was unplugged, or its other end closed.");
    // Disconnecting a session that has already ended still answers null.
    EXPECT_EQ(h.ok("console_disconnect", {{"sessionId", id}}), Json(nullptr));
}

// What a user outside "dialout" meets: a device whose node they may not open. The open runs in a child that is no
// longer root (root opens any node), doing nothing but the line's own open, as a forked copy of a threaded test
// safely can; the errno it meets is worded as the app words it.
TEST_F(SerialCommandsTest, ADeviceNotPermittedSaysHowToFixIt) {
    // The permission change must hit the real node, so the pair's path is resolved with canonical
    // first.
    std::string node = fs::canonical(pair->near()).string();
    // 0600 leaves only the node's owner able to open it, which is what makes the open below fail
    // for another user.
    ASSERT_EQ(::chmod(node.c_str(), 0600), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // The child only drops its rights and opens the node. It then writes the resulting errno
    // through the pipe as raw int bytes, and leaves with _exit, so none of the forked copy's
    // destructors or exit handlers run.
    pid_t child = ::fork();
    if (child == 0) {
        // Root gives up being root; anyone else takes their own rights to the node away.
        bool root = ::geteuid() == 0;
        // Exit codes 2 and 3 mark a failure to drop rights, told apart from a finished open by the
        // status printed when the errno check fails.
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        if (!root && ::chmod(node.c_str(), 0) != 0) ::_exit(3);
        // A successful open is reported as 0, so success can never pass as EACCES.
        int err = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) < 0 ? errno : 0;
        [[maybe_unused]] ssize_t n = ::write(out[1], &err, sizeof err);
        ::_exit(0);
    }
    ::close(out[1]);
    int err = -1;
    // The parent closed its own write end, so if the child dies before writing, read returns 0 at
    // end of file and this assertion fails instead of blocking.
    ASSERT_EQ(::read(out[0], &err, sizeof err), ssize_t(sizeof err));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(err, EACCES) << "child status " << status;
    EXPECT_EQ(serial_open_failure(node, err),
              "You may not open " + node +
                  ": your user is not in the \"dialout\" group. Add it with \"sudo usermod -aG dialout $USER\", then "
                  "log out and back in.");
}

// A saved serial line opens by its server's id with the settings stored for it; other servers are refused.
TEST_F(SerialCommandsTest, ASavedLineOpensByItsServer) {
    Responder far(pair->far());
    // Enter is lf this time, so the typed \r must arrive as a lone \n.
    Json line = {{"device", pair->near()}, {"speed", 9600}, {"enter", "lf"}};
    // Host, port and username are empty or zero, since a serial server is reached through its
    // stored line settings.
    Json server = h.ok("create_server", {{"server",
                                          {{"name", "switch"},
                                           {"host", ""},
                                           {"port", 0},
                                           {"username", ""},
                                           {"authType", "password"},
                                           {"protocol", "serial"},
                                           {"serial", line}}}});
    // Only the server id is passed; the device, speed and line ending come from what was saved
    // with the server.
    std::string id = h.ok("serial_connect_server", {{"serverId", server["id"]}}).get<std::string>();
    h.ok("console_send_input", {{"sessionId", id}, {"data", Json(std::vector<std::uint8_t>{'s', 'h', '\r'})}});
    EXPECT_EQ(far.read_some(), "sh\n");
    far.say("ready> ");
    EXPECT_TRUE(test::eventually([&] { return output(id).find("ready> ") != std::string::npos; })) << output(id);
    EXPECT_EQ(h.ok("console_disconnect", {{"sessionId", id}}), Json(nullptr));

    Json ssh = h.ok("create_server", {{"server",
                                       {{"name", "web"},
                                        {"host", "10.0.0.7"},
                                        {"port", 22},
                                        {"username", "ops"},
                                        {"authType", "agent"},
                                        {"protocol", "ssh"}}}});
    // Refusals come back in their display form, prefixed by their kind: a non-serial server is
    // invalid input, and an unknown id is not found.
    EXPECT_EQ(h.fails("serial_connect_server", {{"serverId", ssh["id"]}}),
              "Invalid input: The server web is not a serial line");
    EXPECT_EQ(h.fails("serial_connect_server", {{"serverId", "nope"}}), "Not found: Server not found: nope");
}

TEST_F(SerialCommandsTest, ADeviceNotThereIsNamed) {
    // A path beside the real device that does not exist gives the ENOENT sentence with the path
    // named.
    std::string missing = pair->near() + "-missing";
    EXPECT_EQ(h.fails("serial_connect", {{"settings", {{"device", missing}}}}),
              "There is no device " + missing + ". Check that it is plugged in, then pick it again from the list.");
    // A relative device path is refused by settings validation before any open is tried, so only
    // its key phrase is checked here.
    EXPECT_EQ(
        h.fails("serial_connect", {{"settings", {{"device", "ttyUSB0"}}}}).find("absolute path") != std::string::npos,
        true);
}

}  // namespace
}  // namespace k5
