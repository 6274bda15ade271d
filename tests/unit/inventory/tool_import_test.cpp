/*
 * Reads session lists that other tools have saved and turns them into hosts. read_tool_file
 * accepts a folder of session files, a registry export (plain or UTF-16), bookmark .ini files, an
 * XML session tree, .remmina files or CSV. It names the tool it recognized and returns hosts plus
 * a warning for each entry it leaves out. The table test writes each file into a fresh directory
 * and compares describe() lines and warnings. The fixture tests drive the tool_import_hosts
 * preview and tool_import through a harness, checking nested folders, matches against saved
 * servers and stored passwords.
 */
#include "inventory/tool_import.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/app_error.hpp"
#include "inventory_fixture.hpp"
#include "support/hostile_xml.hpp"
#include "support/temp_dir.hpp"

namespace k5::test {
namespace {

// name host:port user folder [key] [password] [agent] [x11]
std::string describe(const ImportedHost& h) {
    // Folder parts are joined with "/", and an empty path prints as "/".
    std::string folder;
    for (const auto& f : h.folder) folder += "/" + f;
    // The password is printed in plain text from its view(), so the CSV case can check
    // "password=s3cret".
    return h.name + " " + h.host + ":" + std::to_string(h.port) + " " + (h.user.empty() ? "-" : h.user) + " " +
           (folder.empty() ? "/" : folder) + (h.key_file ? " key=" + *h.key_file : "") +
           (h.password ? " password=" + std::string(h.password->view()) : "") + (h.agent_forwarding ? " agent" : "") +
           (h.x11_forwarding ? " x11" : "");
}

struct FileCase {
    // The file name alone can decide the format, e.g. MobaXterm.ini or a .remmina suffix.
    std::string file;  // written into a fresh folder; "dir/name" makes a folder of files
    std::string text;
    std::string tool;
    std::vector<std::string> hosts;
    // Exact warning texts, in the order they are produced.
    std::vector<std::string> warnings;
};

// Parent folders are created so that "dir/name" paths work. Binary mode keeps \r\n and the zero
// bytes of UTF-16 unchanged.
void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The same small PuTTY registry export as regedit writes it: UTF-16LE behind a byte order mark.
std::string utf16le(const std::string& ascii) {
    // A byte order mark, then each character followed by a zero byte. This is right only for ASCII
    // input.
    std::string out = "\xFF\xFE";
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// Three sessions under an empty parent key: one SSH session, one telnet session and one with an
// empty host. PortNumber dwords are hexadecimal, so 00000891 reads as port 2193. Session names are
// percent-escaped, so Web%20one becomes "Web one".
const std::string kReg =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions]\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\Web%20one]\r\n"
    "\"HostName\"=\"web1.example\"\r\n\"PortNumber\"=dword:00000891\r\n\"UserName\"=\"deploy\"\r\n"
    "\"Protocol\"=\"ssh\"\r\n\"PublicKeyFile\"=\"C:\\\\Keys\\\\web.ppk\"\r\n\"X11Forward\"=dword:00000001\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\Router]\r\n"
    "\"HostName\"=\"10.0.0.1\"\r\n\"PortNumber\"=dword:00000017\r\n\"Protocol\"=\"telnet\"\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\SimonTatham\\PuTTY\\Sessions\\Empty]\r\n\"HostName\"=\"\"\r\n";

// Bytes no tool wrote, the same on every run.
std::string random_bytes(std::size_t n) {
    // A fixed seed makes the bytes repeat on every run. Each byte is the top eight bits of the
    // 32-bit state after one step.
    std::string out;
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < n; ++i) out += static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    return out;
}

// The .ppk path is still kept as the key file, but it comes with this instruction to convert it.
const std::string kPpkWarning =
    "\"Web one\" logs in with a PuTTY key; convert C:\\Keys\\web.ppk with \"puttygen KEY -O private-openssh -o NEW\" "
    "and choose the new file";

