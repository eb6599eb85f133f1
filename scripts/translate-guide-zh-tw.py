#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Drafts the 繁體中文 user's guide (docs/zh_TW/) from the 简体中文 one (docs/zh_CN/).

  scripts/translate-guide-zh-tw.py [OUTDIR]

The draft goes to OUTDIR (docs/zh_TW by default; the pictures are not copied). What it does:
  1. the program's own texts quoted in a page (a button, a box, a log line, a cause) become the
     program's 繁體中文 texts, from lang/translations/waypatch_zh_TW.ts and, for the command's lines,
     waypatch-cli_zh_CN.ts and waypatch-cli_zh_TW.ts; what fills a text's %1 is converted as prose;
  2. Taiwan's terms from lang/translations/zh_TW-terms.txt go in (the program's texts and the
     terms longest first, so that neither breaks a longer one);
  3. OpenCC's s2twp converts the rest;
  4. the quotation marks become Taiwan's, 「」 and 『』 inside (a straight quote, in a command or
     beside English, stays as it is).
The committed pages are the draft read and corrected by a person: compare a new draft with them
(diff -r) rather than writing over them.
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from taiwan_quotes import taiwan_quotes  # noqa: E402
from taiwan_terms import terms  # noqa: E402
from ts_text import full_text  # noqa: E402  (the .ts reading the three scripts share)

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.join(here, "..")
translations = os.path.join(top, "lang", "translations")


# Names that are the same in every language: the record's folder, the language menu's title and
# its 简体中文 (each language is named in itself).
KEPT = ("Waypatch升级记录", "语言 / 語言 / Language", "简体中文")
# The package library, 升级文件 in the documents folder, has that name in every language too.
FOLDERS = (("“升级文件”文件夹", "「升级文件」資料夾"),)
placeholder = re.compile(r"%(\d|n)")
cjk = re.compile(r"[\u3400-\u9fff]")


def pairs_of(name):
    found = {}
    for message in ET.parse(os.path.join(translations, name)).iter("message"):
        t = message.find("translation")
        if t is None or t.get("type") is not None:
            continue
        forms = list(t.iter("numerusform"))
        found[full_text(message.find("source"))] = full_text(forms[0] if forms else t)
    return found


def program_texts():
    """(简体中文, 繁體中文) of every text of the program, line by line."""
    pairs = dict(pairs_of("waypatch_zh_TW.ts"))
    command_cn, command_tw = pairs_of("waypatch-cli_zh_CN.ts"), pairs_of("waypatch-cli_zh_TW.ts")
    for english, simplified in command_cn.items():
        if english in command_tw:
            pairs.setdefault(simplified, command_tw[english])
    lines = {}
    for simplified, taiwan in pairs.items():
        a, b = simplified.replace("\r", "").split("\n"), taiwan.replace("\r", "").split("\n")
        if len(a) != len(b):
            continue
        for x, y in zip(a, b):
            if cjk.search(x) and placeholder.findall(x) == placeholder.findall(y):
                pieces = placeholder.split(x)[::2]
                if max(len(p.strip()) for p in pieces) >= 2:
                    lines.setdefault(x, y)
    return sorted(lines.items(), key=lambda p: -len(p[0]))


tokens = []


def token(text):
    tokens.append(text)
    return chr(0xE400 + len(tokens) - 1)


def put_program_texts(page, texts):
    for simplified, taiwan in texts:
        cn = placeholder.split(simplified)[::2]
        tw = placeholder.split(taiwan)[::2]
        pattern = re.compile("[^\n]+?".join(re.escape(p) for p in cn))

        def replace(match, cn=cn, tw=tw):
            out, rest = "", match.group(0)
            for i, piece in enumerate(cn):
                at = rest.find(piece) if piece else 0
                out += rest[:at] + (token(tw[i]) if tw[i] else "")
                rest = rest[at + len(piece):]
            return out + rest

        page = pattern.sub(replace, page)
    return page


def convert(page, texts):
    page = put_program_texts(page, texts)
    out = subprocess.run(["opencc", "-c", "s2twp"], input=page, capture_output=True, text=True, check=True).stdout
    out = re.sub("[\uE400-\uF8FF]", lambda m: tokens[ord(m.group(0)) - 0xE400], out)
    # "U 盘" keeps its spaces in 简体中文; 隨身碟 needs none beside Chinese, Enter 鍵 one before it.
    out = re.sub("(?<=[\u4e00-\u9fff]) 隨身碟|隨身碟 (?=[\u4e00-\u9fff])", "隨身碟", out)
    out = re.sub("(?<=[\u4e00-\u9fff])Enter 鍵", " Enter 鍵", out)
    return taiwan_quotes(out)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "docs", "zh_TW")
    in_dir = os.path.join(top, "docs", "zh_CN")
    os.makedirs(out_dir, exist_ok=True)
    # One list, longest first: a program's text or a term of Taiwan's is put in whole before a
    # shorter one found inside it ("命令提示符" before the CSV heading "提示"). A text of the
    # program goes before a term of the same length. The names the same in every language stay.
    texts = program_texts()
    known = {simplified for simplified, _ in texts}
    texts += [pair for pair in terms() if pair[0] not in known]
    texts += [(kept, kept) for kept in KEPT] + list(FOLDERS)
    texts.sort(key=lambda p: -len(p[0]))
    for name in sorted(os.listdir(in_dir)):
        if name.endswith(".md"):
            with open(os.path.join(in_dir, name), encoding="utf-8") as f:
                page = convert(f.read(), texts)
            with open(os.path.join(out_dir, name), "w", encoding="utf-8") as f:
                f.write(page)
            print(f"{name}: {len(page)} characters")


main()
