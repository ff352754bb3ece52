// quenwick-cli run as a user's shell or script runs it: its output streams, exit statuses and
// JSON, on a folder of archives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "platform/utf8_path.hpp"
#include "run/run_fixtures.hpp"
#include "support/run_program.hpp"
#include "support/test_support.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// exit_code stays -1 until a run fills it in.
struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

using Arguments = std::vector<std::string>;

// The left list is taken by value, so it can be appended to in place and returned; this is how
// --help or --dry-run is added to a base command.
Arguments operator+(Arguments arguments, const Arguments& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The arguments as a trace shows them.
std::string joined(const Arguments& arguments) {
    std::string text;
    // Arguments are joined by single spaces with no quoting, which is enough for a trace message.
    for (const std::string& argument : arguments) text += (text.empty() ? "" : " ") + argument;
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The text is split on '\n' only. A final newline yields no empty last line, so "a\nb\n" gives
    // {"a", "b"}, while "a\n\nb" keeps its empty middle line and empty text gives no lines.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

class CommandLine : public ::testing::Test {
protected:
    // Each TempDir gives the test its own folder, so runs cannot see each other's files.
    TempDir missions;  // the folder the user works on
    TempDir scratch;   // the captured output streams

    // Runs quenwick-cli with the arguments, each stream kept apart.
    Outcome run(const Arguments& arguments) {
        // make_preferred turns the path's separators into the platform's own before it goes to
        // run_program as UTF-8.
        fs::path program(QUENWICK_CLI_EXE);
        program.make_preferred();
        ProgramResult result = run_program(path_to_utf8(program), arguments);
#ifdef _WIN32
        // The console's text mode writes CR LF.
        std::erase(result.out, '\r');
        std::erase(result.err, '\r');
#endif
        return {result.exit_code, std::move(result.out), std::move(result.err)};
    }

    // The folder as a UTF-8 argument, as the program receives it on its command line.
    std::string folder() const { return path_to_utf8(missions.path()); }

    // a.miz requires VPC_Objects, b.miz nothing, broken.miz is no archive at all.
    void three_archives() {
        write_miz(missions / "a.miz", mission_with_vpc);
        write_miz(missions / "b.miz", mission_without_mods);
        write_file(missions / "broken.miz", "not a zip archive");
    }
};

// The lines a run logs for its archives in the listing's order, each as the window shows it.
std::vector<std::string> run_lines(const std::string& first_line, const std::string& verb,
                                   const std::vector<std::pair<std::string, std::string>>& results,
                                   const std::string& last_line) {
    // The expected standard output: the first line and a blank one, then for each archive its verb
    // line, its "-> " status and a blank, then the last line. One archive gives six lines.
    std::vector<std::string> lines = {first_line, ""};
    for (const auto& [name, status] : results) {
        lines.push_back(verb + name);
        lines.push_back("-> " + status);
        lines.push_back("");
    }
    lines.push_back(last_line);
    return lines;
}

TEST_F(CommandLine, CleanLogsEachArchiveOnStdoutAndFailsWhenOneFails) {
    three_archives();
    const std::string a_before = read_file(missions / "a.miz");

    // --mods takes one argument holding a comma-separated list. No archive requires Civil_Objects,
    // which produces the note expected on err.
    const Outcome outcome = run({"clean", folder(), "--mods", "VPC_Objects, Civil_Objects"});

    std::vector<std::pair<std::string, std::string>> results;
    // The expected lines follow in_listing_order, so the test holds whatever order the file system
    // lists the folder in.
    for (const std::string& name :
         in_listing_order(missions.path(), {"a.miz", "b.miz", "broken.miz"})) {
        if (name == "a.miz") results.emplace_back(name, std::string(vpc_status));
        if (name == "b.miz") results.emplace_back(name, std::string(none_found_status));
        if (name == "broken.miz") {
            results.emplace_back(name, "Error: 'broken.miz' is not a ZIP archive");
        }
    }
    EXPECT_THAT(lines_of(outcome.out),
                ElementsAreArray(run_lines("Starting processing of 3 file(s)...",
                                           "Processing: ", results, "--- Process completed ---")));
    // One failed archive out of three is enough for exit status 1.
    EXPECT_EQ(outcome.exit_code, 1);
    // The failure named by its path, the notice, the note from what the cleanings read and the
    // summary; no progress line.
    EXPECT_THAT(lines_of(outcome.err),
                ElementsAreArray(std::vector<std::string>{
                    "quenwick-cli: error: " + path_to_utf8(missions / "broken.miz") +
                        ": 'broken.miz' is not a ZIP archive",
                    "Processing finished with errors: 1 of 3 file(s) could not be cleaned.",
                    "quenwick-cli: note: no archive requires 'Civil_Objects'",
                    "3 archive(s): 1 cleaned, 1 unchanged, 1 failed"}));
    // a.miz was rewritten, and its .backup holds the bytes it had before the run.
    EXPECT_NE(read_file(missions / "a.miz"), a_before);
    EXPECT_EQ(read_file(missions / "a.miz.backup"), a_before);

    // Without the broken one, every archive is handled: success.
    fs::remove(missions / "broken.miz");
    fs::remove(missions / "broken.miz.backup");
    // A single archive path instead of a folder: the one archive is cleaned, so the run ends with
    // exit status 0 and err holds only the success notice and the summary.
    const Outcome radical = run({"clean", path_to_utf8(missions / "a.miz"), "--radical"});
    EXPECT_EQ(radical.exit_code, 0);
    EXPECT_EQ(
        radical.err,
        "Processing finished successfully.\n1 archive(s): 1 cleaned, 0 unchanged, 0 failed\n");
    EXPECT_THAT(lines_of(radical.out),
                ElementsAreArray(run_lines("Starting processing of 1 file(s)...",
                                           "Processing: ", {{"a.miz", "All mods removed."}},
                                           "--- Process completed ---")));
}

TEST_F(CommandLine, RestorePutsTheOriginalsBack) {
    write_miz(missions / "a.miz", mission_with_vpc);
    write_miz(missions / "b.miz", mission_without_mods);
    const std::string a_before = read_file(missions / "a.miz");
    // ASSERT stops the test if the clean fails, because the restore checks that follow would then
    // prove nothing.
    ASSERT_EQ(run({"clean", folder(), "--radical"}).exit_code, 0);
    ASSERT_NE(read_file(missions / "a.miz"), a_before);

    const Outcome outcome = run({"restore", folder()});

    std::vector<std::pair<std::string, std::string>> results;
    for (const std::string& backup :
         in_listing_order(missions.path(), {"a.miz.backup", "b.miz.backup"})) {
        // substr(0, 5) cuts "a.miz.backup" to "a.miz"; this works because both archive names have
        // five characters.
        results.emplace_back(backup.substr(0, 5), "Restored from " + backup);
    }
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_THAT(lines_of(outcome.out),
                ElementsAreArray(run_lines("Starting restore of 2 archive(s)...",
                                           "Restoring: ", results, "--- Restore completed ---")));
    EXPECT_EQ(outcome.err, "Restore finished successfully.\n2 archive(s): 2 restored, 0 failed\n");
    EXPECT_EQ(read_file(missions / "a.miz"), a_before);

    // An archive without a backup, named on its own, is a failure that says so.
    write_miz(missions / "c.miz", mission_with_vpc);
    // c.miz has no backup, so the restore fails with exit status 1 and the archive's status line
    // names the missing backup.
    const Outcome lonely = run({"restore", path_to_utf8(missions / "c.miz")});
    EXPECT_EQ(lonely.exit_code, 1);
    EXPECT_THAT(lonely.out, HasSubstr("-> Error: the backup '"));
}

// Three runs, the second a typo that changes nothing: the first original survives them, and
// --original puts it back.
TEST_F(CommandLine, RestoreOriginalPutsBackTheArchiveAsItFirstWas) {
    write_miz(missions / "a.miz", mission_with_vpc);
    const std::string original = read_file(missions / "a.miz");
    const std::string a = path_to_utf8(missions / "a.miz");
    // The three runs each leave a new .backup of their own input. Only a.miz.original is expected
    // to keep the bytes from before the first run, which --original then restores.
    ASSERT_EQ(run({"clean", a, "--mods", "VPC_Objects"}).exit_code, 0);
    ASSERT_EQ(run({"clean", a, "--mods", "vpc_objects"}).exit_code, 0);
    ASSERT_EQ(run({"clean", a, "--radical"}).exit_code, 0);
    ASSERT_NE(read_file(missions / "a.miz"), original);

    const Outcome outcome = run({"restore", "--original", folder()});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_THAT(lines_of(outcome.out),
                ElementsAreArray(run_lines("Starting restore of 1 archive(s)...", "Restoring: ",
                                           {{"a.miz", "Restored from a.miz.original"}},
                                           "--- Restore completed ---")));
    EXPECT_EQ(read_file(missions / "a.miz"), original);
    // The copies are passed over by a listing, as backups are.
    EXPECT_EQ(run({"list", folder()}).out.find(".original"), std::string::npos);
}

// An archive named twice in one command, as itself or through its folder, is cleaned once and
// counted once: its backup keeps the original, which a restore then gives back, once too.
TEST_F(CommandLine, AnArchiveNamedTwiceIsHandledOnce) {
    write_miz(missions / "a.miz", mission_with_vpc);
    const std::string original = read_file(missions / "a.miz");
    const std::string a = path_to_utf8(missions / "a.miz");
    // Both stand in one folder, and are named by their file names.
    const std::string passed_over =
        "Passed over: 'a.miz' is the same file as 'a.miz', earlier in this run.";

    const Outcome twice = run({"clean", a, a, "--radical"});
    EXPECT_EQ(twice.exit_code, 0);
    // The duplicate is reported on the first line of out, ahead of the starting line.
    EXPECT_EQ(lines_of(twice.out).at(0), passed_over);
    EXPECT_THAT(twice.err, HasSubstr("1 archive(s): 1 cleaned, 0 unchanged, 0 failed"));
    // The archive was cleaned only once, so its backup still holds the untouched original.
    EXPECT_EQ(read_file(missions / "a.miz.backup"), original);

    // a.miz is now already cleaned. Naming the folder and then the file reaches it twice, and it
    // is still counted once.
    const Outcome folder_and_file = run({"clean", folder(), a, "--radical"});
    EXPECT_EQ(folder_and_file.exit_code, 0);
    EXPECT_EQ(lines_of(folder_and_file.out).at(0), passed_over);
    EXPECT_THAT(folder_and_file.err, HasSubstr("1 archive(s): 1 cleaned"));
    // The second run backed up its own input, and kept the first original beside it.
    EXPECT_EQ(read_file(missions / "a.miz.original"), original);

    // a.miz, its folder and a.miz.original all lead to the same archive, so the run performs
    // exactly one restore.
    const Outcome restored = run({"restore", "--original", a, folder(), a + ".original"});
    EXPECT_EQ(restored.exit_code, 0);
    EXPECT_THAT(restored.err, HasSubstr("1 archive(s): 1 restored, 0 failed"));
    EXPECT_EQ(read_file(missions / "a.miz"), original);
}

TEST_F(CommandLine, ListShowsEachArchivesModsThenTheTotals) {
    three_archives();
    write_miz(missions / "c.miz", mission_with_vpc);
    // The failed archive's line shows its error text in place of a mod list.
    const std::string broken_line = "broken.miz: Error: 'broken.miz' is not a ZIP archive";

    const Outcome outcome = run({"list", folder()});

    std::vector<std::string> expected;
    for (const std::string& name :
         in_listing_order(missions.path(), {"a.miz", "b.miz", "broken.miz", "c.miz"})) {
        if (name == "b.miz") {
            expected.push_back("b.miz: (none)");
        } else if (name == "broken.miz") {
            expected.push_back(broken_line);
        } else {
            expected.push_back(name + ": VPC_Objects");
        }
    }
    // Only the three archives that were read count, and VPC_Objects is required by a.miz and
    // c.miz: 2 of 3.
    expected.insert(expected.end(),
                    {"", "Mods required (3 of 4 archives read; 1 could not be read):",
                     "  VPC_Objects: 2 of 3 archives"});
    EXPECT_THAT(lines_of(outcome.out), ElementsAreArray(expected));
    // err holds a single count line for what could not be read, and no error line for each path as
    // clean gives.
    EXPECT_EQ(outcome.err, "quenwick-cli: error: 1 of 4 archive(s) could not be read\n");
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_FALSE(fs::exists(missions / "a.miz.backup"));  // listing writes nothing
}

TEST_F(CommandLine, ListJsonIsOneDocumentThatPythonReadsBack) {
    three_archives();
    // A name with quotes and a backslash, and one beyond ASCII: the JSON must escape the first
    // and carry the second as it is.
    write_miz(missions / "d.miz",
              "mission = \n{\n    [\"requiredModules\"] = \n    {\n"
              "        [\"Mod \\\"Q\\\" \\\\ x\"] = \"Mod \\\"Q\\\" \\\\ x\",\n"
              "        [\"Mod_é\"] = \"Mod_é\",\n"
              "    }, -- end of [\"requiredModules\"]\n} -- end of mission\n");

    const Outcome outcome = run({"list", folder(), "--json"});
    // broken.miz fails, so the exit status is 1, but err stays empty: with --json the failure is
    // carried in the document itself.
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.err, "");
    ASSERT_THAT(outcome.out, StartsWith("{"));
    EXPECT_THAT(outcome.out, HasSubstr(R"("Mod \\\"Q\\\" \\\\ x")"));
    // The C++ checks above have already run when this skip happens.
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";

    write_file(scratch / "list.json", outcome.out);
    // The script prints the archive and failure counts and whether the top-level path equals the
    // folder. Then, for each archive sorted by name, it prints the name, whether the path is the
    // folder plus the name, the first seven characters of the status, and the mods joined by |.
    // Last come the totals.
    const std::string script =
        "import json, sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "print(d['archive_count'], d['failed_count'], d['path'] == sys.argv[2])\n"
        "for a in sorted(d['archives'], key=lambda a: a['name']):\n"
        "    print(a['name'], a['path'] == sys.argv[2] + '/' + a['name'], a['status'][:7],\n"
        "          '|'.join(a['mods']))\n"
        "for t in d['totals']:\n"
        "    print(t['name'], t['archives'])\n";
    write_file(scratch / "check.py", script);
    const ProgramResult parsed = run_program(
        "python3",
        {path_to_utf8(scratch / "check.py"), path_to_utf8(scratch / "list.json"), folder()});
    ASSERT_EQ(parsed.exit_code, 0) << parsed.err;
    // The status "Error: " is seven characters, so broken.miz's line ends in two spaces before its
    // empty mod list. VPC_Objects totals 1 here because c.miz is not written in this test.
    EXPECT_THAT(
        lines_of(parsed.out),
        ElementsAreArray({"4 1 True", "a.miz True ok VPC_Objects", "b.miz True ok ",
                          "broken.miz True Error:  ", "d.miz True ok Mod \\\"Q\\\" \\\\ x|Mod_é",
                          "Mod \\\"Q\\\" \\\\ x 1", "Mod_é 1", "VPC_Objects 1"}));
}

#ifndef _WIN32
// A name that is no text, as a Linux file name may be, comes back from the JSON as the very
// name: Python's os.fsencode gives its bytes, and the string opens the file as it is. (A Windows
// name's lone surrogate is written as itself: cli_parts_test.)
TEST_F(CommandLine, ListJsonGivesEveryFileNameBackWhateverItHolds) {
    const fs::path odd = missions / "caf\xe9\xff.miz";
    const char* expected = "caf\\udce9\\udcff.miz";
    write_miz(odd, mission_with_vpc);
    // Some file systems refuse names that are not UTF-8; the test then has nothing to check.
    if (!fs::exists(odd)) GTEST_SKIP() << "the file system takes no such name";
    write_miz(missions / "plain.miz", mission_with_vpc);

    const Outcome outcome = run({"list", folder(), "--json"});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr(std::string("\"name\": \"") + expected + "\""));
    EXPECT_THAT(outcome.out, Not(HasSubstr("\xef\xbf\xbd")));  // U+FFFD
    if (!have_tool("python3")) GTEST_SKIP() << "python3 is not installed";

    write_file(scratch / "list.json", outcome.out);
    // For each archive, the script prints its name with non-ASCII characters as escapes, whether
    // the path string opens as a file, whether its os.fsencode bytes do, and whether the path
    // equals the folder's path joined with the name.
    write_file(scratch / "check.py",
               "import json, os, sys\n"
               "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
               "for a in sorted(d['archives'], key=lambda a: a['name']):\n"
               "    print(a['name'].encode('unicode_escape').decode(), os.path.isfile(a['path']),\n"
               "          os.path.isfile(os.fsencode(a['path'])),\n"
               "          a['path'] == os.path.join(d['path'], a['name']))\n");
    const ProgramResult parsed = run_program(
        "python3", {path_to_utf8(scratch / "check.py"), path_to_utf8(scratch / "list.json")});
    ASSERT_EQ(parsed.exit_code, 0) << parsed.err;
    std::string odd_line = std::string(expected) + " True True True";
    EXPECT_THAT(lines_of(parsed.out),
                ElementsAreArray(std::vector<std::string>{odd_line, "plain.miz True True True"}));
}
#endif

// Every case must exit with status 2 and write nothing to out. The folder must still be empty
// afterwards, so no case created anything even where the folder itself was valid.
TEST_F(CommandLine, UsageErrorsAndMissingPathsExitWithTwoAndSayWhat) {
    const std::string nowhere = path_to_utf8(missions / "nowhere");
    struct Case {
        Arguments arguments;
        std::string error_start;
    };
    const std::string error = "quenwick-cli: error: ";
    // error_start is matched as a prefix, so a case can stop before text that runs on, such as the
    // list of commands.
    const std::vector<Case> cases = {
        {{"clean", nowhere, "--radical"}, error + "the path '" + nowhere + "' does not exist\n"},
        {{"list", nowhere}, error + "the path '" + nowhere + "' does not exist\n"},
        {{"restore", nowhere, folder()}, error + "the path '" + nowhere + "' does not exist\n"},
        {{"clean", folder()}, error + "choose --radical or --mods"},
        {{"clean", folder(), "--radical", "--mods", "A"}, error + "--radical and --mods cannot"},
        {{"clean", folder(), "--mods", " , "}, error + "--mods needs at least one mod name"},
        {{"list"}, error + "PATH is required\nRun 'quenwick-cli help list' for more"},
        {{"list", folder(), "--frob"}, error + "unknown option '--frob'\n"},
        {{"list", folder(), "--jsn"}, error + "unknown option '--jsn'; did you mean '--json'?"},
        {{"clean", folder(), "--radicle"}, error + "unknown option '--radicle'; did you mean"},
        {{"frob"}, error + "unknown command 'frob'; the commands are"},
        {{"lst", folder()}, error + "unknown command 'lst'; did you mean 'list'?"},
        {{"--frob"}, error + "unknown option '--frob'"},
        {{"help", "frob"}, error + "unknown command 'frob'"},
        {{}, error + "a command is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exit_code, 2);
        EXPECT_THAT(outcome.err, StartsWith(c.error_start));
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_TRUE(fs::is_empty(missions.path()));
}

TEST_F(CommandLine, EachCommandHasHelp) {
    // The empty command stands for the program's own help. "X --help" and "help X" must print the
    // same text.
    for (const std::string command : {"", "clean", "list", "restore"}) {
        SCOPED_TRACE(command);
        const Arguments named = command.empty() ? Arguments{} : Arguments{command};
        const Outcome outcome = run(named + Arguments{"--help"});
        EXPECT_EQ(outcome.exit_code, 0);
        EXPECT_THAT(outcome.out,
                    HasSubstr("Usage: quenwick-cli " + (command.empty() ? "" : command + " ")));
        EXPECT_THAT(outcome.out, HasSubstr("Exit status: 0 when"));
        // The help command says the same.
        const Outcome help = run(Arguments{"help"} + named);
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_EQ(help.out, outcome.out);
    }
    EXPECT_THAT(run({"clean", "--help"}).out, HasSubstr("--mods \"A, B\""));
    // The examples' paths are written as the platform writes them.
    const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
    // The help's example path is built with the platform's preferred separator, so the expectation
    // holds on Windows and elsewhere.
    EXPECT_THAT(run({"--help"}).out,
                HasSubstr("quenwick-cli clean Missions" + separator + "Op_Ironhand.miz"));
    for (const std::string flag : {"--version", "-V"}) {
        const Outcome version = run({flag});
        EXPECT_EQ(version.exit_code, 0);
        // QUENWICK_VERSION is a string literal macro, joined at compile time with the literals
        // around it.
        EXPECT_EQ(version.out, "quenwick-cli " QUENWICK_VERSION "\n");
    }
}

// The options each command's help names ("  -n,--dry-run  ..."), the program's own first.
std::map<std::string, std::vector<std::string>> options_in_help(
    const std::function<Outcome(const Arguments&)>& run) {
    // A std::function parameter lets this free function use the fixture's run member through a
    // lambda. The empty command asks for the program's own help.
    std::map<std::string, std::vector<std::string>> options;
    for (const std::string command : {"", "clean", "list", "restore"}) {
        const Outcome help =
            run(command.empty() ? Arguments{"--help"} : Arguments{"help", command});
        for (const std::string& line : lines_of(help.out)) {
            if (!line.starts_with("  -")) continue;
            // The names run from the two-space indent to the next space: "  -n,--dry-run  ..."
            // gives "-n,--dry-run", which the loop splits at commas into "-n" and "--dry-run". If
            // a line has no later space, npos - 2 as a count still takes the rest of the line.
            std::string names = line.substr(2, line.find(' ', 2) - 2);
            for (std::size_t comma; (comma = names.find(',')) != std::string::npos;) {
                options[command].push_back(names.substr(0, comma));
                names.erase(0, comma + 1);
            }
            options[command].push_back(names);
        }
    }
    return options;
}

// The manual page and each shell's completion know every command and option of the help.
TEST_F(CommandLine, TheManualAndTheCompletionsNameWhatTheHelpNames) {
    const auto options = options_in_help([&](const Arguments& a) { return run(a); });
    // This guards against a help layout that the parser no longer recognises, which would leave
    // the checks below with nothing to check.
    ASSERT_THAT(options.at("clean"), ::testing::Contains("--dry-run"));
    const fs::path share = QUENWICK_CLI_SHARE;
    std::string manual = read_file(share / "quenwick-cli.1.in");
    // The manual writes each hyphen as \-. Removing those backslashes lets an option such as
    // --dry-run be found as it is typed.
    for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;) manual.erase(at, 1);
    const std::string fish = read_file(share / "quenwick-cli.fish");
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"manual", manual},
        {"bash", read_file(share / "quenwick-cli.bash")},
        {"zsh", read_file(share / "_quenwick-cli")},
        {"PowerShell", read_file(share / "quenwick-cli.ps1")}};
    for (const auto& [command, names] : options) {
        for (const std::string& name : names) {
            SCOPED_TRACE(command + " " + name);
            for (const auto& [which, text] : texts) {
                // Each help option, and the command it belongs to, must appear in the manual and
                // in the bash, zsh and PowerShell completions.
                EXPECT_THAT(text, HasSubstr(name)) << which;
                if (!command.empty()) {
                    EXPECT_THAT(text, HasSubstr(command)) << which;
                }
            }
            // fish names a long option as "-l" plus the name without its dashes, and a short one
            // as "-s" plus its letter.
            EXPECT_THAT(fish, HasSubstr(name.starts_with("--") ? "-l " + name.substr(2)
                                                               : "-s " + name.substr(1)));
        }
    }
#ifndef _WIN32
    // -ww enables warnings and -z discards the formatted output, so the page must parse with exit
    // status 0 and nothing on err.
    if (have_tool("groff")) {
        const ProgramResult lint =
            run_program("groff", {"-man", "-ww", "-z", path_to_utf8(share / "quenwick-cli.1.in")});
        EXPECT_EQ(lint.exit_code, 0);
        EXPECT_EQ(lint.err, "");
    }
    // Where bash-completion is installed, what bash offers after a command and a folder.
    const fs::path bash_completion = "/usr/share/bash-completion/bash_completion";
    if (!fs::exists(bash_completion)) GTEST_SKIP() << "bash-completion is not installed";
    write_miz(missions / "a.miz", mission_with_vpc);
    write_file(missions / "a.miz.backup", "");
    write_file(missions / "notes.txt", "");
    // For each partial line, the script sets COMP_LINE, COMP_POINT, COMP_WORDS and COMP_CWORD as
    // bash does before calling a completion function. It adds an empty word when the line ends in
    // a space, calls _quenwick_cli, and prints the sorted replies on one line. LC_ALL=C fixes the
    // sort order.
    write_file(scratch / "complete.sh",
               "export LC_ALL=C\nsource " + path_to_utf8(bash_completion) + "\n" +  //
                   "source '" + path_to_utf8(share / "quenwick-cli.bash") + "'\n" + "cd '" +
                   folder() +
                   "'\n"
                   "for line in 'quenwick-cli ' 'quenwick-cli restore -' 'quenwick-cli list ' "
                   "'quenwick-cli restore '; do\n"
                   "  COMP_LINE=$line; COMP_POINT=${#line}; read -ra COMP_WORDS <<< \"$line\"\n"
                   "  [[ $line == *' ' ]] && COMP_WORDS+=('')\n  COMP_CWORD=$((${#COMP_WORDS[@]} - "
                   "1)); COMPREPLY=()\n"
                   "  _quenwick_cli; printf '%s\\n' \"$(printf '%s\\n' \"${COMPREPLY[@]}\" | "
                   "sort | tr '\\n' ' ')\"\n"
                   "done\n");
    const ProgramResult offered = run_program("bash", {path_to_utf8(scratch / "complete.sh")});
    // After "list " only a.miz is offered; after "restore " the .backup file is offered as well;
    // notes.txt is offered on neither.
    EXPECT_THAT(lines_of(offered.out),
                ElementsAreArray({"clean help list restore ",
                                  "--help --original --quiet --recursive -h -q -r ", "a.miz ",
                                  "a.miz a.miz.backup "}));
#endif
}

