# SPDX-License-Identifier: MIT
# The scope each queried declaration lies in, for tools/naming.sh: reads a
# C++ file and prints, for each place asked for (places="LINE:COL ...",
# ascending), "LINE:COL<TAB>SCOPE", where SCOPE is the classes and
# namespaces open there joined with "::" (serial::MSComm), an unnamed
# namespace as "(anonymous)", an enum by its name, and any other block (a
# function's body, a lambda, an initialiser) as "{}", so that a name
# declared in a block never takes the scope of the class around it.
# Comments, string and character literals and preprocessor lines are
# skipped; `extern "C" {` opens no scope.
#   awk -v places="12:5 40:17" -f tools/declscope.awk file.h

BEGIN {
    count = split(places, wanted, " ")
    next_place = 1
    depth = 0
    head = ""
    in_comment = 0
}

function scope(    i, s) {
    s = ""
    for (i = 1; i <= depth; i++)
        if (stack[i] != "")
            s = s (s == "" ? "" : "::") stack[i]
    return s == "" ? "(global)" : s
}

# What the brace closing head opens: a namespace, a class, an enum, nothing
# (extern "C"), or a block.
function opened(text,    name) {
    gsub(/\[\[[^]]*\]\]/, " ", text)
    gsub(/[[:space:]]+/, " ", text)
    if (text ~ /(^| )extern "C" ?$/)
        return ""
    if (match(text, /(^| )namespace( [A-Za-z_][A-Za-z0-9_:]*)? ?$/)) {
        name = substr(text, RSTART, RLENGTH)
        sub(/^ ?namespace ?/, "", name)
        sub(/ $/, "", name)
        return name == "" ? "(anonymous)" : name
    }
    if (match(text, /(^| )enum( class| struct)? [A-Za-z_][A-Za-z0-9_]* ?(: ?[A-Za-z_][A-Za-z0-9_: ]*)?$/)) {
        name = substr(text, RSTART)
        sub(/^ ?enum( class| struct)? /, "", name)
        sub(/[ :].*/, "", name)
        return name
    }
    if (match(text, /(^| )(class|struct|union) [A-Za-z_][A-Za-z0-9_]*( final)? ?(:[^=(){};]*)?$/)) {
        name = substr(text, RSTART)
        sub(/^ ?(class|struct|union) /, "", name)
        sub(/[ :].*/, "", name)
        return name
    }
    return "{}"
}

function answer(column) {
    while (next_place <= count) {
        split(wanted[next_place], place, ":")
        if (place[1] + 0 != NR || (column >= 0 && place[2] + 0 > column))
            return
        printf "%s\t%s\n", wanted[next_place], scope()
        next_place++
    }
}

{
    line = $0
    if (!in_comment && line ~ /^[[:space:]]*#/) {
        answer(-1)
        next
    }
    n = length(line)
    for (i = 1; i <= n; i++) {
        answer(i)
        c = substr(line, i, 1)
        if (in_comment) {
            if (c == "*" && substr(line, i + 1, 1) == "/") {
                in_comment = 0
                i++
            }
            continue
        }
        if (c == "/" && substr(line, i + 1, 1) == "/")
            break
        if (c == "/" && substr(line, i + 1, 1) == "*") {
            in_comment = 1
            i++
            continue
        }
        if (c == "\"" || (c == "'" && substr(line, i - 1, 1) !~ /[0-9A-Fa-f]/)) {
            quote = c
            literal = c
            for (i++; i <= n; i++) {
                d = substr(line, i, 1)
                literal = literal d
                if (d == "\\") {
                    i++
                    continue
                }
                if (d == quote)
                    break
            }
            head = head literal
            continue
        }
        if (c == "{") {
            stack[++depth] = opened(head)
            head = ""
        } else if (c == "}") {
            if (depth > 0)
                depth--
            head = ""
        } else if (c == ";") {
            head = ""
        } else if (c == ":" && substr(line, i + 1, 1) != ":" && substr(line, i - 1, 1) != ":" \
                   && head ~ /(^|[[:space:]])(public|protected|private|signals|slots|Q_SIGNALS|Q_SLOTS)[[:space:]]*$/) {
            head = ""
        } else {
            head = head c
        }
    }
    head = head " "
    answer(-1)
}
