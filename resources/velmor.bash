# bash completion for velmor, the window: its options and the books it opens.

_velmor() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    shopt -s extglob
    case $prev in
        --page) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--new-instance --print --print-to-pdf --page --help --version' -- "$cur"))
        return
    fi
    local words=" ${COMP_WORDS[*]} " IFS=$'\n'
    COMPREPLY=($(compgen -d -- "$cur"))
    # velmor --print-to-pdf FILE OUT.pdf: after the book comes the PDF.
    if [[ $words == *" --print-to-pdf "* && $prev != --print-to-pdf && $prev != -* ]]; then
        COMPREPLY+=($(compgen -f -X '!*.@(pdf|PDF)' -- "$cur"))
        return
    fi
    COMPREPLY+=($(compgen -f -X '!*.@(vlb|VLB|xlsx|XLSX|ods|ODS|txt|TXT|csv|CSV|tsv|TSV)' -- "$cur"))
}
complete -F _velmor velmor