// Every file under a folder with its bytes: what a run that writes nothing leaves as it was.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Each key is a path relative to the folder in UTF-8. Its value is the file's bytes, or
    // "(folder)" for a subfolder, so two snapshots compare both content and layout.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = path_to_utf8(fs::relative(entry.path(), folder));
        files[name] = entry.is_regular_file() ? read_file(entry.path()) : "(folder)";
    }
    return files;
}

TEST_F(CommandLine, ADryRunSaysWhatARunWouldAndWritesNothing) {
    three_archives();
    const auto before = snapshot(missions.path());
    const Arguments arguments = {"clean", folder(), "--mods", "VPC_Objects, Civil_Objects"};

    // The dry run must leave every file as it was, while its summary says what a real run would
    // do.
    const Outcome dry = run(arguments + Arguments{"--dry-run"});
    EXPECT_EQ(snapshot(missions.path()), before);
    EXPECT_THAT(dry.err, HasSubstr("3 archive(s): 1 would be cleaned, 1 unchanged, 1 failed (dry "
                                   "run: nothing was written)\n"));
    // -n is the short form of --dry-run and must give the same output.
    EXPECT_EQ(run(arguments + Arguments{"-n"}).out, dry.out);

    const Outcome real = run(arguments);
    // The real run must log the same lines and give the same exit status as the dry run, and it
    // does change the folder.
    EXPECT_EQ(real.out, dry.out);
    EXPECT_EQ(real.exit_code, dry.exit_code);
    EXPECT_NE(snapshot(missions.path()), before);
}

