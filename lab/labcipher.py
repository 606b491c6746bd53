#!/usr/bin/python3
"""The program's string cipher, re-implemented for the lab with the openssl CLI.

Key: a Base64 "key text"; its decoded bytes pick the AES key size
(>= 32 bytes: AES-256, 24..31: AES-192, 16..23: AES-128, using the first
32/24/16 bytes).

Encipher text t:
  plain = UTF-8(t) + 15 random characters from 'A'..'^' (codes 65..94)
  the whole 16-byte blocks of plain are AES-CBC encrypted with a zero IV
  and no block padding; the remaining len(plain) % 16 bytes follow as they are
  result = standard Base64 with '=' padding, in lines of 76 characters.

Decipher reverses this and drops the 15 trailing characters.

Command line (stdin to stdout):
  labcipher.py encrypt --key-text K   text in, Base64 lines (and a final newline) out
  labcipher.py decrypt --key-text K   Base64 in (line breaks ignored), text out
  labcipher.py genkey                 prints a fresh key text
"""

import argparse
import base64
import binascii
import secrets
import subprocess
import sys

BLOCK = 16
PAD_COUNT = 15
PAD_FIRST, PAD_LAST = 65, 94  # 'A' .. '^'
LINE_LENGTH = 76
OPENSSL = "openssl"


class CipherError(ValueError):
    pass


def key_bytes(key_text):
    """Return the AES key chosen by the key text (16, 24 or 32 bytes)."""
    try:
        raw = base64.b64decode("".join(key_text.split()), validate=True)
    except (binascii.Error, ValueError) as e:
        raise CipherError(f"key text is not valid Base64: {e}") from None
    for size in (32, 24, 16):
        if len(raw) >= size:
            return raw[:size]
    raise CipherError(f"key text decodes to {len(raw)} bytes; at least 16 are needed")


def aes_cbc(data, key, decrypt=False):
    """AES-CBC over whole blocks with a zero IV and no padding, via openssl."""
    if len(data) % BLOCK:
        raise CipherError("AES-CBC input must be whole 16-byte blocks")
    if not data:
        return b""
    cmd = [OPENSSL, "enc", f"-aes-{len(key) * 8}-cbc", "-nopad",
           "-K", key.hex(), "-iv", "00" * BLOCK]
    if decrypt:
        cmd.append("-d")
    try:
        done = subprocess.run(cmd, input=data, capture_output=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise CipherError(f"cannot run openssl: {e}") from None
    if done.returncode != 0 or len(done.stdout) != len(data):
        raise CipherError("openssl enc failed: "
                          + done.stderr.decode(errors="replace").strip())
    return done.stdout


def padding():
    span = PAD_LAST - PAD_FIRST + 1
    return bytes(PAD_FIRST + secrets.randbelow(span) for _ in range(PAD_COUNT))


def wrap_lines(text, width=LINE_LENGTH):
    return "\n".join(text[i:i + width] for i in range(0, len(text), width))


def encipher(text, key_text):
    key = key_bytes(key_text)
    plain = text.encode("utf-8") + padding()
    whole = len(plain) - len(plain) % BLOCK
    data = aes_cbc(plain[:whole], key) + plain[whole:]
    return wrap_lines(base64.b64encode(data).decode("ascii"))


def decipher(b64text, key_text):
    key = key_bytes(key_text)
    try:
        data = base64.b64decode("".join(b64text.split()), validate=True)
    except (binascii.Error, ValueError) as e:
        raise CipherError(f"enciphered text is not valid Base64: {e}") from None
    if len(data) < PAD_COUNT:
        raise CipherError("enciphered text is too short")
    whole = len(data) - len(data) % BLOCK
    plain = aes_cbc(data[:whole], key, decrypt=True) + data[whole:]
    try:
        return plain[:-PAD_COUNT].decode("utf-8")
    except UnicodeDecodeError:
        raise CipherError("deciphered bytes are not UTF-8 (wrong key?)") from None


def new_key_text():
    """A fresh key text: 34 random bytes in Base64 (48 characters)."""
    return base64.b64encode(secrets.token_bytes(34)).decode("ascii")


def main(argv=None):
    parser = argparse.ArgumentParser(description="The program's string cipher.")
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("encrypt", "decrypt"):
        p = sub.add_parser(name)
        p.add_argument("--key-text", required=True)
    sub.add_parser("genkey")
    args = parser.parse_args(argv)
    try:
        if args.command == "genkey":
            print(new_key_text())
        elif args.command == "encrypt":
            text = sys.stdin.buffer.read().decode("utf-8")
            sys.stdout.write(encipher(text, args.key_text) + "\n")
        else:
            text = sys.stdin.buffer.read().decode("ascii", errors="replace")
            sys.stdout.buffer.write(decipher(text, args.key_text).encode("utf-8"))
    except (CipherError, UnicodeDecodeError) as e:
        print(f"labcipher: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
