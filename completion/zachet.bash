# bash completion for zachet. The program says what fits the word being
# typed, from its own table of commands and options:
#     zachet --complete WORD... CURRENT
# answers "files" or "words", then the words, one a line.
_zachet() {
  local IFS=$'\n' word quoted
  local -a offered
  offered=($("${COMP_WORDS[0]}" --complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null))
  COMPREPLY=()
  if [[ ${offered[0]} == files ]]; then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "${COMP_WORDS[COMP_CWORD]}"))
  fi
  for word in "${offered[@]:1}"; do
    printf -v quoted '%q' "$word"
    COMPREPLY+=("$quoted")
  done
}
complete -F _zachet zachet