TEST_F(CommandLine, SeveralPathsInTheirOrderAndSubfoldersWhenAsked) {
    write_miz(missions / "a.miz", mission_with_vpc);
    write_miz(missions / "b.miz", mission_with_vpc);
    fs::create_directory(missions / "sub");
    write_miz(missions / "sub" / "inner.miz", mission_with_vpc);
    const std::string a = path_to_utf8(missions / "a.miz");
    const std::string b = path_to_utf8(missions / "b.miz");

    // The paths are handled in the order given, b before a, not in sorted order.
    const Outcome two = run({"clean", b, a, "--radical"});
    EXPECT_EQ(two.exit_code, 0);
    EXPECT_THAT(
        lines_of(two.out),
        ElementsAreArray(run_lines("Starting processing of 2 file(s)...", "Processing: ",
                                   {{"b.miz", "All mods removed."}, {"a.miz", "All mods removed."}},
                                   "--- Process completed ---")));

    // Directly inside only, as the window takes a folder, unless asked for subfolders.
    EXPECT_THAT(run({"list", folder()}).out, Not(HasSubstr("inner.miz")));
    // -r takes subfolders as well, so inner.miz is found.
    const Outcome deep = run({"list", "-r", folder()});
    EXPECT_THAT(deep.out, HasSubstr("inner.miz: VPC_Objects\n"));
    // a.miz now requires nothing because the clean above removed all its mods.
    EXPECT_THAT(deep.out, HasSubstr("a.miz: (none)\n"));
    // Radical rebuilds every archive, those cleaned before too.
    EXPECT_EQ(run({"clean", "--recursive", "--radical", "-q", folder()}).err,
              "3 archive(s): 3 cleaned, 0 unchanged, 0 failed\n");
    // The backup is written beside the archive in its subfolder.
    EXPECT_TRUE(fs::exists(missions / "sub" / "inner.miz.backup"));
}

