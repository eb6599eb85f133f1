# SPDX-License-Identifier: Apache-2.0
"""What the scripts that read Qt Linguist's .ts files share."""


def full_text(element):
    """An element's text as lupdate wrote it: a control character is a <byte value="xd"/>."""
    if element is None:
        return ""
    text = element.text or ""
    for child in element:
        if child.tag == "byte":
            text += chr(int(child.get("value")[1:], 16))
        text += child.tail or ""
    return text