TEST(ToolImportFiles, TableOfFormats) {
    const std::vector<FileCase> cases = {
        {"sessions/db%20main",
         "HostName=admin@db.example\nPortNumber=2222\nProtocol=ssh\nPublicKeyFile=\n",
         "PuTTY",
         {"db main db.example:2222 admin /"},
         {}},
        {"sessions/Default%20Settings", "HostName=\nPortNumber=22\n", "PuTTY", {}, {}},
        {"sessions/gui",
         "HostName=gui.example\nX11Forward=1\nAgentFwd=1\n",
         "PuTTY",
         {"gui gui.example:22 - / agent x11"},
         {}},
        {"sessions/plain",
         "HostName=plain.example\nX11Forward=0\nAgentFwd=0\n",
         "PuTTY",
         {"plain plain.example:22 - /"},
         {}},
        {"export.reg",
         kReg,
         "PuTTY",
         {"Web one web1.example:2193 deploy / key=C:\\Keys\\web.ppk x11"},
         {kPpkWarning, "\"Router\" is a telnet session and is left out", "\"Empty\" names no host and is left out"}},
        {"utf16.reg",
         utf16le(kReg),
         "PuTTY",
         {"Web one web1.example:2193 deploy / key=C:\\Keys\\web.ppk x11"},
         {kPpkWarning, "\"Router\" is a telnet session and is left out", "\"Empty\" names no host and is left out"}},
        {"MobaXterm.ini",
         "[Misc]\nx=#109#0%nothere%22%%\n[Bookmarks]\nSubRep=\nImgNum=42\n"
         "top=#109#0%top.example%22%root%%-1%-1%%%22%%0%0%0%%%-1%0%0%0%%1080%%0%0%1#MobaFont%10%0#0# #-1\n"
         "[Bookmarks_1]\nSubRep=Prod\\Web\nImgNum=41\nweb 2= #109#0%10.0.0.2%%ops%%-1#MobaFont#0# #-1\n"
         "desk=#91#4%10.0.0.3%3389%%#MobaFont#0# #-1\nbad=#109#0%10.0.0.4%99999%ops%%#x#0\n",
         "MobaXterm",
         {"top top.example:22 root /", "web 2 10.0.0.2:22 ops /Prod/Web"},
         {"\"desk\" is not an SSH session and is left out",
          "\"bad\" has port 99999, which is not a port; it is left out"}},
        {"sessions/tunnelled",
         "HostName=in.example\nProxyMethod=5\nProxyTelnetCommand=nc -X 5 -x gw:1080 %host %port\n",
         "PuTTY",
         {},
         {"\"tunnelled\" connects through the local command \"nc -X 5 -x gw:1080 %host %port\", which is not run "
          "for an imported server; it is left out"}},
        {"sessions/socks",
         "HostName=s.example\nProxyMethod=2\nProxyHost=gw.example\nProxyPort=1080\n",
         "PuTTY",
         {},
         {"\"socks\" connects through the SOCKS 5 proxy gw.example:1080, which is not kept for an imported server; "
          "it is left out"}},
        {"sessions/direct",
         "HostName=d.example\nProxyMethod=0\nProxyHost=proxy\n",
         "PuTTY",
         {"direct d.example:22 - /"},
         {}},
        {"sessions/K%FCche", "HostName=k.example\n", "PuTTY", {"K\u00fcche k.example:22 - /"}, {}},
        {"sessions/v6", "HostName=ops@[fd00::7]\nPortNumber=2222\n", "PuTTY", {"v6 fd00::7:2222 ops /"}, {}},
        {"cut.reg",
         kReg.substr(0, kReg.find("web1.ex") + 7),
         "PuTTY",
         {},
         {"The file is cut short or damaged at line 6; the rest is left out"}},
        {"random.reg", random_bytes(300), "PuTTY", {}, {"The file is not a registry export"}},
        {"ansi/MobaXterm.ini",
         "[Bookmarks]\nSubRep=Caf\xe9\nK\xfc"
         "che=#109#0%k.example%22%<default>%%#MobaFont#0# #-1\n"
         "a__PIPE__b=#109#0%[fd00::9]%2200%ops%%#MobaFont#0# #-1\n",
         "MobaXterm",
         {"K\u00fcche k.example:22 - /Caf\u00e9", "a|b fd00::9:2200 ops /Caf\u00e9"},
         {}},
        {"sessions.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VanDyke version=\"3.0\">\n <key name=\"Sessions\">\n"
         "  <key name=\"Lab\"><key name=\"Racks\">\n"
         "   <key name=\"r1\"><string name=\"Hostname\">r1.lab</string><string name=\"Username\">lab</string>"
         "<dword name=\"[SSH2] Port\">2200</dword><string name=\"Protocol Name\">SSH2</string></key>\n"
         "   <key name=\"con\"><string name=\"Hostname\">con.lab</string>"
         "<string name=\"Protocol Name\">Telnet</string></key>\n"
         "  </key></key>\n  <key name=\"__FolderData__\"/>\n"
         "  <key name=\"top &amp; more\"><string name=\"Hostname\">top.lab</string></key>\n"
         " </key>\n</VanDyke>\n",
         "SecureCRT",
         {"r1 r1.lab:2200 lab /Lab/Racks", "top & more top.lab:22 - /"},
         {"\"con\" is a Telnet session and is left out"}},
        {"firewall.xml",
         "<VanDyke><key name=\"Sessions\"><key name=\"fw\"><string name=\"Hostname\">fw.lab</string>"
         "<string name=\"Firewall Name\">Corp SOCKS</string></key><key name=\"open\">"
         "<string name=\"Hostname\">[::1]</string><string name=\"Firewall Name\">None</string></key></key></VanDyke>",
         "SecureCRT",
         {"open ::1:22 - /"},
         {"\"fw\" connects through the firewall \"Corp SOCKS\", which is not kept for an imported server; it is left "
          "out"}},
        {"broken.xml", "<VanDyke><key name=\"Sessions\">", "SecureCRT", {}, {"The file is not readable XML"}},
        {"entities.xml",
         test::one_big_entity("<VanDyke version=\"3.0\"><key name=\"Sessions\"><key name=\"",
                              "\"><string name=\"Hostname\">h</string></key></key></VanDyke>"),
         "SecureCRT",
         {},
         {"The file declares XML entities, which are refused"}},
        {"nested.xml",
         test::nested_entities("<VanDyke><key name=\"Sessions\"><key name=\"s\"><string name=\"Hostname\">",
                               "</string></key></key></VanDyke>"),
         "SecureCRT",
         {},
         {"The file declares XML entities, which are refused"}},
        {"remmina/a.remmina",
         "[remmina]\nname=Build box\ngroup=CI/Linux\nserver=[fd00::5]:2022\nprotocol=SSH\nusername=ci\n"
         "ssh_auth=1\nssh_privatekey=/home/me/.ssh/ci\npassword=.\n",
         "Remmina",
         {"Build box fd00::5:2022 ci /CI/Linux key=/home/me/.ssh/ci"},
         {}},
        {"remmina/b.remmina",
         "[remmina]\nname=Desk\nserver=10.1.1.1\nprotocol=RDP\n",
         "Remmina",
         {},
         {"\"Desk\" is not an SSH connection and is left out"}},
        {"plain.remmina",
         "[remmina]\nname=Kit\nserver=kit.example:22\nprotocol=SSH\nssh_auth=0\n"
         "ssh_privatekey=/k\n",
         "Remmina",
         {"Kit kit.example:22 - /"},
         {}},
        {"hosts.csv",
         "Name,Host,Port,User,Folder,Password\r\nweb,web.example,,www,Sites/Public,\r\n"
         "\"db, main\",db.example,5432,\"pg \"\"x\"\"\",\"Data\",s3cret\r\n,,,,,\r\nbad,b.example,0,u,,\r\n"
         "nohost,,22,u,,\r\n",
         "CSV",
         {"web web.example:22 www /Sites/Public", "db, main db.example:5432 pg \"x\" /Data password=s3cret"},
         {"Row 5 has port 0, which is not a port; it is left out", "\"nohost\" names no host and is left out"}},
        // The preview never carries a huge text to the page.
        {"long.csv",
         "x," + std::string(2000, 'h') + "\n",
         "CSV",
         {},
         {"\"x\" has a field longer than 1024 bytes and is left out"}},
        {"bare.csv",
         "one,one.example,2201,me,A/B\n,two.example\n",
         "CSV",
         {"one one.example:2201 me /A/B", "two.example two.example:22 - /"},
         {}},
    };
    for (const auto& c : cases) {
        // A fresh directory per case means no case can see another's files.
        TempDir tmp;
        write(tmp / c.file, c.text);
        auto file = read_tool_file(tmp / c.file);
        std::vector<std::string> hosts;
        for (const auto& h : file.content.hosts) hosts.push_back(describe(h));
        EXPECT_EQ(file.tool, c.tool) << c.file;
        // In hosts.csv a missing port becomes 22 and quoted fields undo doubled quotes. In
        // bare.csv, which has no header, an empty name takes the host. ssh_auth=1 keeps the key
        // while ssh_auth=0 ignores it, and "password=." is not carried over.
        EXPECT_EQ(hosts, c.hosts) << c.file;
        EXPECT_EQ(file.content.warnings, c.warnings) << c.file;
    }
}