TEST_F(CommandLine, QuietLeavesTheFailuresAndTheSummary) {
    three_archives();
    // With -q both out and the "Processing finished with errors" notice are dropped; the failure
    // line and the summary remain.
    const Outcome outcome = run({"clean", "-q", "--radical", folder()});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "quenwick-cli: error: " + path_to_utf8(missions / "broken.miz") +
                               ": 'broken.miz' is not a ZIP archive\n"
                               "3 archive(s): 2 cleaned, 0 unchanged, 1 failed\n");
}

TEST_F(CommandLine, NothingToHandleIsAFailureSaidOnce) {
    // The folder holds a backup and a text file but no .miz archive.
    write_file(missions / "a.miz.backup", "old bytes");
    write_file(missions / "notes.txt", "");
    struct Case {
        Arguments arguments;
        std::string err;
    };
    const std::string error = "quenwick-cli: error: ";
    const std::string backup = path_to_utf8(missions / "a.miz.backup");
    // These are failures, not usage errors, so the exit status is 1, not 2. A .backup named
    // directly is no archive to clean, and restore rejects a file that is neither kind.
    const std::vector<Case> cases = {
        {{"clean", "--radical", folder()},
         error + "no .miz archives in '" + path_to_utf8(missions.path()) + "'\n"},
        {{"clean", "--radical", backup}, error + "'" + backup + "' is not a .miz archive\n"},
        {{"list", folder()},
         error + "no .miz archives in '" + path_to_utf8(missions.path()) + "'\n"},
        {{"restore", path_to_utf8(missions / "notes.txt")},
         error + "'" + path_to_utf8(missions / "notes.txt") +
             "' is neither a .miz archive nor a .miz.backup file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, "");
    }
    // No case touched the existing backup.
    EXPECT_EQ(read_file(missions / "a.miz.backup"), "old bytes");
}

TEST_F(CommandLine, AModNoArchiveRequiresGetsANoteWithTheNameInItsOwnCase) {
    write_miz(missions / "a.miz", mission_with_vpc);
    // vpc_objects differs from VPC_Objects only in case, and names that differ in case are
    // different mods, so nothing is removed and the note suggests the required spelling. Notes are
    // not failures, so the exit status stays 0.
    const Outcome outcome = run({"clean", folder(), "--mods", "vpc_objects, Nowhere", "-q"});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.err,
              "quenwick-cli: note: no archive requires 'vpc_objects'; did you mean "
              "'VPC_Objects'?\n"
              "quenwick-cli: note: no archive requires 'Nowhere'\n"
              "1 archive(s): 0 cleaned, 1 unchanged, 0 failed\n");
    EXPECT_EQ(run({"clean", folder(), "--mods", "VPC_Objects", "-q"}).err,
              "1 archive(s): 1 cleaned, 0 unchanged, 0 failed\n");
}

