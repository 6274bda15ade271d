// ~/.ssh/config: our reader of its host subset (a table of files), and the import into the inventory.
#include "inventory/ssh_config.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "core/user_ssh_files.hpp"
#include "inventory_fixture.hpp"
#include "support/temp_dir.hpp"

namespace k5::test {
namespace {

// One host as "alias hostName user port identityFile proxyJump", "-" for none, then " agent" and " x11"
// (" x11-trusted") when it forwards them.
std::string describe(const SshConfigHost& h) {
    return h.alias + " " + h.host_name + " " + h.user.value_or("-") + " " + std::to_string(h.port) + " " +
           h.identity_file.value_or("-") + " " + h.proxy_jump.value_or("-") + (h.forward_agent ? " agent" : "") +
           (h.forward_x11 ? (h.forward_x11_trusted ? " x11-trusted" : " x11") : "");
}

TEST(SshConfigParser, TableOfFiles) {
    // IdentityFile values starting with ~ come back expanded, so the expected text is built from
    // the same home directory.
    const std::string home = expand_home("~").string();
    // Each case is one whole config text, parsed alone. Its name becomes the SCOPED_TRACE label,
    // so a failure points at the case.
    struct Case {
        const char* name;
        std::string text;
        // The expected describe() lines, in the order the names first appear. Wildcard patterns
        // such as * and *.lan never become hosts, but their settings fill whatever a concrete host
        // has not set yet. For example, web keeps its own "User first", takes Port 2022 from Host
        // *, and gets no ProxyJump because *.lan does not match it. bad.lan is excluded by
        // !bad.lan.
        std::vector<std::string> hosts;
        // Only the number of warnings is checked. The Match case expects 2: one for Match exec,
        // which is never run, and one for Match tagged, which is not evaluated. Match host m.lan
        // is evaluated against the HostName and gives m its User w. The bad port plus the unclosed
        // quote also make 2, as do the two forwarding values that are not yes/no/true/false.
        std::size_t warnings = 0;
    } cases[] = {
        {"plain block",
         "Host web\n  HostName 10.0.0.5\n  User deploy\n  Port 2222\n  IdentityFile ~/.ssh/web\n",
         {"web 10.0.0.5 deploy 2222 " + home + "/.ssh/web -"}},
        {"comments and blank lines",
         "# top comment\n\nHost db # trailing comment\n\t# indented comment\n  HostName db.lan\n",
         {"db db.lan - 22 - -"}},
        {"equals forms", "Host=a\nHostName=a.example\nPort = 2200\nUser= root\n", {"a a.example root 2200 - -"}},
        {"keywords in any case",
         "HOST b\n  hostname B.example\n  pOrT 23\n  USER Admin\n",
         {"b B.example Admin 23 - -"}},
        {"quoting", "Host \"q\"\n  IdentityFile \"/keys/my key\"\n  User 'o\\'k'\n", {"q q o'k 22 /keys/my key -"}},
        {"several hosts per line share the block", "Host x y\n  User u\n", {"x x u 22 - -", "y y u 22 - -"}},
        {"wildcards are skipped but apply, first value wins",
         "Host web\n  User first\nHost *\n  User second\n  Port 2022\nHost *.lan !bad.lan\n  ProxyJump bastion\n"
         "Host app.lan bad.lan\n",
         {"web web first 2022 - -", "app.lan app.lan second 2022 - bastion", "bad.lan bad.lan second 2022 - -"}},
        {"settings before any Host apply to all", "User everyone\nHost h\n", {"h h everyone 22 - -"}},
        {"%h in HostName, ProxyJump none", "Host n1\n  HostName %h.corp\n  ProxyJump none\n", {"n1 n1.corp - 22 - -"}},
        {"Match exec is never run; criteria not evaluated skip their block",
         "Host m\n  HostName m.lan\nMatch exec \"touch /tmp/k5-never\"\n  User v\nMatch tagged x\n  Port 9\n"
         "Match host m.lan\n  User w\n",
         {"m m.lan w 22 - -"},
         2},
        {"relative Include lives in the ssh directory",
         "Include inc/*.conf\nHost m\n",
         {"i i - 2022 - -", "m m - 22 - -"}},
        {"ProxyCommand and ProxyJump: the first one rules",
         "Host pc\n  ProxyCommand nc %h %p\n  ProxyJump b\nHost pj\n  ProxyJump b\n  ProxyCommand nc\n",
         {"pc pc - 22 - -", "pj pj - 22 - b"}},
        {"a bad port and an open quote are told", "Host p\n  Port 99999\n  User \"open\n", {"p p - 22 - -"}, 2},
        {"a host named twice keeps its first place", "Host a\n  User x\nHost b a\n", {"a a x 22 - -", "b b - 22 - -"}},
        {"CRLF line ends", "Host w\r\n  User u\r\n", {"w w u 22 - -"}},
        {"forwarding flags, first value wins, any case, true and false",
         "Host ag\n  ForwardAgent yes\nHost x\n  ForwardX11 YES\nHost xt\n  ForwardX11 true\n"
         "  ForwardX11Trusted yes\nHost t-only\n  ForwardX11Trusted yes\nHost off\n  ForwardX11 no\n"
         "  ForwardAgent false\nHost *\n  ForwardX11 yes\n  ForwardAgent yes\n",
         {"ag ag - 22 - - agent x11", "x x - 22 - - agent x11", "xt xt - 22 - - agent x11-trusted",
          "t-only t-only - 22 - - agent x11-trusted", "off off - 22 - -"}},
        {"a forwarding value that is no flag is told and not used",
         "Host s\n  ForwardAgent /run/other-agent.sock\n  ForwardX11 maybe\n",
         {"s s - 22 - -"},
         2},
        {"empty file", "", {}},
    };
    TempDir ssh_dir;
    std::filesystem::create_directories(ssh_dir / "inc");
    // Host i comes from this included file and is listed before m, because the Include line
    // precedes Host m in that case's text.
    std::ofstream(ssh_dir / "inc" / "a.conf") << "Host i\n  Port 2022\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument pairs the directory that relative Includes resolve against with a
        // user name.
        SshConfig config = parse_ssh_config(c.text, {ssh_dir.path(), "me"});
        std::vector<std::string> got;
        for (const auto& h : config.hosts) got.push_back(describe(h));
        EXPECT_EQ(got, c.hosts);
        EXPECT_EQ(config.warnings.size(), c.warnings);
    }
    // The Match exec case names a command that would create this file in the real /tmp. The file's
    // absence shows the command was never executed.
    EXPECT_FALSE(std::filesystem::exists("/tmp/k5-never"));
}

// What `ssh -G -F file [-l user] [-p port] name` says, keyword -> values.
std::map<std::string, std::vector<std::string>> ssh_dash_g(const std::filesystem::path& file, const std::string& name,
                                                           const std::string& extra) {
    // -G prints the resolved settings without connecting. 2>&1 folds error output into the same
    // lines. extra is left unquoted so that "-l gw -p 2200" splits into separate arguments.
    std::string command = "ssh -G -F '" + file.string() + "' " + extra + " '" + name + "' 2>&1";
    // The deleter runs pclose when the function returns. If popen fails, out is null, the loop
    // never runs and the map comes back empty.
    std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
    std::map<std::string, std::vector<std::string>> values;
    char line[4096];
    while (out && std::fgets(line, sizeof line, out.get())) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        auto space = text.find(' ');
        // Each output line is "keyword value". A keyword that repeats, such as identityfile, keeps
        // all its values in output order. A line with no space is dropped.
        if (space != std::string::npos) values[text.substr(0, space)].push_back(text.substr(space + 1));
    }
    return values;
}

