// quenwick-cli: the cleaning, the mod listing and the restore of the window, for scripts and for
// machines without a desktop.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.hpp"
#include "cli/suggestion.hpp"
#include "cli/voice.hpp"
#include "platform/command_line.hpp"
#include "platform/console.hpp"
#include "platform/interrupt.hpp"
#include "platform/platform_rules.hpp"

#ifndef QUENWICK_VERSION
// Must be a string literal: the version flag's text is built by joining it to another literal.
#define QUENWICK_VERSION "unknown"
#endif

namespace {

using namespace quenwick::cli;

// Shared by the program's footer and each command's footer, so the exit statuses read the same in
// every help.
constexpr const char* exit_status_text =
    "Exit status: 0 when every archive was handled without an error, 1 when any\n"
    "archive failed, there was nothing to handle or the output could not be\n"
    "written, 2 for a usage error or a path that does not exist, 130 after\n"
    "Ctrl+C, 141 when the output's reader went away.";

constexpr std::string_view stop_notice =
    "\nStopping after the current archive (press Ctrl+C again to quit now)...\n";

// The long and short names of a command's options, for a suggestion.
std::vector<std::string> option_names(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        // CLI11 keeps the names without their dashes; they are put back so they match what was
        // typed, e.g. "--dry-run" and "-n".
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// "; did you mean 'x'?" when a candidate is near, else nothing.
std::string suggestion(const std::string& word, const std::vector<std::string>& candidates) {
    const std::optional<std::string> near = nearest(word, candidates);
    // An empty string when nearest finds nothing, so callers can append the result as it is.
    return near ? "; did you mean '" + *near + "'?" : std::string();
}

// The commands' names, in the order the help lists them.
std::vector<std::string> command_names(const CLI::App& app) {
    std::vector<std::string> names;
    // Given a filter, even an empty one, CLI11 returns every subcommand defined, not only those
    // parsed: here clean, list, restore and help.
    for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
    return names;
}

std::string unknown_command_text(const CLI::App& app, const std::string& name) {
    const std::vector<std::string> commands = command_names(app);
    // Without a near command the fixed list is named instead; it has to be kept in step with the
    // subcommands that main adds.
    return "unknown command '" + name + "'" +
           (nearest(name, commands) ? suggestion(name, commands)
                                    : "; the commands are clean, list, restore and help");
}

// The command being parsed: the last subcommand given, or the program.
const CLI::App* active_command(const CLI::App* app) {
    const CLI::App* command = app;
    // The form without arguments returns only the subcommands parsed; the last one wins, and with
    // none the program itself is returned.
    for (const CLI::App* given : app->get_subcommands()) command = given;
    return command;
}

// A path argument that the Windows quoting trap made (see is_quoting_trap): refused before
// anything is done, since what was meant cannot be known.
class QuotingTrap : public CLI::ParseError {
public:
    // As a ParseError it is caught in main together with CLI11's own failures, and it ends with
    // the usage status.
    explicit QuotingTrap(const std::string& argument)
        : CLI::ParseError("QuotingTrap", text(argument), CLI::ExitCodes::ValidationError) {}

private:
    static std::string text(const std::string& argument) {
        // The text before the first quote is the path as meant. For the argument D:\Ops\Week 2" -r
        // it is D:\Ops\Week 2, and the message offers "D:\Ops\Week 2" or "D:\Ops\Week 2\\".
        std::string path = argument.substr(0, argument.find('"'));
        // A quote at the very start leaves nothing before it, so a sample path is shown instead.
        if (path.empty()) path = "C:\\Missions\\Red Flag";
        return "the path '" + argument +
               "' holds a double quote: a backslash just before a closing quote keeps the "
               "quote, and the rest of the line joins the path. Write \"" +
               path + "\" or \"" + path + "\\\\\"";
    }
};

// Checks each path argument as CLI11 takes it.
CLI::Validator path_argument() {
    return CLI::Validator(
        [](const std::string& argument) -> std::string {
            // An empty string accepts the argument; a trap is refused by throwing QuotingTrap
            // rather than by returning a message.
            if (quenwick::is_quoting_trap(argument, quenwick::PlatformRules::native())) {
                throw QuotingTrap(argument);
            }
            return {};
        },
        "");
}

// CLI11's failure in the program's voice, by its kind, and where to read more.
std::string usage_text(const CLI::App* app, const CLI::Error& error) {
    const CLI::App* command = active_command(app);
    // What CLI11 could not place stays with the command it came to, the program's own first.
    const CLI::App* owner = app->remaining_size() > 0 ? app : command;
    const std::vector<std::string> left = owner->remaining();
    // A RequiredError at program level means the one required command was missing or not
    // recognised.
    const bool no_command =
        command == app && dynamic_cast<const CLI::RequiredError*>(&error) != nullptr;
    std::string text;
    // Only a leftover word explains a missing command or an extra argument; any other error keeps
    // CLI11's own message.
    if (!left.empty() && (no_command || dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr)) {
        command = owner;
        const std::string& word = left.front();
        // A word with a leading dash is taken as an option and matched against the owner's option
        // names, e.g. '--jsn' given to list against --json and -r.
        if (word.starts_with("-")) {
            text = "unknown option '" + word + "'" + suggestion(word, option_names(*owner));
        } else if (owner == app) {
            text = unknown_command_text(*app, word);
        } else {
            text = "unexpected argument '" + word + "'";
        }
    } else if (no_command) {
        text = "a command is required: clean, list, restore or help";
    } else {
        text = sentence_middle(error.what());
    }
    // The hint names the command whose words were rejected, since command was moved to owner
    // above.
    const std::string help =
        command == app ? "quenwick-cli --help" : "quenwick-cli help " + command->get_name();
    return text + "\nRun '" + help + "' for more information.";
}

}  // namespace

int main(int argc, char** argv) {
    quenwick::use_utf8_console();
    // A closed output is seen at the next write, which ends the run after the archive in hand.
    quenwick::fail_writes_to_closed_pipes();
    Console console;
    // Colour is judged on the error stream, the one the program's errors go to.
    console.colour = colour_wanted(console.err);

    CLI::App app("Removes mod requirements from mission archives (.miz).", "quenwick-cli");
    app.set_version_flag("-V,--version", "quenwick-cli " QUENWICK_VERSION);
    // Exactly one command; giving none raises the RequiredError that usage_text turns into "a
    // command is required".
    app.require_subcommand(1);
    // Narrow enough that every line of the help fits a terminal of 80 columns; the commands
    // take this formatter over.
    app.get_formatter()->column_width(22);
    // The examples' paths as the platform writes them.
    const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
    app.footer(
        "Run 'quenwick-cli help COMMAND' for a command's options.\n\n"
        "Examples:\n"
        "  quenwick-cli list Missions\n"
        "  quenwick-cli clean Missions --mods \"VPC_Objects, A-4E-C\" --dry-run\n"
        "  quenwick-cli clean Missions" +
        separator +
        "Op_Ironhand.miz Campaign -r --radical\n"
        "  quenwick-cli restore Missions\n\n" +
        exit_status_text);

    CleanRequest clean_request;
    ListRequest list_request;
    RestoreRequest restore_request;
    std::string help_topic;
    // Shared by clean and list; restore describes its own paths.
    const char* paths_help = "The paths: .miz archives, or folders (the archives\ndirectly inside)";

    CLI::App* clean =
        app.add_subcommand("clean", "Remove mod requirements (a backup of each archive is kept)");
    // An empty type name keeps the help from showing a type after PATH; each argument also passes
    // the quoting check as CLI11 takes it.
    clean->add_option("PATH", clean_request.paths.texts, paths_help)
        ->required()
        ->type_name("")
        ->check(path_argument());
    // Kept so that the callback can count how often each was given.
    CLI::Option* radical_option =
        clean->add_flag("--radical", clean_request.radical, "Remove every mod requirement");
    CLI::Option* mods_option =
        clean
            ->add_option("--mods", clean_request.mods,
                         "Remove only these mods: exact, case-sensitive names,\n"
                         "comma-separated (as 'quenwick-cli list' shows them)")
            ->type_name("\"A, B\"");
    clean->add_flag("-n,--dry-run", clean_request.dry_run,
                    "Read every archive and say what a run would do;\nwrite nothing");
    clean->add_flag("-r,--recursive", clean_request.paths.recursive,
                    "Take the archives of subfolders too");
    clean->add_flag("-q,--quiet", clean_request.quiet, "Say only the failures and the summary");
    // One of the two, said in plain words rather than as an option group's listing.
    clean->callback([&] {
        // count() is how many times an option appeared: giving neither makes 0, giving both makes
        // 2.
        const std::size_t given = radical_option->count() + mods_option->count();
        if (given == 0) throw CLI::ValidationError("choose --radical or --mods \"A, B\"");
        if (given > 1) throw CLI::ValidationError("--radical and --mods cannot be used together");
    });
    clean->footer(std::string("Give exactly one of --radical and --mods. Each archive's result is "
                              "a line on\nstandard output, as in the window's log; failures and a "
                              "summary go to\nstandard error as well.\n\n"
                              "Example: quenwick-cli clean Missions --mods \"VPC_Objects, "
                              "A-4E-C\"\n\n") +
                  exit_status_text);

    CLI::App* list =
        app.add_subcommand("list", "Show the mods each archive requires (changes nothing)");
    list->add_option("PATH", list_request.paths.texts, paths_help)
        ->required()
        ->type_name("")
        ->check(path_argument());
    list->add_flag("--json", list_request.json,
                   "Print one JSON document for scripts instead of text");
    list->add_flag("-r,--recursive", list_request.paths.recursive,
                   "Take the archives of subfolders too");
    list->footer(std::string("Example: quenwick-cli list Missions --json\n\n") + exit_status_text);

    CLI::App* restore =
        app.add_subcommand("restore", "Put archives back from their .miz.backup files");
    restore
        ->add_option("PATH", restore_request.paths.texts,
                     "Folders (every .miz.backup in them), .miz.backup files,\n"
                     "or .miz archives (their backups)")
        ->required()
        ->type_name("")
        ->check(path_argument());
    restore->add_flag("--original", restore_request.originals,
                      "Put back the first originals (.miz.original) instead:\n"
                      "the archives as they were before any run changed them");
    restore->add_flag("-r,--recursive", restore_request.paths.recursive,
                      "Take the backups of subfolders too");
    restore->add_flag("-q,--quiet", restore_request.quiet, "Say only the failures and the summary");
    restore->footer(std::string("The backups and originals stay where they are.\nExamples: "
                                "quenwick-cli restore Missions\n"
                                "          quenwick-cli restore --original Missions\n\n") +
                    exit_status_text);

    CLI::App* help = app.add_subcommand("help", "Show the help of the program or of a command");
    // help_topic stays empty when no COMMAND follows, and then the program's help is shown.
    help->add_option("COMMAND", help_topic, "clean, list or restore")->type_name("");

    std::vector<std::string> arguments;
    try {
        // Arguments come back as UTF-8 strings. A bad one is reported by its position before CLI11
        // sees anything, and the program ends with the usage status.
        arguments = quenwick::program_arguments(argc, argv);
    } catch (const quenwick::ArgumentNotUnicode& bad) {
        say_error(console, "argument " + std::to_string(bad.position) +
                               " is not valid Unicode text (it holds a lone UTF-16 surrogate)");
        return exit_usage;
    }
    std::vector<const char*> pointers;
    // The pointers point into arguments, which must stay unchanged for as long as parse reads
    // them.
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    // What the program itself prints (help, version) must reach standard output, or be said.
    const auto printed = [&](const std::string& text) {
        // A write failure, such as a closed pipe, makes output_failure_status choose the exit
        // status instead of success.
        std::fputs(text.c_str(), console.out);
        const std::error_code failure = write_failure(console.out);
        return failure ? output_failure_status(console, failure) : exit_success;
    };
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp&) {
        return printed(app.help());
    } catch (const CLI::CallForVersion& version) {
        return printed(std::string(version.what()) + "\n");
    } catch (const CLI::ParseError& e) {
        say_error(console, usage_text(&app, e));
        return exit_usage;
    }