// `clean "C:\Missions\Red Flag\" "C:\Missions\Red Flag 2"`: on Windows the backslash keeps the
// quote, and one argument holds both paths. Nothing is guessed: a usage error that shows how to
// write the path, and nothing done, although folders named after each word exist. A mod name
// keeps its quotes, as typed; a file name elsewhere may hold one.
TEST_F(CommandLine, APathThatHoldsADoubleQuoteIsTheQuotingTrapOnWindowsOnly) {
    // Each folder holds an archive, so a run that guessed a split of the trapped argument would
    // find something to change.
    for (const char* name : {"Red Flag", "Red Flag 2", "Red", "Flag", "2"}) {
        fs::create_directory(missions / name);
        write_miz(missions / name / "a.miz", mission_with_vpc);
    }
    const std::string red_flag = path_to_utf8(missions / "Red Flag");
    // This is the one argument a Windows program receives for the quoted pair: the first path, a
    // double quote, a space and the second path.
    const std::string trapped = red_flag + "\" " + path_to_utf8(missions / "Red Flag 2");
    const auto before = snapshot(missions.path());
#ifdef _WIN32
    for (const Arguments& arguments : {Arguments{"clean", trapped, "--radical"},
                                       Arguments{"list", trapped}, Arguments{"restore", trapped}}) {
        SCOPED_TRACE(joined(arguments));
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exit_code, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_THAT(outcome.err, StartsWith("quenwick-cli: error: the path '" + trapped +
                                            "' holds a double quote"));
        // The advice shows the path without its trailing backslash, or with the backslash doubled
        // before the closing quote.
        EXPECT_THAT(outcome.err,
                    HasSubstr("Write \"" + red_flag + "\" or \"" + red_flag + "\\\\\"\n"));
    }
    EXPECT_EQ(snapshot(missions.path()), before);
#else
    // Outside Windows a double quote is an ordinary character of a file name.
    write_miz(missions / "Red \"Flag\".miz", mission_with_vpc);
    EXPECT_THAT(run({"list", path_to_utf8(missions / "Red \"Flag\".miz")}).out,
                StartsWith("Red \"Flag\".miz: VPC_Objects\n"));
#endif
    // The mod name keeps its quotes as typed; no archive requires it, which gives a note and exit
    // status 0.
    const Outcome mods = run({"clean", red_flag, "--mods", "Mod \"X\"", "-q"});
    EXPECT_EQ(mods.exit_code, 0);
    EXPECT_EQ(mods.err,
              "quenwick-cli: note: no archive requires 'Mod \"X\"'\n"
              "1 archive(s): 0 cleaned, 1 unchanged, 0 failed\n");
}

