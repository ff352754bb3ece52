# fish completion for quenwick-cli: its commands, each command's options, and for paths the
# folders and .miz archives (.miz.backup files too for restore).

set -l commands clean list restore help
complete -c quenwick-cli -f
complete -c quenwick-cli -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'Print the help and exit'
complete -c quenwick-cli -n "not __fish_seen_subcommand_from $commands" -s V -l version -d 'Print the name and version and exit'
complete -c quenwick-cli -n "not __fish_seen_subcommand_from $commands" -a clean -d 'Remove mod requirements'
complete -c quenwick-cli -n "not __fish_seen_subcommand_from $commands" -a list -d 'Show the mods each archive requires'
complete -c quenwick-cli -n "not __fish_seen_subcommand_from $commands" -a restore -d 'Put archives back from their backups'
complete -c quenwick-cli -n "not __fish_seen_subcommand_from $commands" -a help -d 'Show the help of the program or of a command'
complete -c quenwick-cli -n "__fish_seen_subcommand_from help" -a 'clean list restore'

# Folders, and the files a command takes.
function __quenwick_cli_paths -a pattern
    set -l token (commandline -ct)
    for path in $token*
        if test -d $path
            echo $path/
        else if string match -q -- $pattern $path
            echo $path
        end
    end
end
complete -c quenwick-cli -n "__fish_seen_subcommand_from clean list" -a "(__quenwick_cli_paths '*.miz')"
complete -c quenwick-cli -n "__fish_seen_subcommand_from restore" -a "(__quenwick_cli_paths '*.miz*')"

complete -c quenwick-cli -n "__fish_seen_subcommand_from clean list restore" -s h -l help -d 'Print the help and exit'
complete -c quenwick-cli -n "__fish_seen_subcommand_from clean list restore" -s r -l recursive -d 'Take the archives of subfolders too'
complete -c quenwick-cli -n "__fish_seen_subcommand_from clean" -l radical -d 'Remove every mod requirement'
complete -c quenwick-cli -n "__fish_seen_subcommand_from clean" -l mods -x -d 'Remove only these mods (comma-separated)'
complete -c quenwick-cli -n "__fish_seen_subcommand_from clean" -s n -l dry-run -d 'Say what a run would do; write nothing'
complete -c quenwick-cli -n "__fish_seen_subcommand_from clean restore" -s q -l quiet -d 'Say only the failures and the summary'
complete -c quenwick-cli -n "__fish_seen_subcommand_from list" -l json -d 'Print one JSON document for scripts'
complete -c quenwick-cli -n "__fish_seen_subcommand_from restore" -l original -d 'Put back the first originals instead'