// Our resolution in ssh -G's words, for the keywords a saved server keeps.
std::map<std::string, std::string> ours_as_dash_g(const SshConfigHost& h, const std::string& local_user) {
    return {{"hostname", h.host_name},
            {"user", h.user.value_or(local_user)},
            {"port", std::to_string(h.port)},
            {"proxyjump", h.proxy_jump.value_or("-")},
            {"proxycommand", h.proxy_command.value_or("-")},
            {"serveraliveinterval", std::to_string(h.server_alive_interval.value_or(0))},
            {"serveralivecountmax", std::to_string(h.server_alive_count_max.value_or(3))},
            {"forwardagent", h.forward_agent ? "yes" : "no"},
            {"forwardx11", h.forward_x11 ? "yes" : "no"}};
}

// One config exercises Include globs, first-value-wins, Host negation, Match criteria and jump
// chains. It is parsed once. Then each alias, plus a few name/user/port combinations, is resolved
// both by resolve() and by a real ssh -G over the same file. This needs an ssh client on the PATH.
TEST(SshConfigParser, ResolvesEveryHostAsSshDashGDoes) {
    // The login name serves two purposes. It is passed as the local user, and it is written into a
    // "Match ... user" criterion, so that criterion is tested against the name ssh itself would
    // use.
    const std::string me = ::getpwuid(::getuid())->pw_name;
    TempDir tmp;
    std::filesystem::create_directories(tmp / "conf.d");
    // Glob matches are read in name order, so 10-web.conf comes before 20-db.conf. That is why web
    // and db lead the alias list, and why web's Port 2201 beats the main file's 2301.
    std::ofstream(tmp / "conf.d" / "10-web.conf") << "Host web\n  Port 2201\n";
    // Indentation does not end a block. User dbuser still belongs to Host db.
    std::ofstream(tmp / "conf.d" / "20-db.conf") << "Host db\n  HostName db.internal\nUser dbuser\n";
    // Read only for "cond"; its Host line never matches anything, as its Include's block is not cond-inner's.
    std::ofstream(tmp / "cond.conf") << "User conditional\nHost cond-inner\n  Port 9999\n";
    // The absolute path is used so that the Include and IdentityFile lines work no matter where
    // ssh runs from.
    const std::string t = tmp.path().string();
    // "1m30s" uses ssh's time suffixes, and ssh -G reports it as 90 seconds, so ours must convert
    // it the same way. "Host web WEB2" repeats web, which keeps its first place and its included
    // port. Host names are compared case-sensitively, so MiX stays as written. Match all sets
    // ServerAliveCountMax 5 for every host. The final "Host * User fallback" fills only hosts that
    // have no user by then.
    std::ofstream(tmp / "config") << "ServerAliveInterval 1m30s\n"
                                  << "Include " << t << "/conf.d/*.conf\n"
                                  << "Host web WEB2\n  User deploy\n  Port 2301\n"
                                  << "Host bastion\n  HostName bastion.example\n  Port 2022\n  IdentityFile " << t
                                  << "/keys/bastion\n"
                                  << "Host app\n  HostName 10.0.0.9\n  ProxyJump bastion\n"
                                  << "Host deep\n  HostName 10.0.0.10\n  ProxyJump bastion,gw@edge:2200\n"
                                  << "Host pc\n  ProxyCommand nc %h %p\n  ProxyJump bastion\n"
                                  << "Host pj\n  ProxyJump bastion\n  ProxyCommand nc %h %p\n"
                                  << "Host nojump\n  ProxyJump none\n  ProxyCommand nc %h %p\n  ProxyJump bastion\n"
                                  << "Host nocommand\n  ProxyCommand none\n  ProxyJump bastion\n"
                                  << "Host MiX\n  HostName %h.corp\n"
                                  << "Host *.lan !bad.lan\n  HostName %h.internal\n"
                                  << "Host app.lan bad.lan\n"
                                  << "Host cond\n  Include " << t << "/cond.conf\n"
                                  << "Match host 10.0.0.* user " << me << "\n  Port 2200\n"
                                  << "Match originalhost deep\n  User d\n"
                                  << "Match !user deploy host web,db.internal\n  IdentityFile " << t
                                  << "/keys/matched\n"
                                  << "Match exec \"exit 1\"\n  User never\n"
                                  << "Match all\n  ServerAliveCountMax 5\n"
                                  << "Host edge\n  ServerAliveInterval 7\n"
                                  << "Host app\n  ForwardX11 yes\n  ForwardAgent no\nHost app.lan\n  ForwardX11 no\n"
                                  << "Match host *.internal\n  ForwardAgent yes\n  ForwardX11 yes\n"
                                  << "Host *\n  User fallback\n";
    // The same inputs as parse_ssh_config, but the text is read from the file. Includes inside the
    // file are followed by their absolute paths.
    SshConfig config = read_ssh_config_file(tmp / "config", {tmp.path(), me});

    // Concrete names in first-appearance order, including those that come only from included files
    // (web, db, cond-inner). Wildcards and Match blocks add none.
    std::vector<std::string> aliases;
    for (const auto& h : config.hosts) aliases.push_back(h.alias);
    EXPECT_EQ(aliases,
              (std::vector<std::string>{"web", "db", "WEB2", "bastion", "app", "deep", "pc", "pj", "nojump",
                                        "nocommand", "MiX", "app.lan", "bad.lan", "cond", "cond-inner", "edge"}));
    // A name to resolve, with the user and port that would be given on the command line with -l
    // and -p, as ssh does for a hop written like gw@edge:2200.
    struct Name {
        std::string name;
        std::optional<std::string> user;
        std::optional<std::uint16_t> port;
    };
    std::vector<Name> names;
    for (const auto& a : aliases) names.push_back({a, {}, {}});
    // Jump hops as ssh runs them, and names the file does not list.
    names.push_back({"edge", "gw", 2200});
    // An explicit user and port must override what the file says for web.
    names.push_back({"web", "x", 23});
    // A name that no Host line lists, so only the Match blocks and Host * reach it.
    names.push_back({"unlisted", {}, {}});
    for (const auto& n : names) {
        std::string extra = (n.user ? "-l " + *n.user + " " : "") + (n.port ? "-p " + std::to_string(*n.port) : "");
        SCOPED_TRACE(n.name + " " + extra);
        auto theirs = ssh_dash_g(tmp / "config", n.name, extra);
        // ASSERT here ends the whole test, not just this name. No hostname means ssh is missing or
        // rejected the file.
        ASSERT_FALSE(theirs["hostname"].empty()) << "ssh -G gave no hostname";
        SshConfigHost ours = config.resolve(n.name, n.user, n.port);
        for (const auto& [key, value] : ours_as_dash_g(ours, me)) {
            auto it = theirs.find(key);
            // A key that ssh -G leaves out compares as "-". Only the first value of a repeated key
            // is compared.
            EXPECT_EQ(value, it == theirs.end() ? "-" : it->second.front()) << key;
        }
        // With no key set, ssh -G prints several default key paths. A single identityfile line
        // would therefore be a key taken from the file that resolve() did not pick up.
        if (ours.identity_file)
            EXPECT_EQ(*ours.identity_file, theirs["identityfile"].front());
        else
            EXPECT_GT(theirs["identityfile"].size(), 1u) << "ssh -G names a key we did not read";
    }
    // This pins the value the loop already compared against ssh: the included file's User reaches
    // cond.
    EXPECT_EQ(config.resolve("cond").user, "conditional");
    // Match exec is named, never run; the ServerAliveCountMax we cannot keep is told.
    std::string all;
    // All warnings are joined into one text so that each expected sentence can be searched for
    // anywhere in it.
    for (const auto& w : config.warnings) all += w + "\n";
    EXPECT_NE(all.find("Match exec is never run"), std::string::npos) << all;
    EXPECT_NE(all.find("web: ServerAliveCountMax 5 is not kept"), std::string::npos) << all;
}