#ifdef _WIN32
// A Windows argument may hold a lone UTF-16 surrogate, which has no UTF-8 form: a usage error
// in the program's voice, not a crash.
TEST_F(CommandLine, AnArgumentThatIsNoUnicodeIsAUsageError) {
    fs::path program(QUENWICK_CLI_EXE);
    program.make_preferred();
    const fs::path err = scratch / "stderr.txt";
    // The handle must be inheritable, and both output streams go to the one file.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE err_file = CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(err_file, INVALID_HANDLE_VALUE);
    // The command line is written out as UTF-16 because a UTF-8 argument list has no form for a
    // lone surrogate; it is passed to CreateProcessW directly.
    std::wstring command = L"\"" + program.wstring() + L"\" list \"Missions_";
    command += wchar_t{0xD800};
    command += L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = err_file;
    startup.hStdError = err_file;
    PROCESS_INFORMATION process{};
    // bInheritHandles is TRUE so that the child receives the file handle set in startup.
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &process));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 0;
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(err_file);
    // Argument 2 is the path, counting "list" as argument 1.
    EXPECT_EQ(exit_code, 2u);
    std::string text = read_file(err);
    std::erase(text, '\r');
    EXPECT_EQ(text,
              "quenwick-cli: error: argument 2 is not valid Unicode text (it holds a lone UTF-16 "
              "surrogate)\n");
}
#endif

