#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Drafts the 繁體中文 texts that are not translated yet, for a person to read before committing.

  scripts/translate-zh-tw.py

For every unfinished text of lang/translations/*_zh_TW.ts it takes the Simplified Chinese (the
source of waypatch_zh_TW.ts, the translation in waypatch-cli_zh_CN.ts for the command's), puts in
Taiwan's terms from lang/translations/zh_TW-terms.txt, converts the rest with OpenCC's s2twp, puts
in Taiwan's quotation marks (「」, 『』 inside) and marks the text finished. Texts already finished
are left alone. Build update_translations first (so every new text is in the files) and again
after (lupdate's own layout).
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from taiwan_quotes import taiwan_quotes  # noqa: E402
from taiwan_terms import terms  # noqa: E402
from ts_text import full_text  # noqa: E402  (the .ts reading the three scripts share)


def set_text(element, text):
    """Writes `text` as lupdate does, a carriage return as <byte value="xd"/>."""
    for child in list(element):
        element.remove(child)
    parts = text.split("\r")
    element.text = parts[0]
    for part in parts[1:]:
        ET.SubElement(element, "byte", value="xd").tail = part


root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lang", "translations")


def convert(texts):
    pairs = terms()
    marked = []
    for text in texts:
        for i, (simplified, _) in enumerate(pairs):
            text = text.replace(simplified, chr(0xE000 + i))
        marked.append(text.replace("\r", "\uE0FE").replace("\n", "\uE0FF"))
    out = subprocess.run(["opencc", "-c", "s2twp"], input="\n".join(marked) + "\n", capture_output=True, text=True,
                         check=True).stdout.split("\n")[: len(texts)]
    result = []
    for text in out:
        for i, (_, taiwan) in enumerate(pairs):
            text = text.replace(chr(0xE000 + i), taiwan)
        result.append(taiwan_quotes(text.replace("\uE0FE", "\r").replace("\uE0FF", "\n"), straight=True))
    return result


def simplified_of_command():
    found = {}
    tree = ET.parse(os.path.join(root, "waypatch-cli_zh_CN.ts"))
    for message in tree.iter("message"):
        t = message.find("translation")
        if t is not None and t.get("type") is None and message.get("numerus") != "yes":
            found[full_text(message.find("source"))] = full_text(t)
    return found


def fill(name, simplified_of):
    path = os.path.join(root, name)
    tree = ET.parse(path)
    todo = []
    for message in tree.iter("message"):
        t = message.find("translation")
        if t is None or t.get("type") != "unfinished":
            continue
        simplified = simplified_of(full_text(message.find("source")))
        if simplified:
            todo.append((t, simplified))
    for (t, _), text in zip(todo, convert([s for _, s in todo])):
        # Chinese has one form of a count (numerus texts).
        forms = list(t.iter("numerusform"))
        set_text(forms[0] if forms else t, text)
        del t.attrib["type"]
    tree.write(path, encoding="utf-8", xml_declaration=True)
    print(f"{name}: {len(todo)} drafted")


fill("waypatch_zh_TW.ts", lambda source: source)
command = simplified_of_command()
fill("waypatch-cli_zh_TW.ts", lambda source: command.get(source))
