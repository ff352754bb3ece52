// quenwick-cli: the cleaning, the mod listing and the restore of the window, for scripts and for
// machines without a desktop.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.hpp"
#include "cli/terminal.hpp"

#ifndef QUENWICK_VERSION
#define QUENWICK_VERSION "unknown"
#endif

namespace {

constexpr const char* exit_status_text =
    "Exit status: 0 when every archive was handled without an error, 1 when any\n"
    "archive failed, 2 for a usage error or a path that does not exist.";

// "Error: <what>" and where to read more: the help of the command that was given, if any.
std::string usage_failure(const CLI::App* app, const CLI::Error& error) {
    std::string help = "quenwick-cli --help";
    for (const CLI::App* command : app->get_subcommands()) {
        help = "quenwick-cli " + command->get_name() + " --help";
    }
    return std::string("Error: ") + error.what() + "\nRun '" + help + "' for more information.\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quenwick::cli;
    use_utf8_console();

    CLI::App app("Removes mod requirements from mission archives (.miz).", "quenwick-cli");
    app.set_version_flag("--version", "quenwick-cli " QUENWICK_VERSION);
    app.require_subcommand(1);
    app.failure_message(usage_failure);
    // Narrow enough that every line of the help fits a terminal of 80 columns; the commands
    // take this formatter over.
    app.get_formatter()->column_width(18);
    app.footer(std::string("Run 'quenwick-cli COMMAND --help' for a command's options.\n\n"
                           "Examples:\n"
                           "  quenwick-cli list Missions\n"
                           "  quenwick-cli clean Missions --mods \"VPC_Objects, A-4E-C\"\n"
                           "  quenwick-cli clean Missions/Op_Ironhand.miz --radical\n"
                           "  quenwick-cli restore Missions\n\n") +
               exit_status_text);

    std::string path;
    bool radical = false;
    std::string mods;
    bool json = false;

    CLI::App* clean =
        app.add_subcommand("clean", "Remove mod requirements (a backup of each archive is kept)");
    clean->add_option("PATH", path, "A .miz archive, or a folder: all its .miz archives")
        ->required()
        ->type_name("");
    CLI::Option* radical_option =
        clean->add_flag("--radical", radical, "Remove every mod requirement");
    CLI::Option* mods_option =
        clean
            ->add_option("--mods", mods,
                         "Remove only these mods: exact, case-sensitive names,\n"
                         "comma-separated (as 'quenwick-cli list' shows them)")
            ->type_name("\"A, B\"");
    // One of the two, said in plain words rather than as an option group's listing.
    clean->callback([&] {
        const std::size_t given = radical_option->count() + mods_option->count();
        if (given == 0) throw CLI::ValidationError("choose --radical or --mods \"A, B\"");
        if (given > 1) throw CLI::ValidationError("--radical and --mods cannot be used together");
    });
    clean->footer(std::string("Give exactly one of --radical and --mods. Each archive's result is "
                              "a line on\nstandard output, as in the window's log.\n\n"
                              "Example: quenwick-cli clean Missions --mods \"VPC_Objects, "
                              "A-4E-C\"\n\n") +
                  exit_status_text);

    CLI::App* list =
        app.add_subcommand("list", "Show the mods each archive requires (changes nothing)");
    list->add_option("PATH", path, "A .miz archive, or a folder of them")
        ->required()
        ->type_name("");
    list->add_flag("--json", json, "Print one JSON document for scripts instead of text");
    list->footer(std::string("Example: quenwick-cli list Missions --json\n\n") + exit_status_text);

    CLI::App* restore =
        app.add_subcommand("restore", "Put archives back from their .miz.backup files");
    restore
        ->add_option("PATH", path,
                     "A folder (every .miz.backup in it), a .miz.backup file,\n"
                     "or a .miz archive (its backup)")
        ->required()
        ->type_name("");
    restore->footer(std::string("The backups stay where they are.\nExample: quenwick-cli restore "
                                "Missions\n\n") +
                    exit_status_text);

    const std::vector<std::string> arguments = utf8_arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    // CLI11 would call an unknown command only "A subcommand is required".
    const auto is_command = [&](const std::string& name) {
        for (const CLI::App* command : app.get_subcommands({})) {
            if (command->get_name() == name) return true;
        }
        return false;
    };
    if (arguments.size() > 1 && !arguments[1].starts_with("-") && !is_command(arguments[1])) {
        std::fputs(("Error: unknown command '" + arguments[1] +
                    "'; the commands are clean, list and restore.\nRun 'quenwick-cli --help' for "
                    "more information.\n")
                       .c_str(),
                   stderr);
        return exit_usage;
    }
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::ParseError& e) {
        // Help and version are successes; every other parse failure is a usage error.
        return app.exit(e) == 0 ? exit_success : exit_usage;
    }

    const Console console;
    if (*clean) return clean_command(path, radical, mods, console);
    if (*list) return list_command(path, json, console);
    return restore_command(path, console);
}