#ifndef _WIN32
TEST_F(CommandLine, AFolderThatMayNotBeReadSaysSo) {
    // Root can read a folder whatever its permissions, so the expected errors would not occur.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    fs::create_directory(missions / "locked");
    write_miz(missions / "locked" / "a.miz", mission_with_vpc);
    fs::create_directory(missions / "shut");
    // shut can be entered but not listed. locked, with no permissions at all, cannot even be
    // entered to reach a.miz.
    fs::permissions(missions / "shut", fs::perms::owner_write | fs::perms::owner_exec);
    fs::permissions(missions / "locked", fs::perms::none);
    const std::string locked = path_to_utf8(missions / "locked");
    const Outcome archive = run({"list", locked + "/a.miz"});
    const Outcome folder = run({"list", path_to_utf8(missions / "shut")});
    // Owner permissions are given back so TempDir can remove the folder; this happens before the
    // EXPECTs, so a failed check cannot skip it.
    fs::permissions(missions / "locked", fs::perms::owner_all);
    EXPECT_EQ(archive.exit_code, 1);
    EXPECT_EQ(archive.err,
              "quenwick-cli: error: cannot read '" + locked + "/a.miz': permission denied\n");
    EXPECT_EQ(folder.exit_code, 1);
    EXPECT_EQ(folder.err, "quenwick-cli: error: cannot list the folder '" +
                              path_to_utf8(missions / "shut") + "': permission denied\n");
}

// `> /dev/full`: what cannot be written is an error said on standard error (exit status 1),
// never the quiet end of a closed pipe, and no archive is begun after it.
TEST_F(CommandLine, OutputThatCannotBeWrittenIsAnError) {
    three_archives();
    const auto before = snapshot(missions.path());
    for (const Arguments& arguments :
         {Arguments{"clean", folder(), "--radical"}, Arguments{"list", folder(), "--json"},
          Arguments{"--help"}, Arguments{"help", "clean"}, Arguments{"-V"}}) {
        SCOPED_TRACE(joined(arguments));
        // The command goes through the shell so that its output can be redirected to /dev/full,
        // where every write fails.
        std::string command = QUENWICK_CLI_EXE;
        for (const std::string& argument : arguments) command += " '" + argument + "'";
        command += " >/dev/full 2>'" + path_to_utf8(scratch / "err.txt") + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        // Each command, including help and version, must report the failed write with exit status
        // 1.
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_THAT(
            read_file(scratch / "err.txt"),
            StartsWith("quenwick-cli: error: cannot write to standard output: the disk is full\n"));
    }
    // The folder is unchanged, so clean stopped before rewriting any archive.
    EXPECT_EQ(snapshot(missions.path()), before);
}

