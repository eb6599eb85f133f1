# SPDX-License-Identifier: Apache-2.0
"""Taiwan's quotation marks, which the two 繁體中文 drafting scripts share.

Taiwan quotes with 「」, and with 『』 inside them; 简体中文 with “” and ‘’, which s2twp keeps.
"""
import re

CURLY = str.maketrans({"“": "「", "”": "」", "‘": "『", "’": "』"})
# A pair of straight quotes around Chinese words, as some of the program's texts have them
# (请点击"升级"按钮); a straight quote around anything else (a path, a command's argument) stays.
STRAIGHT = re.compile('"([^"\n]*[\u3400-\u9fff][^"\n]*)"')


def taiwan_quotes(text, straight=False):
    """`text` with Taiwan's quotation marks; with `straight`, straight pairs around Chinese too."""
    text = text.translate(CURLY)
    return STRAIGHT.sub(r"「\1」", text) if straight else text
