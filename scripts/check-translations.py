#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Checks the translations (lang/translations/*.ts); the CTest test `translations` runs it.

  check-translations.py CATALOGUES.json

CATALOGUES.json (written by lang/CMakeLists.txt) names lupdate, its options and, per catalogue,
its source language, sources and .ts files. Fails when
  - a .ts file is not what lupdate makes of the sources now (lupdate runs on copies);
  - a text is untranslated, unfinished, obsolete or vanished, or a numerus form is empty;
  - a translation drops or adds a placeholder (%1, %n), a log line's end (\\r\\n) or a tab, or does
    not end as its source does;
  - a 繁體中文 text holds a character OpenCC's s2tw changes (a Simplified one), apart from a few
    right in Taiwan that it changes all the same (ALLOWED_IN_TAIWAN);
  - an English text holds a Chinese character or full-width punctuation.
The user's guide in each language is held to the same two rules: docs/zh_TW/ holds no character
s2tw changes (apart from ALLOWED_IN_TAIWAN), docs/en/ no Chinese apart from the language menu's
names; neither counts those names, nor the few others the guides must quote as they are
(GUIDE_SHOWS_CHINESE).
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "lib"))
from ts_text import full_text  # noqa: E402  (the .ts reading the three scripts share)

# 台 as in 多台, 干 as in 干擾, 游 as in 游標: s2tw makes them 臺, 幹/乾, 遊.
ALLOWED_IN_TAIWAN = set("台干游")
# The language menu names each language in that language, in every language.
OWN_NAMES = ("简体中文", "繁體中文", "语言 / 語言 / Language")
CJK = re.compile("[\u2e80-\u9fff\uf900-\ufaff\uff00-\uffef\u3000-\u303f]")
# What the guides must quote in Simplified Chinese whatever their language, explained where it
# stands: the record's folder and the package library's, which have these names in every language.
GUIDE_SHOWS_CHINESE = ("Waypatch升级记录", "「升级文件」資料夾", "Documents\\升级文件")
GUIDE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")
PLACEHOLDER = re.compile(r"%(?:n|L?\d{1,2})")

problems = []


def problem(ts, message, text):
    problems.append(f"{os.path.basename(ts)}: {message}: {text!r}")


def marks(text):
    # A longer text may take more lines in another language, but ends as its source does.
    return (sorted(PLACEHOLDER.findall(text)), text.count("\r\n"), text.endswith("\n"), "\n" in text,
            text.count("\t"))


def lupdate_current(lupdate, options, catalogue, work):
    copies = []
    for ts in catalogue["ts"]:
        copy = os.path.join(work, os.path.basename(ts))
        shutil.copyfile(ts, copy)
        copies.append(copy)
    project = os.path.join(work, catalogue["name"] + ".json")
    with open(project, "w", encoding="utf-8") as f:
        json.dump({"projectFile": catalogue["name"], "includePaths": catalogue["includePaths"],
                   "sources": catalogue["sources"], "translations": copies}, f)
    run = subprocess.run([lupdate, "-project", project, "-silent", *options,
                          "-source-language", catalogue["sourceLanguage"]],
                         capture_output=True, text=True)
    if run.returncode != 0:
        problems.append(f"lupdate failed: {run.stdout}{run.stderr}")
        return
    for ts, copy in zip(catalogue["ts"], copies):
        with open(ts, "rb") as a, open(copy, "rb") as b:
            if a.read() != b.read():
                problems.append(f"{os.path.basename(ts)}: not current; build the target update_translations "
                                "and look at what it changed")


def messages(ts):
    root = ET.parse(ts).getroot()
    for context in root.iter("context"):
        for message in context.iter("message"):
            yield context.findtext("name"), message


def check_file(ts, opencc):
    language = ET.parse(ts).getroot().get("language")
    translated = []
    for _, message in messages(ts):
        source = full_text(message.find("source"))
        translation = message.find("translation")
        kind = translation.get("type") if translation is not None else "missing"
        if kind is not None:
            problem(ts, f"translation {kind}", source)
            continue
        forms = [full_text(f) for f in translation.iter("numerusform")]
        if message.get("numerus") == "yes":
            if not forms or any(not f for f in forms):
                problem(ts, "a numerus form is empty", source)
                continue
        else:
            forms = [full_text(translation)]
            if not forms[0]:
                problem(ts, "translation empty", source)
                continue
        for form in forms:
            want, got = marks(source), marks(form)
            if message.get("numerus") == "yes":
                # A singular form may say "one" instead of %n.
                want = ([p for p in want[0] if p != "%n"],) + want[1:]
                got = ([p for p in got[0] if p != "%n"],) + got[1:]
            if want != got:
                problem(ts, f"placeholders or line ends differ ({form!r})", source)
            translated.append((source, form))
    if language == "zh_TW":
        forms = [form.replace("\n", " ").replace("\r", " ") for _, form in translated]
        converted = subprocess.run([opencc, "-c", "s2tw"], input="\n".join(forms) + "\n", capture_output=True,
                                   text=True, check=True).stdout.split("\n")
        for form, after in zip(forms, converted):
            changed = {a for a, b in zip(form, after) if a != b} - ALLOWED_IN_TAIWAN
            if changed or len(form) != len(after):
                problem(ts, f"Simplified characters {''.join(sorted(changed))} (s2tw: {after!r})", form)
    if language == "en":
        for source, form in translated:
            rest = form
            for name in OWN_NAMES:
                rest = rest.replace(name, "")
            if CJK.search(rest):
                problem(ts, "Chinese characters in English", form)


def check_guides(opencc):
    for language in ("zh_TW", "en"):
        folder = os.path.join(GUIDE, language)
        pages = sorted(n for n in os.listdir(folder) if n.endswith(".md")) if os.path.isdir(folder) else []
        if not pages:
            problems.append(f"docs/{language}: no user's guide")
        for name in pages:
            where = f"docs/{language}/{name}"
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                lines = f.read().split("\n")
            kept = lines
            for word in OWN_NAMES + GUIDE_SHOWS_CHINESE:
                kept = [line.replace(word, "") for line in kept]
            if language == "zh_TW":
                converted = subprocess.run([opencc, "-c", "s2tw"], input="\n".join(kept), capture_output=True,
                                           text=True, check=True).stdout.split("\n")
                for number, (line, after) in enumerate(zip(kept, converted), 1):
                    changed = {a for a, b in zip(line, after) if a != b} - ALLOWED_IN_TAIWAN
                    if changed or len(line) != len(after):
                        problems.append(f"{where}:{number}: Simplified characters {''.join(sorted(changed))}: {line!r}")
            else:
                for number, (line, rest) in enumerate(zip(lines, kept), 1):
                    if CJK.search(rest):
                        problems.append(f"{where}:{number}: Chinese characters in English: {line!r}")


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        config = json.load(f)
    opencc = shutil.which("opencc")
    if opencc is None:
        print("check-translations.py: opencc is missing (scripts/setup.sh installs it)", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as work:
        for catalogue in config["catalogues"]:
            lupdate_current(config["lupdate"], config["options"], catalogue, work)
            for ts in catalogue["ts"]:
                check_file(ts, opencc)
    check_guides(opencc)
    for p in problems:
        print(p)
    if problems:
        print(f"check-translations.py: {len(problems)} problems", file=sys.stderr)
        return 1
    print("translations: current, complete, placeholders kept, 繁體中文 and English clean, in the guides too")
    return 0


if __name__ == "__main__":
    sys.exit(main())