// Route building runs on parsed text with no ssh directory. Each route lists hops from the target
// outward, ending with a refusal text or "ok".
TEST(SshConfigParser, RoutesKeepTheWholeJumpChainAndRefuseProxyCommand) {
    SshConfig config = parse_ssh_config(
        "Host a\n  HostName a.example\n  ProxyJump outer\nHost b\n  ProxyJump elsewhere\n"
        "Host t\n  ProxyJump a,u@b:2200\nHost pc\n  ProxyCommand nc %h %p\nHost via-pc\n  ProxyJump pc\n"
        "Host loop\n  ProxyJump loop\nHost *\n  Port 2022\n",
        {{}, "me"});
    auto describe_route = [&](const std::string& alias) {
        // The route is computed from the already-resolved host, so Host * Port 2022 shows on every
        // hop that sets no port of its own.
        SshRoute route = ssh_route(config, config.resolve(alias));
        std::string out;
        for (const auto& h : route.hops)
            out += h.user.value_or("-") + "@" + h.host_name + ":" + std::to_string(h.port) + " ";
        return out + (route.refusal ? "refused: " + *route.refusal : "ok");
    };
    // b is reached through a (its own ProxyJump set aside), a by its own route, as `ssh -J a -W .. b` does.
    EXPECT_EQ(describe_route("t"), "-@t:2022 u@b:2200 -@a.example:2022 -@outer:2022 ok");
    EXPECT_EQ(describe_route("pc"),
              "-@pc:2022 refused: it connects through ProxyCommand \"nc %h %p\", which is not run for an imported "
              "server");
    // Only the first 60 characters are compared: the hop list plus the start of the refusal that
    // names pc as the cause.
    EXPECT_EQ(describe_route("via-pc").substr(0, 60), "-@via-pc:2022 refused: its jump host pc connects through Pro");
    // loop names itself as its jump, so the chain never ends and hits the hop limit.
    EXPECT_NE(describe_route("loop").find("longer than 8 hops or goes in a circle"), std::string::npos);
}

