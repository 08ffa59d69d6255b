#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks statements for SQL Server: by sqlglot's T-SQL grammar (Debian: python3-sqlglot) and by
rules of the dialect that the grammar lets pass.

  tsqlcheck.py STATEMENTS.json   (a JSON list of statement texts)

Prints a JSON list with one verdict per statement: {"ok": bool, "reasons": [German texts]}.
Rules beside the grammar:
  - exactly one statement;
  - no LIMIT; OFFSET only after ORDER BY and with FETCH ... ROWS;
  - string literals are read as SQL Server reads them (no backslash escapes): a literal holding
    "\\\\" other than at its start (a UNC path) has had its backslashes doubled for another server;
  - LIKE patterns: a "[" only as SQL Server's escape of a character ("[[]", "[%]", "[_]"), and no
    backslash escape of "%" or "_".
"""
import json
import sys

import sqlglot
from sqlglot.tokens import TokenType


def check(sql):
    reasons = []
    try:
        tokens = sqlglot.Dialect.get_or_raise("tsql")().tokenizer.tokenize(sql)
    except Exception as error:  # the tokenizer raises RuntimeError for an open literal
        return ["Zerlegung: " + str(error).splitlines()[0]]
    try:
        trees = [t for t in sqlglot.parse(sql, read="tsql", error_level=sqlglot.ErrorLevel.RAISE) if t is not None]
        if len(trees) != 1:
            reasons.append("nicht genau eine Anweisung (%d)" % len(trees))
    except Exception as error:
        reasons.append("Grammatik: " + str(error).splitlines()[0])
    types = [t.token_type for t in tokens]
    if TokenType.LIMIT in types:
        reasons.append("LIMIT gibt es in T-SQL nicht")
    for i, kind in enumerate(types):
        if kind != TokenType.OFFSET:
            continue
        if TokenType.ORDER_BY not in types[:i]:
            reasons.append("OFFSET ohne ORDER BY")
        if TokenType.FETCH not in types[i:]:
            reasons.append("OFFSET ohne FETCH")
    for i, token in enumerate(tokens):
        if token.token_type != TokenType.STRING:
            continue
        text = token.text
        if "\\\\" in text[1:]:
            reasons.append("Literal mit verdoppeltem Backslash: %r" % text[:60])
        j = i - 1
        while j >= 0 and tokens[j].token_type == TokenType.L_PAREN:
            j -= 1
        if j < 0 or tokens[j].token_type != TokenType.LIKE:
            continue
        k = 0
        while k < len(text):
            if text[k] == "[":
                if text[k : k + 3] not in ("[[]", "[%]", "[_]"):
                    reasons.append("LIKE-Muster mit \"[\" ohne Klammer-Schreibweise: %r" % text[:60])
                    break
                k += 3
                continue
            if text[k] == "\\" and text[k + 1 : k + 2] in ("%", "_"):
                reasons.append("LIKE-Muster mit Backslash-Escape: %r" % text[:60])
                break
            k += 1
    return reasons


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        statements = json.load(f)
    verdicts = []
    for sql in statements:
        reasons = check(sql)
        verdicts.append({"ok": not reasons, "reasons": reasons})
    json.dump(verdicts, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
