// SftpClient against OpenSSH's own sftp server: copies both ways, text files, listings, file operations.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>
#include <vector>

#include "unit/sftp/sftp_fixture.hpp"

namespace k5 {
namespace {

using test::read_file;
using test::write_shared;

// The tests get the fixture's session, folders and client with nothing changed.
class SftpClientTest : public test::SftpFixture {};

// Small files sent together keep their contents and times; a file refused on the way does not stop the
// others, and the batch then fails naming it.
TEST_F(SftpClientTest, BatchedUploadsKeepContentsAndTimes) {
    std::vector<FileUpload> files;
    // The sizes straddle one 32 KiB chunk. Each file gets its own time, 1.6e9 plus its size, so
    // files mixed up with each other would show in the times.
    for (std::size_t size : {0u, 1u, 32768u, 65536u}) {
        std::string name = "small" + std::to_string(size);
        write_shared(local / name, test::random_bytes(size, static_cast<unsigned>(size) + 1));
        files.push_back({l(name), r(name), 1'600'000'000 + static_cast<std::int64_t>(size)});
    }
    std::vector<std::size_t> done;
    // The callback gets the index of each finished file, and all four must be reported in order.
    client()->upload_batch(files, {}, [&](std::size_t i) { done.push_back(i); });
    EXPECT_EQ(done, (std::vector<std::size_t>{0, 1, 2, 3}));
    for (const auto& f : files) {
        SCOPED_TRACE(f.to);
        EXPECT_EQ(read_file(f.to), read_file(f.from));
        struct stat st {};
        ASSERT_EQ(::stat(f.to.c_str(), &st), 0);
        // Both the contents and the exact second of the modification time must arrive.
        EXPECT_EQ(st.st_mtime, f.mtime);
    }

    // Only the second file now points into a folder that does not exist on the server.
    files[1].to = r("missing/folder/file");
    done.clear();
    try {
        client()->upload_batch(files, {}, [&](std::size_t i) { done.push_back(i); });
        ADD_FAILURE() << "a refused file went through";
    } catch (const AppError& e) {
        EXPECT_NE(std::string(e.what()).find("Failed to create remote file: No such file"), std::string::npos)
            << e.what();
    }
    // The other three files still finish before the batch throws.
    EXPECT_EQ(done, (std::vector<std::size_t>{0, 2, 3}));
}

TEST_F(SftpClientTest, FilesOfEverySizeRoundTripWithOrderedProgress) {
    // The sizes are at, one under and one over a 32 KiB chunk, then several chunks plus a tail,
    // and just over 1 MiB.
    for (std::size_t size : {0u, 1u, 32767u, 32768u, 32769u, 3u * 32768u + 5u, (1u << 20) + 1u}) {
        SCOPED_TRACE(size);
        std::string data = test::random_bytes(size, static_cast<unsigned>(size));
        write_shared(local / "src", data);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
        client()->upload_file(l("src"), r("up"), {[&](std::uint64_t d, std::uint64_t t) { calls.push_back({d, t}); }});
        EXPECT_EQ(read_file(remote / "up"), data);
        ASSERT_EQ(calls.empty(), size == 0);
        // Upload progress comes once per 32 KiB chunk, with the running total capped at the size.
        // For 3*32768+5 the values are 32768, 65536, 98304 and then 98309. An empty file reports
        // nothing.
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].second, size);
            EXPECT_EQ(calls[i].first, std::min<std::uint64_t>((i + 1) * 32768, size));
        }

        calls.clear();
        client()->download_file(r("up"), l("down"), {[&](std::uint64_t d, std::uint64_t t) {
                                    calls.push_back({d, t});
                                }});
        EXPECT_EQ(read_file(local / "down"), data);
        ASSERT_EQ(calls.empty(), size == 0);
        if (!calls.empty()) {
            EXPECT_EQ(calls.back().first, size);
            EXPECT_EQ(calls.back().second, size);
        }
        // Download progress only has to rise strictly and end at the size; it need not follow
        // fixed steps.
        for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i].first, calls[i - 1].first);
    }
}

