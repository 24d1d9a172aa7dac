# SPDX-License-Identifier: MIT
# bash completion for keyblot-cli. Stands alone: it uses none of bash-completion's helpers, so
# it also works when sourced from ~/.bashrc.

_keyblot_cli_keywords=("PATIENT ID" "SAMPLE ID" '$SRC' '$SMNO' '$OP' '$EXP' '$FIL' '$PROJ'
    "EXPERIMENT NAME" "TUBE NAME" "EXPORT USER NAME" "LOGIN NAME" "CASE NUMBER"
    @SAMPLEID1 @SAMPLEID2 @SAMPLEID3 @SAMPLEID4 @BARCODE
    'GTI$USERNAME' 'GTI$FULLUSERNAME' 'GTI$SAMPLEID')

# Puts each candidate that starts with the word being completed into COMPREPLY, quoted as the
# word is: the word is compared without its opening quote and backslashes, in any letter case.
# bash's own file-name quoting is no help here: it leaves the "$" of "$SRC" unquoted.
_keyblot_cli_offer()
{
    local word=$1 quote= candidate quoted
    shift
    case $word in
    \"* | \'*) quote=${word:0:1} word=${word:1} ;;
    esac
    word=${word//\\/}
    COMPREPLY=()
    for candidate in "$@"; do
        [[ ${candidate^^} == "${word^^}"* ]] || continue
        case $quote in
        \') quoted=$candidate ;;
        \") quoted=${candidate//\$/\\\$} ;;
        *) printf -v quoted '%q' "$candidate" ;;
        esac
        COMPREPLY+=("$quoted")
    done
}

_keyblot_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    local -i at=COMP_CWORD
    ((at > 0)) && prev=${COMP_WORDS[at - 1]}
    # "=" breaks words, so "--format=js" arrives as "--format" "=" "js".
    if [[ $cur == "=" ]]; then
        cur=
    elif [[ $prev == "=" ]] && ((at > 1)); then
        prev=${COMP_WORDS[at - 2]}
    fi

    case $prev in
    --keyword)
        _keyblot_cli_offer "$cur" "${_keyblot_cli_keywords[@]}"
        return
        ;;
    --format)
        _keyblot_cli_offer "$cur" text tsv json jsonl html
        return
        ;;
    --scope)
        _keyblot_cli_offer "$cur" header text
        return
        ;;
    -j | --jobs)
        _keyblot_cli_offer "$cur" 1 2 4 8 16
        return
        ;;
    --files-from)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        [[ -z $cur ]] && COMPREPLY+=(-)
        return
        ;;
    --manifest)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
        ;;
    esac

    # The command is the first word that is neither an option nor an option's value.
    local command= word
    local -i i
    for ((i = 1; i < at; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
        --keyword | --format | --scope | -j | --jobs | --files-from | --manifest)
            [[ ${COMP_WORDS[i + 1]} == "=" ]] && ((i++))
            ((i++))
            ;;
        -*) ;;
        *)
            command=$word
            break
            ;;
        esac
    done

    if [[ $cur == -* ]]; then
        local options=(--keyword --identity-keywords -r --recursive --follow-links
            --files-from -0 --null -j --jobs --format --show-values -q --quiet -h --help)
        case $command in
        mask) options+=(--scope --allow-hard-links --any-file --dry-run --manifest) ;;
        inspect) options+=(--scope) ;;
        audit) options+=(--manifest) ;;
        *) options+=(--scope --allow-hard-links --any-file --dry-run --manifest --version) ;;
        esac
        mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
    elif [[ -z $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "inspect mask audit" -- "$cur")
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}

complete -F _keyblot_cli keyblot-cli
