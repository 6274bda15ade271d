/*
 * Tests a command dispatcher that decodes each call's arguments, runs the registered handler
 * inline or as a task on the runtime, and answers once through a callback with an ok flag and a
 * JSON value. The probe handlers are registered under real command names, because add refuses
 * names outside its known table. Each handler returns just enough of its arguments to show how
 * they were decoded. The cases pin the exact wording of argument errors, unknown names, bytes
 * payloads and missing state. They also cover RecordReader's field count check, failure_text, and
 * AppError's display and debug forms.
 */
#include "core/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>

#include "core/json_decode.hpp"
#include "core/runtime.hpp"
#include "support/recording_sink.hpp"

namespace k5 {
namespace {

// Decoded either from an object with these keys or from a three-element array in field order, as
// the cases below show.
struct Options {
    std::uint32_t length;
    bool upper;
    std::optional<std::string> exclude;
};

}  // namespace

template <>
struct JsonDecode<Options> {
    static Options decode(const Json& v) {
        // 3 is the number of fields this decoder reads. RecordReader checks it against the reads
        // actually made, as RecordReaderTest shows.
        RecordReader r(v, "Options", 3);
        return {r.required<std::uint32_t>("length"), r.required<bool>("upper"), r.optional<std::string>("exclude")};
    }
};

namespace {

// A dispatcher with a few probe commands registered under real names.
class DispatcherTest : public ::testing::Test {
protected:
    // runtime_ is declared before dispatcher_, so it is already built when the dispatcher receives
    // it.
    DispatcherTest() : runtime_(2), dispatcher_(sink_, runtime_) {
        dispatcher_.add("get_server", CommandMode::Task, StateAccess::None,
                        [](const CommandArgs& a, CommandContext&) { return Json(a.required<std::string>("id")); });
        dispatcher_.add("ssh_resize_terminal", CommandMode::Task, StateAccess::None,
                        [](const CommandArgs& a, CommandContext&) { return Json(a.required<std::uint16_t>("cols")); });
        dispatcher_.add("password_generate", CommandMode::Inline, StateAccess::None,
                        [](const CommandArgs& a, CommandContext&) {
                            auto o = a.required<Options>("options");
                            return Json{{"length", o.length}, {"exclude", o.exclude ? Json(*o.exclude) : Json()}};
                        });
        dispatcher_.add("create_server", CommandMode::Task, StateAccess::None,
                        [](const CommandArgs& a, CommandContext&) {
                            auto f = a.optional<std::string>("folderId");
                            return Json(f ? *f : "none");
                        });
        // Registered without a StateAccess argument, unlike the others. A call to it is refused
        // because state is not managed.
        dispatcher_.add("check_setup_needed", CommandMode::Task,
                        [](const CommandArgs&, CommandContext&) { return Json(true); });
        // Throws an int, not a std::exception, to show that even this ends in exactly one failed
        // answer.
        dispatcher_.add("delete_server", CommandMode::Task, StateAccess::None,
                        [](const CommandArgs&, CommandContext&) -> Json { throw 42; });
    }

    // invoke may answer on another thread. The promise makes call block until the callback has
    // run, so each case reads its own answer.
    test::Answer call(const std::string& name, std::optional<Json> args) {
        std::promise<test::Answer> p;
        dispatcher_.invoke(name, std::move(args), [&](bool ok, Json v) { p.set_value({ok, std::move(v)}); });
        return p.get_future().get();
    }