// More archives than a run keeps in hand at once, each a few megabytes.
std::vector<std::string> write_many_archives(const fs::path& folder) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("m" + std::to_string(i) + ".miz");
        // 2 << 20 is 2,097,152 spaces appended to each mission, so each of the 40 archives takes
        // long enough to handle that a run can be stopped part way.
        write_miz(folder / names.back(), std::string(mission_with_vpc) + std::string(2 << 20, ' '));
    }
    return names;
}

// `clean FOLDER --radical` started with its output a pipe and its errors into a file, and what
// it wrote up to its first "Processing: " line.
struct StartedClean {
    pid_t pid = -1;
    int output = -1;  // the pipe's end to read
    std::string out;
};

// The caller must close output and wait for pid. If any archive is handled, the call returns once
// the first "Processing: " line has been read; the child may still be running.
StartedClean start_clean(const fs::path& folder, const fs::path& errors) {
    int out_pipe[2];
    if (::pipe(out_pipe) != 0) throw std::runtime_error("pipe");
    const std::string err_path = path_to_utf8(errors);
    const pid_t pid = ::fork();
    // In the child, out goes into the pipe and err into the file. Both pipe ends are then closed,
    // so the only write end left open is stdout. 127 marks an exec that failed.
    if (pid == 0) {
        ::dup2(out_pipe[1], STDOUT_FILENO);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        ::execl(QUENWICK_CLI_EXE, "quenwick-cli", "clean", folder.c_str(), "--radical",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    // The parent closes its write end first, so a read returns end of file once the child has
    // closed its output.
    StartedClean started{pid, out_pipe[0], {}};
    char buffer[4096];
    // Reading stops as soon as "Processing: " has arrived, so the caller acts while the first
    // archive is in hand.
    for (ssize_t n; started.out.find("Processing: ") == std::string::npos &&
                    (n = ::read(started.output, buffer, sizeof buffer)) > 0;) {
        started.out.append(buffer, static_cast<std::size_t>(n));
    }
    return started;
}

// Each backup marks one archive that a run finished cleaning.
int backups_of(const fs::path& folder, const std::vector<std::string>& names) {
    int backups = 0;
    for (const std::string& name : names) {
        backups += fs::exists(folder / (name + ".backup")) ? 1 : 0;
    }
    return backups;
}

// `| head`: the reader goes after the first lines; the archives in hand are finished and no
// further one begun, and the run ends without a word.
TEST_F(CommandLine, AClosedOutputEndsTheRunQuietlyAfterTheArchivesInHand) {
    const std::vector<std::string> names = write_many_archives(missions.path());
    StartedClean run = start_clean(missions.path(), scratch / "stderr.txt");
    ::close(run.output);
    int status = 0;
    ::waitpid(run.pid, &status, 0);

    ASSERT_TRUE(WIFEXITED(status)) << status;
    // WIFEXITED must hold, so the program exits on its own rather than being killed, with 141, the
    // status a shell gives for a process ended by SIGPIPE.
    EXPECT_EQ(WEXITSTATUS(status), 141);
    EXPECT_EQ(read_file(scratch / "stderr.txt"), "");
    const int backups = backups_of(missions.path(), names);
    // The archive in hand when the pipe closed is finished, and not all 40 are.
    EXPECT_GE(backups, 1);
    EXPECT_LT(backups, 40);
    // The folder holds exactly the 40 archives and one backup for each cleaned archive, and no
    // partly written file.
    EXPECT_EQ(std::distance(fs::directory_iterator(missions.path()), fs::directory_iterator()),
              40 + backups);
}
#endif

#ifndef _WIN32
// Ctrl+C: the archives in hand are finished and reported, and none is begun after it.
TEST_F(CommandLine, CtrlCStopsAfterTheArchivesInHand) {
    const std::vector<std::string> names = write_many_archives(missions.path());
    // The interrupt comes as soon as the first archive is in hand.
    StartedClean run = start_clean(missions.path(), scratch / "stderr.txt");
    ::kill(run.pid, SIGINT);
    char buffer[4096];
    // This reads everything the run writes until it closes its output at exit.
    for (ssize_t n; (n = ::read(run.output, buffer, sizeof buffer)) > 0;) {
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(run.output);
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    const std::string& out = run.out;

    ASSERT_TRUE(WIFEXITED(status)) << status;
    // 130 is the status a shell gives for a process ended by SIGINT; the program exits with it on
    // its own after finishing.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::vector<std::string> lines = lines_of(out);
    const int backups = backups_of(missions.path(), names);
    ASSERT_GE(backups, 1);
    ASSERT_LT(backups, 40);
    // The starting line and a blank one, three lines an archive, and the closing line.
    ASSERT_EQ(lines.size(), 3u + 3u * static_cast<std::size_t>(backups)) << out;
    for (int i = 0; i < backups; ++i) {
        EXPECT_THAT(lines[2 + 3 * static_cast<std::size_t>(i)], StartsWith("Processing: m"));
        EXPECT_EQ(lines[3 + 3 * static_cast<std::size_t>(i)], "-> All mods removed.");
    }
    EXPECT_EQ(lines.back(), "--- Process stopped ---");
    // err gives the number of finished archives out of the 40.
    EXPECT_THAT(
        read_file(scratch / "stderr.txt"),
        HasSubstr("Processing stopped after " + std::to_string(backups) + " of 40 file(s).\n"));
    EXPECT_EQ(std::distance(fs::directory_iterator(missions.path()), fs::directory_iterator()),
              40 + backups);
}
#endif

}  // namespace
}  // namespace quenwick::test