TEST(SshConfigParser, ProxyJumpHops) {
    auto hops = split_proxy_jump("bastion,ops@gw.example:2222,[::1]:23,ssh://r@x");
    ASSERT_EQ(hops.size(), 4u);
    EXPECT_EQ(hops[0].host, "bastion");
    // A hop without a user or port leaves those optionals empty, rather than filling in defaults.
    EXPECT_FALSE(hops[0].user);
    EXPECT_FALSE(hops[0].port);
    EXPECT_EQ(*hops[1].user, "ops");
    EXPECT_EQ(hops[1].host, "gw.example");
    EXPECT_EQ(*hops[1].port, 2222);
    EXPECT_EQ(hops[2].host, "::1");
    EXPECT_EQ(*hops[2].port, 23);
    EXPECT_EQ(*hops[3].user, "r");
    EXPECT_EQ(hops[3].host, "x");
}

// Each test gets a fresh temp directory and a harness with a profile named "import" already
// opened. SetUp writes a config with a two-hop chain and forwarding flags for the tests to import
// from.
class SshConfigImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        open_profile(h, "import");
        std::ofstream(config()) << "Host bastion\n  HostName bastion.example\n  User jump\n"
                                << "Host app\n  HostName 10.0.0.9\n  User deploy\n  IdentityFile /keys/app\n"
                                << "  ProxyJump bastion\n  ServerAliveInterval 15\n  ForwardX11 yes\n"
                                << "  ForwardAgent yes\n"
                                << "Host deep\n  HostName 10.0.0.10\n  User d\n  ProxyJump bastion,gw@edge:2200\n"
                                << "  ForwardX11 yes\n  ForwardX11Trusted yes\n"
                                << "Host *\n  Port 22\n";
    }
    std::string config() const { return (tmp / "config").string(); }
    // Searches list_servers by name. It returns a JSON null when nothing matches, so callers check
    // is_null before reading fields.
    Json server_named(const std::string& name) {
        for (const auto& s : h.ok("list_servers"))
            if (s["name"] == name) return s;
        return nullptr;
    }
    TempDir tmp;
    CommandHarness h;
};

