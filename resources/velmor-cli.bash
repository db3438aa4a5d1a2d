# bash completion for velmor-cli: its forms, options, script commands (after --help) and the
# files each form takes. Options and commands are read from the tool's own --help, so the
# completion knows what the installed tool knows.

_velmor_cli_books() {
    # Books by their endings, and folders to walk into.
    local IFS=$'\n'
    COMPREPLY+=($(compgen -d -- "$cur"))
    COMPREPLY+=($(compgen -f -X '!*.@(vlb|VLB|xlsx|XLSX|ods|ODS|txt|TXT|csv|CSV|tsv|TSV)' -- "$cur"))
}

_velmor_cli() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion -s || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    COMPREPLY=()
    shopt -s extglob
    local tool=${words[0]}
    case $prev in
        --separator) COMPREPLY=($(compgen -W 'tab comma' -- "$cur")); return ;;
        --encoding) COMPREPLY=($(compgen -W 'auto sjis utf8' -- "$cur")); return ;;
        --write-encoding) COMPREPLY=($(compgen -W 'sjis utf8 utf8-bom' -- "$cur")); return ;;
        --pages|--rows|--cols) return ;;
        --help)
            local commands
            commands=$("$tool" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p')
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            return ;;
    esac
    if [[ $cur == -* ]]; then
        local options
        options=$("$tool" --help 2>/dev/null | sed -n 's/^  \(--[a-z][a-z-]*\).*/\1/p')
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # The form and the operands before the word being completed, options and their values aside.
    local form="" operands=0 i
    for ((i = 1; i < cword; ++i)); do
        case ${words[i]} in
            --separator|--encoding|--write-encoding|--pages|--rows|--cols) ((++i)) ;;
            -*) ;;
            *) if [[ -z $form && $operands -eq 0 && ( ${words[i]} == convert || ${words[i]} == cat ) ]]; then
                   form=${words[i]}
               else
                   ((++operands))
               fi ;;
        esac
    done
    case $form in
        convert)
            if ((operands == 0)); then _velmor_cli_books; else COMPREPLY=($(compgen -f -- "$cur")); fi ;;
        cat)
            ((operands == 0)) && _velmor_cli_books ;;
        *)
            if ((operands == 0)); then
                COMPREPLY=($(compgen -W 'convert cat' -- "$cur"))
                COMPREPLY+=($(compgen -f -- "$cur"))  # a script
            fi ;;
    esac
}
complete -F _velmor_cli velmor-cli