TEST_F(SftpClientTest, ErrorTextsCarryTheServersStatus) {
    // The setup gives each case below its reason to fail: a file where a folder is expected, a
    // non-empty folder, an existing rename target, and a file that is not valid UTF-8.
    write_shared(remote / "file.txt", "x");
    write_shared(local / "keep.txt", "keep");
    std::filesystem::create_directories(remote / "full");
    ::chmod((remote / "full").c_str(), 0777);
    write_shared(remote / "full" / "a", "a");
    write_shared(remote / "target", "old content");
    // The last byte, 0xFF, never occurs in UTF-8, and read_file refuses it.
    write_shared(remote / "bad.txt", "fine until here \xff");
    // One client serves every case, so each failure must leave it usable for the next one.
    auto c = client();
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string expected;
    } cases[] = {
        {"download missing", [&] { c->download_file(r("nope"), l("x")); },
         "SSH error: Failed to open remote file: No such file: No such file"},
        {"download into missing dir", [&] { c->download_file(r("file.txt"), l("no/dir/x")); },
         "SSH error: Failed to create local file: No such file or directory (os error 2)"},
        {"upload missing", [&] { c->upload_file(l("nope"), r("x")); },
         "SSH error: Failed to open local file: No such file or directory (os error 2)"},
        {"upload a directory", [&] { c->upload_file(local.string(), r("target")); },
         "SSH error: Failed to open local file: Is a directory (os error 21)"},
        {"upload into missing dir", [&] { c->upload_file(l("keep.txt"), r("no/dir/x")); },
         "SSH error: Failed to create remote file: No such file: No such file"},
        {"read missing", [&] { c->read_file(r("nope")); },
         "SSH error: Failed to open file: No such file: No such file"},
        {"read invalid UTF-8", [&] { c->read_file(r("bad.txt")); },
         "SSH error: Failed to read file: stream did not contain valid UTF-8"},
        {"write into missing dir", [&] { c->write_file(r("no/x"), "t"); },
         "SSH error: Failed to create file: No such file: No such file"},
        {"list missing", [&] { c->list_dir(r("nope")); },
         "SSH error: Failed to read directory: No such file: No such file"},
        {"remove missing", [&] { c->remove_file(r("nope")); },
         "SSH error: Failed to delete file: No such file: No such file"},
        {"rmdir non-empty", [&] { c->remove_directory(r("full")); },
         "SSH error: Failed to delete directory: Failure: Failure"},
        {"remove a directory", [&] { c->remove_file(r("full")); },
         "SSH error: Failed to delete file: Failure: Failure"},
        {"rename onto existing", [&] { c->rename(r("file.txt"), r("target")); },
         "SSH error: A file or directory with that name already exists"},
        {"rename missing", [&] { c->rename(r("nope"), r("other")); },
         "SSH error: Failed to rename: No such file: No such file"},
        {"mkdir under a file", [&] { c->make_directory(r("file.txt/sub")); },
         "SSH error: Failed to create directory: No such file: No such file"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The whole text is compared, including the status name the server gave.
        EXPECT_EQ(test::error_text(k.run), k.expected);
    }
    // Nothing was lost on the way: the failed upload of a directory left the target alone.
    EXPECT_EQ(read_file(remote / "target"), "old content");
    // The refused rmdir and the refused remove both left the file inside the non-empty folder.
    EXPECT_TRUE(std::filesystem::exists(remote / "full" / "a"));
    // A download that fails after the file was opened (reading a directory) keeps the old local file and
    // leaves no partial one beside it.
    EXPECT_NE(test::error_text([&] { c->download_file(r("full"), l("keep.txt")); }), "");
    EXPECT_EQ(read_file(local / "keep.txt"), "keep");
    // A file replaced by a download keeps its permissions.
    std::filesystem::permissions(local / "keep.txt",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The local file was limited to owner read and write just before, and those bits must carry
    // over to the file the download puts in its place.
    c->download_file(r("target"), l("keep.txt"));
    EXPECT_EQ(read_file(local / "keep.txt"), "old content");
    EXPECT_EQ(std::filesystem::status(local / "keep.txt").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Neither the failed download nor the finished one may leave a file with .k5part- in its name
    // in the local folder.
    for (const auto& e : std::filesystem::directory_iterator(local))
        EXPECT_EQ(e.path().filename().string().find(".k5part-"), std::string::npos) << e.path();
    // make_directory returns true when it made the folder, and false without throwing when the
    // folder already exists.
    EXPECT_TRUE(c->make_directory(r("made")));
    EXPECT_FALSE(c->make_directory(r("made")));  // OpenSSH says only "Failure"; STAT finds the directory
}

TEST_F(SftpClientTest, TextFilesAreByteExact) {
    auto c = client();
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {{"empty", ""},
                 {"byte-order mark", "\xEF\xBB\xBFhello"},
                 {"CRLF", "a\r\nb\r\n"},
                 {"several writes", std::string(600'000, 'z') + "\xC3\xA9"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        c->write_file(r("t.txt"), k.text);
        EXPECT_EQ(read_file(remote / "t.txt"), k.text);
        EXPECT_EQ(c->read_file(r("t.txt")), k.text);
    }
}

TEST_F(SftpClientTest, ListingOrderLinksAndOddEntries) {
    // The folder gets a directory, files whose names differ in case or start with a non-ASCII
    // letter, links to a directory and to nothing, a FIFO and a socket.
    std::filesystem::create_directories(remote / "Zeta");
    write_shared(remote / "b.txt", std::string(1024, 'b'));
    write_shared(remote / "A", "");
    write_shared(remote / "Ärger", "");
    write_shared(remote / "Zoo", "");
    ::chmod((remote / "b.txt").c_str(), 0644);
    // Setting both times to zero puts b.txt's mtime at the epoch, which is checked below as listed
    // text.
    struct timespec times[2] = {{0, 0}, {0, 0}};
    ::utimensat(AT_FDCWD, (remote / "b.txt").c_str(), times, 0);
    std::filesystem::create_symlink(remote / "Zeta", remote / "to-dir");
    std::filesystem::create_symlink(remote / "gone", remote / "dangling");
    ::mkfifo((remote / "fifo").c_str(), 0644);
    // Binding a Unix socket creates the socket file in the folder. The descriptor is closed only
    // after the listing.
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sock_path = (remote / "sock").string();
    // The address was zeroed and at most its size minus one bytes are copied, so the path stays
    // NUL-ended.
    std::strncpy(addr.sun_path, sock_path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    auto entries = client()->list_dir(remote.string());
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name + (e.is_directory ? "/" : ""));
    // Directories come first, and the link to a directory counts as one. Within each group names
    // compare without case, so b.txt falls between A and Zoo. Ärger comes last because its first
    // UTF-8 byte is above every ASCII letter.
    EXPECT_EQ(names,
              (std::vector<std::string>{"to-dir/", "Zeta/", "A", "b.txt", "dangling", "fifo", "sock", "Zoo", "Ärger"}));
    for (const auto& e : entries) {
        EXPECT_EQ(e.path, r(e.name));
        if (e.name == "b.txt") {
            EXPECT_EQ(e.size, 1024u);
            EXPECT_EQ(e.modified, "1970-01-01 00:00:00");
            EXPECT_EQ(e.permissions, "644");
        }
        if (e.name == "dangling") {
            EXPECT_EQ(e.permissions, "777");  // the link's own attributes
        }
    }
    ::close(sock);

    // A trailing slash is not doubled; an empty directory lists as nothing.
    EXPECT_EQ(client()->list_dir(r("Zeta/")).size(), 0u);
    // At the root, the path is a single slash followed by the name.
    auto root = client()->list_dir("/");
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(root.front().path, "/" + root.front().name);
}

TEST_F(SftpClientTest, CachedAndPrivateClients) {
    // get_sftp_session returns the same cached client on every call. create_sftp_session makes a
    // new client each time, and that client is never the cached one.
    auto first = get_sftp_session(*manager, session);
    EXPECT_EQ(get_sftp_session(*manager, session), first);
    auto a = create_sftp_session(*manager, session);
    auto b = create_sftp_session(*manager, session);
    EXPECT_NE(a, b);
    EXPECT_NE(a, first);
    // Listings share one client of their own: a reload opens no channel.
    EXPECT_NO_THROW(list_session_directory(*manager, session, remote.string()));
    auto listing = manager->cached_sftp_client(session, SftpUse::Listings);
    EXPECT_NO_THROW(list_session_directory(*manager, session, remote.string()));
    EXPECT_EQ(manager->cached_sftp_client(session, SftpUse::Listings), listing);
    // The listing client is a third client, separate from the one get_sftp_session returns.
    EXPECT_NE(listing, first);
    // An unknown session id gives a Not found error that names the id.
    EXPECT_EQ(test::error_text([&] { get_sftp_session(*manager, "no-such-id"); }),
              "Not found: SSH session not found: no-such-id");

    // A private client, and the listing one, work alongside a transfer that holds the cached one.
    write_shared(remote / "big", test::random_bytes(8u << 20));
    // An 8 MiB download runs on the cached client in another thread while the other two clients
    // list the folder.
    auto transfer = std::async(std::launch::async, [&] { first->download_file(r("big"), l("big")); });
    EXPECT_FALSE(a->list_dir(remote.string()).empty());
    EXPECT_FALSE(listing->list_dir(remote.string()).empty());
    // get rethrows any failure of the download, so the transfer must succeed too.
    transfer.get();

    // After the disconnect, listing with the cached client fails with one of two texts, and
    // creating a client finds no session.
    manager->disconnect(session);
    std::string after = test::error_text([&] { get_sftp_session(*manager, session)->list_dir(remote.string()); });
    EXPECT_TRUE(after == "SSH error: Failed to read directory: session closed" ||
                after == "SSH error: Failed to read directory: recv none message")
        << after;
    EXPECT_EQ(test::error_text([&] { create_sftp_session(*manager, session); }),
              "Not found: SSH session not found: " + session);
}

class NoSftpSubsystemTest : public test::SftpFixture {
    // The server gets no sftp subsystem, so opening a client must fail.
    test::SshdOptions sshd_options() override {
        test::SshdOptions o;
        o.sftp_subsystem = "";
        return o;
    }
};

TEST_F(NoSftpSubsystemTest, OpeningFailsWithTheSessionText) {
    std::string text = test::error_text([&] { client(); });
    // rfind from position 0 matches only at the start, so the text must begin with this prefix,
    // whatever reason follows it.
    EXPECT_EQ(text.rfind("SSH error: Failed to create SFTP session: ", 0), 0u) << text;
}

}  // namespace
}  // namespace k5