TEST_F(SshConfigImportTest, ListsHostsAndImportsChosenOnesWithTheirJumpHostsOnce) {
    Json listed = h.ok("ssh_config_hosts", {{"path", config()}});
    EXPECT_EQ(listed["path"], config());
    // Only bastion, app and deep are listed; Host * is not. Index 1 is app, by file order.
    ASSERT_EQ(listed["hosts"].size(), 3u);
    // ForwardX11 alone maps to "untrusted". saved is false and savedAs is null before any import.
    // refusal is null because app uses ProxyJump, not ProxyCommand.
    EXPECT_EQ(listed["hosts"][1], Json({{"alias", "app"},
                                        {"hostName", "10.0.0.9"},
                                        {"user", "deploy"},
                                        {"port", 22},
                                        {"identityFile", "/keys/app"},
                                        {"proxyJump", "bastion"},
                                        {"agentForwarding", true},
                                        {"x11Forwarding", "untrusted"},
                                        {"saved", false},
                                        {"savedAs", nullptr},
                                        {"refusal", nullptr}}));

    std::string folder = create_folder(h, "From ssh config");
    // Only app and deep are asked for. Their jump hosts are added by the import itself.
    Json first = h.ok("ssh_config_import", {{"path", config()}, {"aliases", {"app", "deep"}}, {"folderId", folder}});
    // app, bastion (brought along once), deep, and the "gw@edge:2200" hop.
    EXPECT_EQ(first["imported"].size(), 4u);
    EXPECT_EQ(first["skipped"], Json::array());
    Json bastion = server_named("bastion"), app = server_named("app"), deep = server_named("deep"),
         edge = server_named("edge");
    ASSERT_FALSE(bastion.is_null() || app.is_null() || deep.is_null() || edge.is_null());
    // IdentityFile present gives keyFile. bastion has none and gets "agent" below.
    EXPECT_EQ(app["authType"], "keyFile");
    EXPECT_EQ(app["keyPath"], "/keys/app");
    // Taken from ServerAliveInterval 15.
    EXPECT_EQ(app["keepAliveInterval"], 15);
    EXPECT_EQ(app["jumpServerId"], bastion["id"]);
    EXPECT_EQ(app["folderId"], folder);
    // ForwardX11 alone is untrusted; trusted only where the file says so.
    EXPECT_EQ(app["x11Forwarding"], "untrusted");
    EXPECT_EQ(app["agentForwarding"], true);
    // deep adds ForwardX11Trusted yes. It sets no ForwardAgent, so agent forwarding stays off.
    EXPECT_EQ(deep["x11Forwarding"], "trusted");
    EXPECT_EQ(deep["agentForwarding"], false);
    EXPECT_EQ(bastion["x11Forwarding"], "off");
    EXPECT_EQ(bastion["authType"], "agent");
    EXPECT_TRUE(bastion["jumpServerId"].is_null());
    // The hop gw@edge:2200 becomes a server of its own, with that user and port.
    EXPECT_EQ(edge["username"], "gw");
    EXPECT_EQ(edge["port"], 2200);
    // The chain is stored link by link for "bastion,gw@edge:2200": deep jumps through edge, and
    // edge jumps through bastion.
    EXPECT_EQ(edge["jumpServerId"], bastion["id"]);
    EXPECT_EQ(deep["jumpServerId"], edge["id"]);

    // A second import adds nothing: the same host, port and user is already saved.
    Json second = h.ok("ssh_config_import", {{"path", config()}, {"aliases", {"app", "bastion", "deep"}}});
    EXPECT_EQ(second["imported"], Json::array());
    // Skipped names come back in the order they were requested.
    EXPECT_EQ(second["skipped"], Json({"app", "bastion", "deep"}));
    EXPECT_EQ(h.ok("list_servers").size(), 4u);
    // hosts[0] is bastion, now marked saved.
    EXPECT_EQ(h.ok("ssh_config_hosts", {{"path", config()}})["hosts"][0]["saved"], true);

    // Bad input changes nothing.
    EXPECT_EQ(h.fails("ssh_config_import", {{"path", config()}, {"aliases", {"bastion", "nosuch"}}}),
              "Not found: Host not found in the SSH config: nosuch");
    EXPECT_EQ(h.fails("ssh_config_import", {{"path", config()}, {"aliases", {"app"}}, {"folderId", "missing"}}),
              "Not found: Folder not found: missing");
    // rfind with position 0 is a starts-with test, since the message goes on to name the path.
    EXPECT_EQ(
        h.fails("ssh_config_hosts", {{"path", (tmp / "absent").string()}}).rfind("Not found: SSH config file ", 0), 0u);
    EXPECT_EQ(h.ok("list_servers").size(), 4u);
}