// A folder is read as one file, sorted by name, so a comes before b even though b was written
// first.
TEST(ToolImportFiles, FoldersOfSessionFilesAndUnknownFiles) {
    TempDir tmp;
    write(tmp / "putty/b", "HostName=b.example\n");
    write(tmp / "putty/a", "HostName=a.example\nUserName=u\n");
    auto putty = read_tool_file(tmp / "putty");
    EXPECT_EQ(putty.tool, "PuTTY");
    ASSERT_EQ(putty.content.hosts.size(), 2u);
    EXPECT_EQ(describe(putty.content.hosts[0]), "a a.example:22 u /");

    write(tmp / "remmina/x.remmina", "[remmina]\nname=x\nserver=x.example\nprotocol=SSH\n");
    // The .pref file is not a connection, so only x.remmina gives a host.
    write(tmp / "remmina/remmina.pref", "[remmina_pref]\n");
    auto remmina = read_tool_file(tmp / "remmina");
    EXPECT_EQ(remmina.tool, "Remmina");
    EXPECT_EQ(remmina.content.hosts.size(), 1u);

    write(tmp / "notes.txt", "just some words\n");
    // An unrecognized file is not an empty result: it throws AppError with the InvalidInput kind.
    try {
        read_tool_file(tmp / "notes.txt");
        ADD_FAILURE() << "an unknown file was read";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
    }
}

