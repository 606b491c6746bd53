"""Builds the lab's web document root from the template folder lab/data.

Files ending in ".in" are rendered (UTF-8 text) and written without the
suffix; every other file is copied byte for byte.  In a rendered file:
  {{name}}      is replaced by the lab value `name` (see README.md);
  {{enc:TEXT}}  is replaced by TEXT enciphered with the lab's key text, after
                the {{name}}s inside TEXT have been substituted.
An unknown name is an error, so that a typo does not end up in a page.
"""

import os
import re
import shutil

import labcipher

TEMPLATE_SUFFIX = ".in"
_NAME = re.compile(r"\{\{([A-Za-z_][A-Za-z0-9_]*)\}\}")
_ENC = re.compile(r"\{\{enc:(.*?)\}\}", re.DOTALL)


class TemplateError(ValueError):
    pass


def render(text, values, key_text, origin="template"):
    def name(match):
        key = match.group(1)
        if key not in values:
            raise TemplateError(f"{origin}: unknown name {{{{{key}}}}}")
        return str(values[key])

    # Names first, so that {{enc:...}} sees its text with the values in it.
    text = _NAME.sub(name, text)
    text = _ENC.sub(lambda m: labcipher.encipher(m.group(1), key_text), text)
    leftover = text.find("{{")
    if leftover >= 0:
        snippet = text[leftover:leftover + 40].splitlines()[0]
        raise TemplateError(f"{origin}: unrecognised placeholder near {snippet!r}")
    return text


def build_tree(source, target, values, key_text):
    """Render/copy every file below `source` into a fresh `target`."""
    if os.path.isdir(target):
        shutil.rmtree(target)
    os.makedirs(target)
    for folder, dirs, files in os.walk(source):
        dirs.sort()
        rel = os.path.relpath(folder, source)
        out_folder = os.path.normpath(os.path.join(target, rel))
        os.makedirs(out_folder, exist_ok=True)
        for name in sorted(files):
            src = os.path.join(folder, name)
            if name.endswith(TEMPLATE_SUFFIX) and len(name) > len(TEMPLATE_SUFFIX):
                with open(src, encoding="utf-8", newline="") as f:
                    text = render(f.read(), values, key_text,
                                  origin=os.path.relpath(src, source))
                out = os.path.join(out_folder, name[:-len(TEMPLATE_SUFFIX)])
                with open(out, "w", encoding="utf-8", newline="") as f:
                    f.write(text)
            else:
                shutil.copyfile(src, os.path.join(out_folder, name))