    try {
        // A parsed subcommand converts to true. Help is dealt with before interrupts are caught
        // and before any command runs.
        if (*help) {
            // The formatter itself: an app's help() would show the help command's own.
            const auto formatter = app.get_formatter();
            if (help_topic.empty()) {
                return printed(
                    formatter->make_help(&app, "quenwick-cli", CLI::AppFormatMode::Normal));
            }
            // Topics match command names exactly, case included; "help help" finds the help
            // command itself.
            for (const CLI::App* command : app.get_subcommands({})) {
                if (command->get_name() == help_topic) {
                    return printed(formatter->make_help(command, "quenwick-cli " + help_topic,
                                                        CLI::AppFormatMode::Normal));
                }
            }
            // An unknown topic is treated as a mistyped command name and gets the same suggestion.
            say_error(console, unknown_command_text(app, help_topic) +
                                   "\nRun 'quenwick-cli --help' for more information.");
            return exit_usage;
        }
        // Interrupts are caught only from here, once a command is about to run; stop_notice is
        // handed over for a first Ctrl+C.
        quenwick::catch_interrupts(stop_notice);
        if (*clean) return clean_command(clean_request, console);
        if (*list) return list_command(list_request, console);
        // With help dealt with and exactly one command required, a run that is neither clean nor
        // list is restore.
        return restore_command(restore_request, console);
    } catch (const std::exception& e) {
        // The runs report their own failures; this is what is left, such as memory running out.
        say_error(console, e.what());
        return exit_failure;
    }
}
