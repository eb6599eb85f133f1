# SPDX-License-Identifier: Apache-2.0
"""Taiwan's terms for the 繁體中文 drafts: lang/translations/zh_TW-terms.txt, read once for both
drafting scripts (the program's texts and the guide)."""
import os

TERMS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lang", "translations", "zh_TW-terms.txt")


def terms():
    """(Simplified, Taiwan) pairs, longest Simplified first, so a longer term wins over its parts."""
    pairs = []
    with open(TERMS, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                simplified, taiwan = line.rstrip("\n").split("\t")
                pairs.append((simplified, taiwan))
    return sorted(pairs, key=lambda p: -len(p[0]))