    test::RecordingSink sink_;
    Runtime runtime_;
    Dispatcher dispatcher_;
};

TEST_F(DispatcherTest, AnswersOrRefusesAsTheTableSays) {
    struct Case {
        const char* name;
        Json args;
        bool ok;
        Json answer;
    };
    // Names match exactly, so case and trailing spaces matter. cols decodes as u16, so floats,
    // negatives and 70000 are refused. A null optional counts as absent. Options decode from an
    // object or a three-element array, and arrays of the wrong length are refused.
    const Case cases[] = {
        {"get_server", {{"id", "abc"}}, true, "abc"},
        {"get_server", {{"id", "abc"}, {"extra", 1}}, true, "abc"},  // unknown members ignored
        {"get_server", Json::object(), false,
         "invalid args `id` for command `get_server`: command get_server missing required key id"},
        {"get_server",
         {{"id", 5}},
         false,
         "invalid args `id` for command `get_server`: invalid type: integer `5`, expected a string"},
        {"Get_server", {{"id", "abc"}}, false, "Command Get_server not found"},
        {"get_server ", {{"id", "abc"}}, false, "Command get_server  not found"},
        {"ssh_resize_terminal", {{"cols", 120}}, true, 120},
        {"ssh_resize_terminal",
         {{"cols", 22.0}},
         false,
         "invalid args `cols` for command `ssh_resize_terminal`: invalid type: floating point `22.0`, expected u16"},
        {"ssh_resize_terminal",
         {{"cols", -1}},
         false,
         "invalid args `cols` for command `ssh_resize_terminal`: invalid value: integer `-1`, expected u16"},
        {"ssh_resize_terminal",
         {{"cols", 70000}},
         false,
         "invalid args `cols` for command `ssh_resize_terminal`: invalid value: integer `70000`, expected u16"},
        {"create_server", {{"folderId", nullptr}}, true, "none"},  // null is the same as absent
        {"create_server", Json::object(), true, "none"},
        {"create_server", {{"folderId", "f1"}}, true, "f1"},
        {"password_generate",
         {{"options", {{"length", 8}, {"upper", true}}}},
         true,
         {{"length", 8}, {"exclude", nullptr}}},
        {"password_generate", {{"options", Json::array({8, true, "x"})}}, true, {{"length", 8}, {"exclude", "x"}}},
        {"password_generate",
         {{"options", Json::array({8, true})}},
         false,
         "invalid args `options` for command `password_generate`: invalid length 2, expected struct Options with 3 "
         "elements"},
        {"password_generate",
         {{"options", Json::array({8, true, "x", 1})}},
         false,
         "invalid args `options` for command `password_generate`: invalid length 4, expected fewer elements in array"},
        {"password_generate",
         {{"options", {{"upper", true}}}},
         false,
         "invalid args `options` for command `password_generate`: missing field `length`"},
        {"password_generate",
         {{"options", "x"}},
         false,
         "invalid args `options` for command `password_generate`: invalid type: string \"x\", expected struct Options"},
        {"delete_server", Json::object(), false,
         "The command failed unexpectedly"},  // not even a std::exception: still one answer
    };
    // The trace shows the command name and the dumped arguments, so a failing case can be
    // identified.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
        auto a = call(c.name, c.args);
        EXPECT_EQ(a.ok, c.ok);
        EXPECT_EQ(a.value, c.answer);
    }
}

TEST_F(DispatcherTest, BytesPayloadAndMissingStateAreRefused) {
    // nullopt arguments stand for a bytes payload, which a command that reads a key refuses.
    auto a = call("get_server", std::nullopt);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value,
              "invalid args `id` for command `get_server`: command get_server expected a value for key id "
              "but the IPC call used a bytes payload");
    a = call("check_setup_needed", Json::object());
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value,
              "state not managed for field `state` on command `check_setup_needed`. You must call "
              "`.manage()` before using this command");
}

TEST_F(DispatcherTest, InlineCommandsAnswerBeforeDispatchReturns) {
    bool answered = false;
    // dispatch reports whether the name is known. For an inline command, the callback has already
    // run by the time it returns.
    EXPECT_TRUE(dispatcher_.dispatch("password_generate", Json{{"options", Json::array({4, false, nullptr})}},
                                     [&](bool, Json) { answered = true; }));
    EXPECT_TRUE(answered);
    EXPECT_FALSE(dispatcher_.dispatch("nope", Json::object(), [](bool, Json) {}));
}