class ToolImportTest : public ::testing::Test {
protected:
    void SetUp() override { open_profile(h, "tools"); }
    // This writes the file under the test's temp directory and returns its path as the commands
    // expect it.
    std::string file(const std::string& name, const std::string& text) {
        write(tmp / name, text);
        return (tmp / name).string();
    }
    TempDir tmp;
    CommandHarness h;
};

TEST_F(ToolImportTest, PreviewsImportsIntoFoldersAndSkipsWhatIsSaved) {
    // Saved with a differently cased host, to show that host matching ignores case.
    create_server(h, "existing", {{"host", "Web.Example"}, {"port", 22}, {"username", "www"}});
    std::string csv = file("hosts.csv",
                           "name,host,port,user,folder,password\nweb,web.example,22,www,Sites,\n"
                           "db,db.example,5432,pg,Sites/Data,s3cret\ndb again,DB.example,5432,pg,,\n");
    Json preview = h.ok("tool_import_hosts", {{"path", csv}});
    EXPECT_EQ(preview["tool"], "CSV");
    // At least one row carries a password.
    EXPECT_EQ(preview["carriesPasswords"], true);
    ASSERT_EQ(preview["hosts"].size(), 3u);
    // web matches "existing" on host, port and user. "db again" repeats db on the same terms; its
    // empty folder does not count.
    EXPECT_EQ(preview["hosts"][0]["savedAs"], "existing");
    // The folder is prefixed with the tool name, so the import nests under a "CSV" folder.
    EXPECT_EQ(preview["hosts"][1], Json({{"name", "db"},
                                         {"host", "db.example"},
                                         {"port", 5432},
                                         {"user", "pg"},
                                         {"folder", "CSV/Sites/Data"},
                                         {"keyFile", nullptr},
                                         {"password", true},
                                         {"agentForwarding", false},
                                         {"x11Forwarding", "off"},
                                         {"savedAs", nullptr},
                                         {"repeats", nullptr}}));
    EXPECT_EQ(preview["hosts"][2]["repeats"], "db");

    Json first = h.ok("tool_import", {{"path", csv}});
    ASSERT_EQ(first["imported"].size(), 1u);
    // Only db is new. web is already saved and "db again" repeats db.
    EXPECT_EQ(first["skipped"], Json({"web", "db again"}));
    Json db = first["imported"][0];
    EXPECT_EQ(db["authType"], "password");
    EXPECT_EQ(h.ok("get_server_credentials", {{"serverId", db["id"]}})["password"], "s3cret");
    std::map<std::string, Json> folders;
    for (const auto& f : h.ok("list_folders")) folders[f["name"].get<std::string>()] = f;
    // CSV, Sites and Data are each created once and chained by parentId, following "Sites/Data"
    // under the tool folder.
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_TRUE(folders["CSV"]["parentId"].is_null());
    EXPECT_EQ(folders["Sites"]["parentId"], folders["CSV"]["id"]);
    EXPECT_EQ(folders["Data"]["parentId"], folders["Sites"]["id"]);
    EXPECT_EQ(db["folderId"], folders["Data"]["id"]);

    // A second import, and one of a PuTTY file into the same inventory, add nothing twice.
    Json second = h.ok("tool_import", {{"path", csv}});
    EXPECT_EQ(second["imported"], Json::array());
    EXPECT_EQ(h.ok("list_folders").size(), 3u);
    std::string putty = file("sessions/db", "HostName=db.example\nPortNumber=5432\nUserName=pg\n");
    // The match holds across tools: a session file naming db's host, port and user shows as
    // already saved.
    EXPECT_EQ(h.ok("tool_import_hosts", {{"path", putty}})["hosts"][0]["savedAs"], "db");
    std::string key = file("sessions/keyed", "HostName=k.example\nPublicKeyFile=/keys/k\nX11Forward=1\nAgentFwd=1\n");
    Json listed = h.ok("tool_import_hosts", {{"path", key}})["hosts"][0];
    EXPECT_EQ(listed["x11Forwarding"], "untrusted");
    EXPECT_EQ(listed["agentForwarding"], true);
    Json keyed = h.ok("tool_import", {{"path", key}})["imported"][0];
    EXPECT_EQ(keyed["authType"], "keyFile");
    EXPECT_EQ(keyed["keyPath"], "/keys/k");
    EXPECT_EQ(keyed["x11Forwarding"], "untrusted");
    EXPECT_EQ(keyed["agentForwarding"], true);
    // db set no forwarding, so its X11 is "off".
    EXPECT_EQ(db["x11Forwarding"], "off");
    // existing, db and keyed.
    EXPECT_EQ(h.ok("list_servers").size(), 3u);

    EXPECT_EQ(h.fails("tool_import", {{"path", (tmp / "absent.csv").string()}}).rfind("Not found: File ", 0), 0u);
    // A file of no known format is refused before anything is saved.
    EXPECT_EQ(h.fails("tool_import_hosts", {{"path", file("x.txt", "words\n")}}).rfind("Invalid input: Not a file", 0),
              0u);
    EXPECT_EQ(h.ok("list_servers").size(), 3u);
}

