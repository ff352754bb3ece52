# bash completion for quenwick-cli: its commands, each command's options, and for paths the
# folders and .miz archives (.miz.backup files too for restore).

_quenwick_cli() {
    local cur prev words cword
    _init_completion || return

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            clean | list | restore | help)
                command=${words[i]}
                break
                ;;
        esac
    done

    case $command in
        "")
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--help -h --version -V' -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'clean list restore help' -- "$cur"))
            fi
            return
            ;;
        help)
            COMPREPLY=($(compgen -W 'clean list restore' -- "$cur"))
            return
            ;;
    esac

    # --mods takes a list of mod names, which only the archives know.
    [[ $prev == --mods ]] && return

    if [[ $cur == -* ]]; then
        local options
        case $command in
            clean) options='--radical --mods --dry-run -n --recursive -r --quiet -q --help -h' ;;
            list) options='--json --recursive -r --help -h' ;;
            restore) options='--original --recursive -r --quiet -q --help -h' ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    if [[ $command == restore ]]; then
        _filedir '@(miz|miz.backup|miz.original)'
    else
        _filedir miz
    fi
}
complete -F _quenwick_cli quenwick-cli