TEST_F(DispatcherTest, TableKeepsTheListOrderAndRefusesStrangers) {
    // names() follows the command table's order, not registration order: password_generate was
    // added third yet comes last.
    auto names = dispatcher_.names();
    std::vector<std::string> expected = {"check_setup_needed", "create_server",       "get_server",
                                         "delete_server",      "ssh_resize_terminal", "password_generate"};
    EXPECT_EQ(names, expected);
    // Adding an unknown name, or a name already added, throws. The final check confirms that the
    // table is left unchanged.
    EXPECT_THROW(dispatcher_.add("not_a_command", CommandMode::Task, nullptr), std::logic_error);
    EXPECT_THROW(dispatcher_.add("get_server", CommandMode::Task, StateAccess::None, nullptr), std::logic_error);
    // A lane holds unordered tasks only: an inline command answers on its caller, an ordered one takes turns.
    EXPECT_THROW(dispatcher_.add("ssh_connect", CommandMode::Inline, StateAccess::None, Lane::Connect, nullptr),
                 std::logic_error);
    // A lane with a CallOrder is refused, because ordered commands take turns and a lane holds
    // unordered tasks only.
    EXPECT_THROW(dispatcher_.add("ssh_send_input", CommandMode::Task, StateAccess::None, Lane::Peer, nullptr,
                                 CallOrder{"sessionId"}),
                 std::logic_error);
    EXPECT_EQ(dispatcher_.names(), expected);
}

TEST(RecordReaderTest, TheDeclaredCountMustBeTheFieldsRead) {
    // A record whose decoder reads `reads` fields after declaring `declared`.
    auto decode = [](const Json& v, std::size_t declared, int reads) {
        // Declares one count, then reads fields a and b as optional ints, so the test can make the
        // two numbers disagree.
        RecordReader r(v, "Probe", declared);
        for (int i = 0; i < reads; ++i) r.optional<int>(i == 0 ? "a" : "b");
    };
    const Json object = {{"a", 1}, {"b", 2}};
    EXPECT_NO_THROW(decode(object, 2, 2));
    EXPECT_NO_THROW(decode(Json::array({1, 2}), 2, 2));
    try {
        // Reading fewer fields than declared throws a logic_error that names both counts.
        decode(object, 2, 1);
        ADD_FAILURE() << "a field left unread passed";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Probe declares 2 fields but reads 1");
    }
    try {
        // Reading past the declared count throws a logic_error saying the record reads more.
        decode(object, 1, 2);
        ADD_FAILURE() << "a field beyond the count passed";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Probe declares 1 fields but reads more");
    }
    // A decoding failure is the answer, not the count.
    EXPECT_THROW(RecordReader(object, "Probe", 2).required<std::string>("a"), DecodeError);
}

TEST(AppErrorTest, FailureTextIsWhatBothTablesAnswer) {
    // failure_text gives an AppError in its display form, another exception by its what() text,
    // and any other thrown value a fixed sentence.
    auto text_of = [](auto thrown) { return failure_text(std::make_exception_ptr(thrown)); };
    EXPECT_EQ(text_of(AppError::auth("Profile is locked")), "Authentication error: Profile is locked");
    EXPECT_EQ(text_of(PlainError("Password is required for FTP connection")),
              "Password is required for FTP connection");
    EXPECT_EQ(text_of(std::runtime_error("boom")), "boom");
    EXPECT_EQ(text_of(7), "The command failed unexpectedly");
}

TEST(AppErrorTest, DisplayAndDebugForms) {
    struct Case {
        AppError error;
        const char* display;
        const char* debug;
    };
    // The display form adds a kind prefix and leaves the message as it is. The debug form names
    // the kind and quotes the message, escaping quotes, backslashes and newlines. The two io
    // variants take an os error code and word it with the system's message for that code.
    const Case cases[] = {
        {AppError::not_found("Server not found: x"), "Not found: Server not found: x",
         "NotFound(\"Server not found: x\")"},
        {AppError::auth("No active profile"), "Authentication error: No active profile",
         "Authentication(\"No active profile\")"},
        {AppError::ftp("boom"), "FTP error: boom", "Ftp(\"boom\")"},
        {AppError::validation("a\"b\\c\n"), "Validation error: a\"b\\c\n", "Validation(\"a\\\"b\\\\c\\n\")"},
        {AppError::not_found(""), "Not found: ", "NotFound(\"\")"},
        {AppError::database_io(13),
         "Database error: error communicating with database: Permission denied (os error 13)",
         "Database(Io(Os { code: 13, kind: PermissionDenied, message: \"Permission denied\" }))"},
        {AppError::io(2), "IO error: No such file or directory (os error 2)",
         "Io(Os { code: 2, kind: NotFound, message: \"No such file or directory\" })"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

}  // namespace
}  // namespace k5