TEST_F(ToolImportTest, ASessionWithoutUserIsSavedWithoutOneToBeAskedAtConnect) {
    std::string putty = file("sessions/anyone", "HostName=anyone.example\n");
    // The preview shows no user as null, while the saved server stores an empty username.
    EXPECT_EQ(h.ok("tool_import_hosts", {{"path", putty}})["hosts"][0]["user"], nullptr);
    Json saved = h.ok("tool_import", {{"path", putty}})["imported"][0];
    EXPECT_EQ(saved["username"], "");
    // Saved once: the same file again adds nothing.
    EXPECT_EQ(h.ok("tool_import_hosts", {{"path", putty}})["hosts"][0]["savedAs"], "anyone");
    // Even with an empty user, the second import finds the saved server and adds nothing.
    EXPECT_EQ(h.ok("tool_import", {{"path", putty}})["imported"], Json::array());
}

TEST(ToolImportCommands, AnswerProfileIsLockedWhileLocked) {
    CommandHarness h;
    h.ok("create_profile", {{"displayName", "locked"}, {"password", kPassword}, {"migrateLegacy", false}});
    // The path names no real file, and the lock error still comes first.
    for (const char* name : {"tool_import_hosts", "tool_import"})
        EXPECT_EQ(h.fails(name, {{"path", "/tmp/x.csv"}}), "Authentication error: Profile is locked") << name;
}

}  // namespace
}  // namespace k5::test