// A config host counts as already saved only when address, port, user, key and jump route all
// match. A ProxyCommand host is refused outright.
TEST_F(SshConfigImportTest, HostsDifferingInKeyOrRouteAreNotCollapsedAndProxyCommandIsRefused) {
    // This overwrites the fixture's config before anything reads it.
    std::ofstream(config()) << "Host bastion\n  HostName bastion.example\n  User jump\n"
                            << "Host other-bastion\n  HostName other.example\n  User jump\n"
                            << "Host app\n  HostName 10.0.0.9\n  User deploy\n  ProxyJump bastion\n"
                            << "Host app-keyed\n  HostName 10.0.0.9\n  User deploy\n  IdentityFile /keys/app\n"
                            << "  ProxyJump bastion\n"
                            << "Host app-other-way\n  HostName 10.0.0.9\n  User deploy\n  ProxyJump other-bastion\n"
                            << "Host app-too\n  HostName 10.0.0.9\n  User deploy\n  ProxyJump bastion\n"
                            << "Host tunnel\n  HostName 10.0.0.11\n  ProxyCommand ssh -W %h:%p gate\n";
    Json first = h.ok("ssh_config_import", {{"path", config()}, {"aliases", {"app"}}});
    EXPECT_EQ(first["imported"].size(), 2u);  // app and bastion

    // Same address, port and user as app: saved only when the key and the route are the same too.
    std::map<std::string, Json> listed;
    Json hosts = h.ok("ssh_config_hosts", {{"path", config()}})["hosts"];
    for (const auto& host : hosts) listed[host["alias"].get<std::string>()] = host;
    // app-too matches app in every respect, route included.
    EXPECT_EQ(listed["app-too"]["savedAs"], "app");
    EXPECT_EQ(listed["bastion"]["savedAs"], "bastion");
    // app-keyed differs only by IdentityFile, and app-other-way only by its jump host.
    EXPECT_EQ(listed["app-keyed"]["saved"], false);
    EXPECT_EQ(listed["app-other-way"]["saved"], false);
    EXPECT_EQ(listed["tunnel"]["refusal"],
              "it connects through ProxyCommand \"ssh -W %h:%p gate\", which is not run for an imported server");

    Json second =
        h.ok("ssh_config_import", {{"path", config()}, {"aliases", {"app-keyed", "app-other-way", "app-too"}}});
    EXPECT_EQ(second["skipped"], Json({"app-too"}));
    std::vector<std::string> names;
    for (const auto& s : second["imported"]) names.push_back(s["name"]);
    // other-bastion is brought along and placed just before app-other-way, the server that jumps
    // through it. app-keyed reuses the bastion that is already saved.
    EXPECT_EQ(names, (std::vector<std::string>{"app-keyed", "other-bastion", "app-other-way"}));
    EXPECT_EQ(server_named("app-keyed")["jumpServerId"], server_named("bastion")["id"]);
    EXPECT_EQ(server_named("app-other-way")["jumpServerId"], server_named("other-bastion")["id"]);

    // A refused host, an unknown alias or folder: nothing is saved, and a long name comes back cut.
    EXPECT_EQ(h.fails("ssh_config_import", {{"path", config()}, {"aliases", {"tunnel"}}}),
              "Invalid input: tunnel is not imported: it connects through ProxyCommand \"ssh -W %h:%p gate\", which "
              "is not run for an imported server");
    const std::string long_name(5000, 'x');
    // A 5000-character alias is echoed back cut to 200 characters plus an ellipsis. The folder id
    // on the next check is cut the same way.
    EXPECT_EQ(h.fails("ssh_config_import", {{"path", config()}, {"aliases", {long_name}}}),
              "Not found: Host not found in the SSH config: " + std::string(200, 'x') + "…");
    EXPECT_EQ(h.fails("ssh_config_import", {{"path", config()}, {"aliases", {"app"}}, {"folderId", long_name}}),
              "Not found: Folder not found: " + std::string(200, 'x') + "…");
    // app, bastion, app-keyed, other-bastion and app-other-way. None of the failed calls added
    // anything.
    EXPECT_EQ(h.ok("list_servers").size(), 5u);
}

