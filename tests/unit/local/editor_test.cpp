// Finding and starting the desktop editor: real probe processes, real stub editors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "local/editor_detection.hpp"
#include "local/editor_launch.hpp"
#include "local/editor_template.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace k5 {
namespace {

namespace fs = std::filesystem;

// Prepends the shebang to body and sets mode 0755, so the probe and launch code can exec the
// script directly instead of passing it to a shell.
void write_script(const fs::path& p, const std::string& body) {
    test::write_file(p, "#!/bin/sh\n" + body);
    ::chmod(p.c_str(), 0755);
}

// PATH points at an empty folder, so no probe program can be found; "custom" must still be
// reported as present, and the type match is exact and case-sensitive, so "Custom", the empty
// string and unlisted names are all false.
TEST(EditorDetection, CustomIsAlwaysThereAndUnknownTypesNever) {
    test::TempDir empty;
    test::ScopedEnv path("PATH", empty.path().string());  // no probe could start
    EXPECT_TRUE(detect_editor("custom"));
    for (const char* type : {"Custom", "", "emacs", "VSCODE"}) {
        SCOPED_TRACE(type);
        EXPECT_FALSE(detect_editor(type));
    }
}

// One row of the is_installed table: the probe command, the fixture names turned into location
// paths, and the expected answer.
struct ProbeCase {
    const char* name;
    std::vector<std::string> probe;
    std::vector<const char*> locations;  // names inside the fixture: "present", "dangling", "absent"
    bool installed;
};

// The fixture holds a real file "present" and a symlink "dangling" whose target is never created,
// so a location check that follows links sees the link as missing.
TEST(EditorDetection, TheProbeDecidesThenTheFixedLocations) {
    test::TempDir dir;
    test::write_file(dir / "present", "");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    // A probe that exits 0 wins with no locations at all; a probe that exits non-zero or cannot
    // start falls back to the locations in order; a probe killed by a signal, with no location
    // present, gives false.
    const ProbeCase cases[] = {
        {"probe succeeds", {"true"}, {}, true},
        {"probe fails, nothing installed", {"false"}, {"absent", "dangling"}, false},
        {"probe fails, a later location exists", {"false"}, {"absent", "present"}, true},
        {"probe cannot start", {"k5-no-such-probe"}, {"present"}, true},
        {"probe killed by a signal", {"sh", "-c", "kill -9 $$"}, {"absent"}, false},
        {"a link to a missing file is absent", {"false"}, {"dangling"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Locations start empty and are filled from the rows below as absolute paths under dir, so
        // the results do not depend on the working directory.
        EditorProbe how{c.probe, {}};
        for (const char* name : c.locations) how.locations.push_back((dir / name).string());
        EXPECT_EQ(is_installed(how), c.installed);
    }
}

TEST(EditorDetection, EachNamedEditorUsesItsOwnProbe) {
    test::TempDir bin;
    // The stub folder comes first on PATH, but /usr/bin and /bin stay so that sh and which
    // themselves still resolve for the probes.
    test::ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
    write_script(bin / "code", "exit 0\n");
    write_script(bin / "subl", "exit 0\n");
    EXPECT_TRUE(detect_editor("vscode"));   // found by the shell's "command -v"
    EXPECT_TRUE(detect_editor("sublime"));  // found by "which"
    // The absence check runs only when none of these three paths exist, so an atom install on the
    // test machine cannot fail the test.
    if (!fs::exists("/usr/bin/atom") && !fs::exists("/usr/local/bin/atom") && !fs::exists("/snap/bin/atom")) {
        EXPECT_FALSE(detect_editor("atom"));
    }
}

// Waits for a file the stub editor writes once it ran.
std::string wait_for_file(const fs::path& p) {
    // Polls for the ".done" marker up to 500 times at 10 ms, about five seconds, then reads p
    // whether or not the marker appeared; a timeout shows up as a mismatch in the caller's
    // EXPECT_EQ.
    for (int i = 0; i < 500 && !fs::exists(p.string() + ".done"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return test::read_file(p);
}

TEST(EditorLaunch, TheCustomProgramGetsThePathAsOneArgument) {
    test::TempDir dir;
    fs::path editor = dir / "my editor";
    // The stub writes each argument followed by "|" into $K5_ARGS and touches the .done marker
    // only afterwards, so wait_for_file never reads a half-written record.
    write_script(editor, "for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$K5_ARGS\"; touch \"$K5_ARGS.done\"\n");
    test::ScopedEnv args("K5_ARGS", (dir / "args").string());
    // The name holds a single quote, double quotes, a semicolon and a command substitution; the
    // expected "--wait|<path>|" shows it arrives as one unchanged argument after the template's
    // own flag.
    const std::string path = (dir / "S_it's a \"quoted\" name; $(id).txt").string();
    // The editor path is single-quoted in the template because "my editor" contains a space.
    launch_editor("custom", "'" + editor.string() + "' --wait {file}", path);
    EXPECT_EQ(wait_for_file(dir / "args"), "--wait|" + path + "|");
}

TEST(EditorLaunch, AShellScriptTakesAHostileNameAsData) {
    test::TempDir dir;
    // The working directory becomes dir, so any command smuggled through the name would create
    // "pwned" or "pwned.txt" exactly where the checks below look.
    const std::string path = (dir / "S_it's $(touch pwned) `touch pwned`; touch pwned.txt").string();
    test::ScopedEnv out("K5_OUT", (dir / "args").string());
    ::chdir(dir.path().c_str());
    // {file} sits unquoted inside an sh -c script, so the launcher has to hand the path to the
    // shell as data; printf %s then writes it back byte for byte.
    launch_editor("custom", "sh -c 'printf %s {file} > \"$K5_OUT\"; touch \"$K5_OUT.done\"'", path);
    EXPECT_EQ(wait_for_file(dir / "args"), path);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned.txt"));
    ::chdir("/");
}

// Every command form that reaches a shell, with names an attacker would give a remote file: the stub
// editor gets the path whole, or the form is refused; no name ever runs anything.
TEST(EditorLaunch, HostileNamesNeverRunWhateverTheCommandForm) {
    test::TempDir dir;
    const fs::path stub = dir / "stub editor";
    // Records its arguments, one per line with NULs kept apart by printf's %s\0.
    write_script(stub, "printf '%s\\0' \"$@\" > \"$K5_ARGS\"; touch \"$K5_ARGS.done\"\n");
    // Single quotes keep the space in "stub editor" from splitting the command word.
    const std::string quoted_stub = "'" + stub.string() + "'";
    // The forms run the stub directly, through sh -c with {file} bare, in single or double quotes,
    // or as $1, behind env, nice and timeout wrappers, with option clusters such as -lc and -e -c,
    // and inside a pipeline.
    const std::string forms[] = {
        quoted_stub + " {file}",
        "sh -c '\"$K5_STUB\" \"{file}\"'",
        "env sh -c '\"$0\" \"{file}\"' " + quoted_stub,
        "nice -n 1 sh -c -- '\"$K5_STUB\" {file}'",
        "timeout 5 sh -c \"\\\"\\$K5_STUB\\\" '{file}'\"",
        "/usr/bin/env bash --noprofile -lc '\"$K5_STUB\" \"{file}\"'",  // a login shell, its profile skipped
        "env -- nice sh -e -c 'true; \"$K5_STUB\" {file}'",
        "sh -c '\"$K5_STUB\" \"$1\"' k5 {file}",
        "bash -o pipefail -c '\"$K5_STUB\" \"{file}\" | cat'",
    };
    // The names cover command substitution, quote breaking, backticks, embedded newlines, glob and
    // variable characters, a leading dash, and the placeholder itself, which must not be expanded
    // a second time.
    const std::string names[] = {
        "$(touch pwned)",   "'; touch pwned; '", "`touch pwned`", "\"; touch pwned; \"",
        "x\ntouch pwned\n", "a  b\\c $HOME *",   "-rf",           "{file}",
    };
    // The shell forms reach the stub through $K5_STUB, so its path with the space needs no quoting
    // inside the scripts.
    test::ScopedEnv stub_env("K5_STUB", stub.string());
    const fs::path work = dir / "work";
    // The working directory is work, and every launched path also lies under work, so
    // is_empty(work) catches any file that a stray command creates.
    fs::create_directory(work);
    ::chdir(work.c_str());
    int run = 0;
    for (const auto& form : forms) {
        for (const auto& name : names) {
            SCOPED_TRACE(form + " with " + name);
            // Each run gets its own numbered args file, so a late record from one run cannot
            // satisfy the next run's wait.
            const fs::path args = dir / ("args" + std::to_string(++run));
            test::ScopedEnv args_env("K5_ARGS", args.string());
            const std::string path = (work / ("S_" + name)).string();
            // The stub ends every argument with a NUL, so a split path or an extra argument would
            // add further NUL-ended pieces and fail the equality below.
            launch_editor("custom", form, path);
            // The stub ran with the path as its last and only argument.
            EXPECT_EQ(wait_for_file(args), path + '\0');
            EXPECT_TRUE(fs::is_empty(work)) << "a name ran a command";
        }
    }
    ::chdir("/");
}

// These forms join {file} to other text such as ".bak", pass the script extra positional
// arguments, or nest it in a second quoted command for another program; each must throw
// kUnsafeCustomCommand instead of starting anything.
TEST(EditorLaunch, TemplatesThatWouldSpliceThePathAreRefused) {
    for (const char* form : {"sh -c 'cat \"{file}.bak\"'", "env bash -c 'vi {file}' x y", "xterm -e 'vim {file}'",
                             "sh -c -- 'xterm -e \"vim {file}\"'"}) {
        SCOPED_TRACE(form);
        try {
            launch_editor("custom", std::string(form), "/tmp/x");
            // Reached only if launch_editor returned normally, meaning the form was accepted.
            ADD_FAILURE() << "started";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), kUnsafeCustomCommand);
        }
    }
}

// PATH is an empty folder, so every program name fails to start; missing is the OS error text that
// the launcher embeds in its message.
TEST(EditorLaunch, AnEditorThatCannotStartIsNamed) {
    test::TempDir empty;
    test::ScopedEnv path("PATH", empty.path().string());
    const std::string missing = "No such file or directory (os error 2)";
    // A named editor's message ends with a hint naming its program, while a custom command gets
    // only the OS error.
    struct Case {
        const char* type;
        std::optional<std::string> custom;
        std::string error;
    } cases[] = {
        {"sublime", std::nullopt, "Failed to open editor: " + missing + ". Make sure subl is installed."},
        // "code" and then its flatpak build: the second failure is the one shown.
        {"vscode", std::nullopt, "Failed to open editor: " + missing + ". Make sure code is installed."},
        {"custom", "k5-no-such-editor {file}", "Failed to open editor: " + missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        try {
            launch_editor(c.type, c.custom, "/tmp/x");
            ADD_FAILURE() << "started";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// This process's children that have ended but were never waited for.
int zombie_children() {
    int zombies = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        // Only entries whose names are all digits are process folders.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Other processes come and go while this looks: one that is gone has no stat to read.
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        // The command name in stat is in parentheses and may itself hold spaces or ')', so parsing
        // starts after the last ')', where the state and then the parent pid follow.
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() &&
            state == 'Z')
            ++zombies;
    }
    return zombies;
}

TEST(EditorLaunch, EditorsThatEndAreReaped) {
    // Each "true" exits at once and stays a zombie until its parent waits for it, so the loop
    // below gives the launcher about five seconds to reap all three.
    for (int i = 0; i < 3; ++i) launch_editor("custom", "true {file}", "/tmp/x");
    bool reaped = false;
    for (int i = 0; i < 500 && !reaped; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        reaped = zombie_children() == 0;
    }
    EXPECT_TRUE(reaped);
}

}  // namespace
}  // namespace k5
