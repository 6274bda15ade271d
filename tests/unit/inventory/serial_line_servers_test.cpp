// Serial lines as saved servers: their line settings kept with the server, nothing of a network login, bad
// values refused with a sentence before a row is written, and the servers backup carrying them.
#include <gtest/gtest.h>

#include "inventory_fixture.hpp"

namespace k5::test {
namespace {

const Json kLine = {{"device", "/dev/ttyUSB0"}, {"speed", 9600},  {"dataBits", 7}, {"parity", "even"}, {"stopBits", 2},
                    {"flowControl", "rtscts"},  {"enter", "crlf"}};

// A serial line as the form sends it: the network fields blank, the line's settings under "serial".
Json serial_input(const std::string& name, const Json& line = kLine) { return serial_server_input(name, line); }

class SerialLineServers : public ::testing::Test {
protected:
    void SetUp() override { open_profile(h, "serial"); }
    CommandHarness h;
};

TEST_F(SerialLineServers, KeepTheirLineAndNothingOfALogin) {
    // Whatever network fields come along, the device is the host and there is no port, user or login setting.
    Json sent = serial_input("switch");
    sent.update({{"host", "10.0.0.9"}, {"port", 22}, {"username", "ops"}, {"keepAliveInterval", 60}});
    Json created = h.ok("create_server", {{"server", sent}});
    EXPECT_EQ(created["protocol"], "serial");
    EXPECT_EQ(created["serial"], kLine);
    EXPECT_EQ(Json::array({created["host"], created["port"], created["username"], created["keepAliveInterval"]}),
              Json::array({"/dev/ttyUSB0", 0, "", 30}));
    EXPECT_EQ(h.ok("get_server", {{"id", created["id"]}}), created);

    // Only the device is needed; the rest takes the usual 115200 8N1.
    Json changed =
        h.ok("update_server", {{"id", created["id"]}, {"server", serial_input("switch", {{"device", "/dev/ttyS1"}})}});
    EXPECT_EQ(changed["host"], "/dev/ttyS1");
    EXPECT_EQ(changed["serial"], (Json{{"device", "/dev/ttyS1"},
                                       {"speed", 115200},
                                       {"dataBits", 8},
                                       {"parity", "none"},
                                       {"stopBits", 1},
                                       {"flowControl", "none"},
                                       {"enter", "cr"}}));
    EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", created["id"]}}), Json::object());

    // A server made a serial line drops the login it had; made an SSH server again, it has no line.
    const std::string web = create_server(h, "web", {{"password", "pw"}});
    h.ok("update_server", {{"id", web}, {"server", serial_input("web")}});
    EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", web}}), Json::object());
    Json back = h.ok("update_server", {{"id", web}, {"server", server_input("web", {{"password", "pw2"}})}});
    EXPECT_TRUE(back["serial"].is_null());
    EXPECT_EQ(back["host"], "10.0.0.7");
}

TEST_F(SerialLineServers, BadValuesAreRefusedWithASentenceAndWriteNothing) {
    const std::string decode = "invalid args `server` for command `create_server`: ";
    struct Case {
        Json server;
        std::string error;  // create_server's; update_server's says its own command name
    } cases[] = {
        {server_input("x", {{"protocol", "serial"}}),
         "Invalid input: A serial line needs its device and line settings"},
        {server_input("x", {{"serial", kLine}}), "Invalid input: Only a serial line has line settings"},
        {server_input("x", {{"protocol", "telnet"}, {"serial", kLine}}),
         "Invalid input: Only a serial line has line settings"},
        {[] {
             Json j = serial_input("x");
             j["password"] = "pw";
             return j;
         }(),
         "Invalid input: A serial line has no login: it takes no password or key"},
        {serial_input("x", {{"device", "ttyUSB0"}}),
         decode + "the device must be an absolute path, such as /dev/ttyUSB0"},
        {serial_input("x", {{"device", "/dev/ttyS0"}, {"speed", 12345}}), decode + "unsupported speed 12345"},
        {serial_input("x", {{"device", "/dev/ttyS0"}, {"dataBits", 4}}), decode + "data bits must be 5, 6, 7 or 8"},
        {serial_input("x", {{"device", "/dev/ttyS0"}, {"stopBits", 0}}), decode + "stop bits must be 1 or 2"},
        {serial_input("x", {{"device", "/dev/ttyS0"}, {"parity", "mark"}}),
         decode + "unknown parity `mark`, expected one of `none`, `even`, `odd`"},
        {serial_input("x", {{"device", "/dev/ttyS0"}, {"flowControl", "dtr"}}),
         decode + "unknown flow control `dtr`, expected one of `none`, `rtscts`, `xonxoff`"},
        {serial_input("x", {{"device", "/dev/ttyS0"}, {"enter", "nl"}}),
         decode + "unknown line ending `nl`, expected one of `cr`, `lf`, `crlf`"},
        {serial_input("x", {{"speed", 9600}}), decode + "missing field `device`"},
        {serial_input("x", "/dev/ttyS0"),
         decode + "invalid type: string \"/dev/ttyS0\", expected struct SerialSettings"},
    };
    const std::string kept = h.ok("create_server", {{"server", serial_input("kept")}})["id"];
    const Json before = h.ok("list_servers");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.dump());
        EXPECT_EQ(h.fails("create_server", {{"server", c.server}}), c.error);
        std::string on_update = c.error;
        if (on_update.starts_with(decode)) on_update.replace(decode.find("create_server"), 13, "update_server");
        EXPECT_EQ(h.fails("update_server", {{"id", kept}, {"server", c.server}}), on_update);
    }
    EXPECT_EQ(h.ok("list_servers"), before) << "nothing written";
}

TEST_F(SerialLineServers, TheServersBackupCarriesTheLine) {
    create_server(h, "web", {{"password", "pw"}});
    h.ok("create_server", {{"server", serial_input("switch")}});
    Json doc = h.ok("export_servers_backup");
    ASSERT_EQ(doc["servers"][0]["name"], "switch");
    EXPECT_EQ(doc["servers"][0]["serial"], kLine);
    EXPECT_FALSE(doc["servers"][1].contains("serial")) << "a backup of other servers reads as before";

    EXPECT_EQ(h.ok("import_servers_backup", {{"backupData", doc}})["importedCount"], 2);
    for (const auto& s : h.ok("list_servers"))
        if (s["name"] == "switch (imported)") EXPECT_EQ(s["serial"], kLine);

    // A serial line in a backup without its settings is that entry's failure alone.
    doc["servers"][0].erase("serial");
    Json result = h.ok("import_servers_backup", {{"backupData", doc}});
    EXPECT_EQ(result["importedCount"], 1);
    EXPECT_EQ(result["errors"],
              Json::array({"Failed to import 'switch (imported)': Invalid input: A serial line needs its "
                           "device and line settings"}));
}

}  // namespace
}  // namespace k5::test