// The profile is created but not unlocked. Every command gets the same lock error even though ids
// such as "s" and "q" name nothing, so the lock is checked before the arguments.
TEST(SshSetupCommands, AnswerProfileIsLockedWhileLocked) {
    CommandHarness h;
    h.ok("create_profile", {{"displayName", "locked"}, {"password", kPassword}, {"migrateLegacy", false}});
    for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
             {"ssh_config_hosts", Json::object()},
             {"ssh_config_import", {{"aliases", Json::array()}}},
             {"ssh_default_key_file", Json::object()},
             {"ssh_key_passphrase", {{"serverId", "s"}, {"passphrase", "p"}}},
             {"ssh_host_key_answer", {{"questionId", "q"}, {"trust", true}}},
         })
        EXPECT_EQ(h.fails(name, args), "Authentication error: Profile is locked") << name;
}

TEST_F(SshConfigImportTest, LoginSettingsAreStoredAndChecked) {
    std::string bastion = create_server(h, "b", {{"authType", "agent"}});
    // keyPath keeps its ~ as written, unlike the parser, which expands IdentityFile.
    Json created = h.ok("create_server", {{"server", server_input("t", {{"authType", "keyFile"},
                                                                        {"keyPath", "~/.ssh/id_ed25519"},
                                                                        {"keepAliveInterval", 0},
                                                                        {"jumpServerId", bastion}})}});
    EXPECT_EQ(created["authType"], "keyFile");
    EXPECT_EQ(created["keyPath"], "~/.ssh/id_ed25519");
    EXPECT_EQ(created["keepAliveInterval"], 0);
    EXPECT_EQ(created["jumpServerId"], bastion);
    EXPECT_EQ(created["agentForwarding"], false);
    // 86401 is one past the allowed upper bound of 86400.
    EXPECT_EQ(h.fails("create_server", {{"server", server_input("x", {{"keepAliveInterval", 86401}})}}),
              "Invalid input: Keep-alive interval must be between 0 and 86400 seconds");
    EXPECT_EQ(h.fails("update_server", {{"id", bastion}, {"server", server_input("b", {{"jumpServerId", bastion}})}}),
              "Invalid input: A server cannot be its own jump host");
    // Only b and t exist; neither rejected call saved anything.
    EXPECT_EQ(h.ok("list_servers").size(), 2u);
}

}  // namespace
}  // namespace k5::test
