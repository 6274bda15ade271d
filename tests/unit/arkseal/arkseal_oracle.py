#!/usr/bin/python3
"""An independent reader and writer of .enc.k5 containers, for cross-checking the C++ code.

Built on other parts than the C++ side: Python's cryptography package (HKDF, ChaCha20-Poly1305 with
HChaCha20 written out here to make XChaCha20), the zstd command-line tool, and a BLAKE3 written out here.

  arkseal_oracle.py open CONTAINER KEY DEST   restores the files and prints the manifest as JSON
  arkseal_oracle.py seal FOLDER OUTPUT        seals a folder and prints the recovery key
"""
import json
import os
import struct
import subprocess
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

CONTEXT_LABEL = b"k5-container1"
KEYWRAP_LABEL = b"k5-dek-wrap-v1"
META_LABEL = b"k5-stream-meta"
CONTENT_LABEL = b"k5-stream-dat"
ALPHABET = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"
CHUNK = 1 << 20
M32 = 0xFFFFFFFF


def rotr(x, n):
    return ((x >> n) | (x << (32 - n))) & M32


def blake3(data):
    """BLAKE3 of at most one chunk (1024 bytes), which is all a recovery key needs."""
    assert len(data) <= 1024
    iv = [0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A, 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19]
    perm = [2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8]

    def g(s, a, b, c, d, x, y):
        s[a] = (s[a] + s[b] + x) & M32; s[d] = rotr(s[d] ^ s[a], 16)
        s[c] = (s[c] + s[d]) & M32; s[b] = rotr(s[b] ^ s[c], 12)
        s[a] = (s[a] + s[b] + y) & M32; s[d] = rotr(s[d] ^ s[a], 8)
        s[c] = (s[c] + s[d]) & M32; s[b] = rotr(s[b] ^ s[c], 7)

    def compress(cv, block, length, flags):
        m = list(struct.unpack("<16I", block.ljust(64, b"\0")))
        s = cv[:] + iv[:4] + [0, 0, length, flags]
        for r in range(7):
            g(s, 0, 4, 8, 12, m[0], m[1]); g(s, 1, 5, 9, 13, m[2], m[3])
            g(s, 2, 6, 10, 14, m[4], m[5]); g(s, 3, 7, 11, 15, m[6], m[7])
            g(s, 0, 5, 10, 15, m[8], m[9]); g(s, 1, 6, 11, 12, m[10], m[11])
            g(s, 2, 7, 8, 13, m[12], m[13]); g(s, 3, 4, 9, 14, m[14], m[15])
            m = [m[p] for p in perm]
        return [s[i] ^ s[i + 8] for i in range(8)]

    blocks = [data[i:i + 64] for i in range(0, len(data), 64)] or [b""]
    cv = iv[:]
    for i, block in enumerate(blocks):
        flags = (1 if i == 0 else 0) | (2 | 8 if i == len(blocks) - 1 else 0)
        cv = compress(cv, block, len(block), flags)
    return struct.pack("<8I", *cv)


def hchacha20(key, nonce16):
    s = list(struct.unpack("<4I", b"expand 32-byte k")) + list(struct.unpack("<8I", key)) + list(struct.unpack("<4I", nonce16))

    def qr(a, b, c, d):
        s[a] = (s[a] + s[b]) & M32; s[d] = rotr(s[d] ^ s[a], 16)
        s[c] = (s[c] + s[d]) & M32; s[b] = rotr(s[b] ^ s[c], 20)
        s[a] = (s[a] + s[b]) & M32; s[d] = rotr(s[d] ^ s[a], 24)
        s[c] = (s[c] + s[d]) & M32; s[b] = rotr(s[b] ^ s[c], 25)

    for _ in range(10):
        qr(0, 4, 8, 12); qr(1, 5, 9, 13); qr(2, 6, 10, 14); qr(3, 7, 11, 15)
        qr(0, 5, 10, 15); qr(1, 6, 11, 12); qr(2, 7, 8, 13); qr(3, 4, 9, 14)
    return struct.pack("<8I", *(s[0:4] + s[12:16]))


def xchacha(key, nonce24):
    return ChaCha20Poly1305(hchacha20(key, nonce24[:16])), b"\0" * 4 + nonce24[16:]


def seal(key, nonce24, plain, aad):
    aead, n = xchacha(key, nonce24)
    return aead.encrypt(n, plain, aad)


def unseal(key, nonce24, cipher, aad):
    aead, n = xchacha(key, nonce24)
    return aead.decrypt(n, cipher, aad)


def hkdf(ikm, salt, info, length):
    return HKDF(algorithm=hashes.SHA256(), length=length, salt=salt, info=info).derive(ikm)


def zstd(args, data):
    return subprocess.run(["zstd", "-q", "-c"] + args, input=data, stdout=subprocess.PIPE, check=True).stdout


def key_text(secret):
    bits = "".join(format(b, "08b") for b in secret) + "0000"
    data = "".join(ALPHABET[int(bits[i:i + 5], 2)] for i in range(0, 260, 5))
    text = data + "".join(ALPHABET[b >> 3] for b in blake3(data.encode())[:8])
    return "-".join(text[i:i + 4] for i in range(0, 60, 4))


def key_secret(text):
    text = text.replace("-", "").upper()
    assert len(text) == 60 and key_text_checksum(text[:52]) == text[52:], "bad key"
    bits = "".join(format(ALPHABET.index(c), "05b") for c in text[:52])
    return bytes(int(bits[i:i + 8], 2) for i in range(0, 256, 8))


def key_text_checksum(data):
    return "".join(ALPHABET[b >> 3] for b in blake3(data.encode())[:8])


class Stream:
    def __init__(self, dek, label):
        self.key, self.prefix, self.counter = dek, hkdf(dek, None, label, 24)[:20], 0

    def nonce(self):
        n = self.prefix + struct.pack(">I", self.counter)
        self.counter += 1
        return n


def put_uint(out, v):
    if v <= 250: out.append(v)
    elif v <= 0xFFFF: out += b"\xfb" + struct.pack("<H", v)
    elif v <= M32: out += b"\xfc" + struct.pack("<I", v)
    else: out += b"\xfd" + struct.pack("<Q", v)


def put_text(out, s):
    b = s.encode()
    put_uint(out, len(b))
    out += b


class Reader:
    def __init__(self, b):
        self.b, self.p = b, 0

    def take(self, n):
        assert self.p + n <= len(self.b), "manifest ends early"
        self.p += n
        return self.b[self.p - n:self.p]

    def uint(self):
        m = self.take(1)[0]
        return {251: lambda: struct.unpack("<H", self.take(2))[0], 252: lambda: struct.unpack("<I", self.take(4))[0],
                253: lambda: struct.unpack("<Q", self.take(8))[0]}.get(m, lambda: m)()

    def text(self):
        return self.take(self.uint()).decode()

    def time(self):
        return [self.uint(), self.uint()]


def decode_manifest(b):
    r = Reader(b)
    idx = {"root_name": r.text(), "entries": []}
    for _ in range(r.uint()):
        e = {"path": r.text()}
        e["source"] = r.text() if r.take(1)[0] else None
        e["size"], e["mode"], e["modified"], e["is_dir"] = r.uint(), r.uint(), r.time(), r.take(1)[0] == 1
        idx["entries"].append(e)
    idx["total_size"], idx["created_at"] = r.uint(), r.time()
    return idx


def open_container(path, key, dest):
    data = open(path, "rb").read()
    assert data[:8] == b"ENCK5\0\0\0" and struct.unpack("<HIH", data[8:16]) in [(1, 132, f) for f in range(8)]
    compressed = struct.unpack("<H", data[14:16])[0] & 2
    salt, wrap_nonce, wrapped = data[20:36], data[60:84], data[84:132]
    dek = unseal(hkdf(key_secret(key), salt, CONTEXT_LABEL, 32), wrap_nonce, wrapped, KEYWRAP_LABEL)
    pos = 136
    meta, content = Stream(dek, META_LABEL), Stream(dek, CONTENT_LABEL)

    def records():
        nonlocal pos
        while pos < len(data):
            n = struct.unpack("<I", data[pos:pos + 4])[0]
            pos += 4 + n
            assert pos <= len(data), "truncated"
            yield data[pos - n:pos], pos == len(data)

    def plain(stream, cipher, last):
        p = unseal(stream.key, stream.nonce(), cipher, bytes([1 if last else 0]))
        return zstd(["-d"], p) if compressed and p else p

    count = struct.unpack("<I", data[132:136])[0]
    manifest, it = b"", records()
    for i in range(count):
        cipher, _ = next(it)
        manifest += plain(meta, cipher, i == count - 1)
    idx = decode_manifest(manifest)
    stream = b"".join(plain(content, c, last) for c, last in it)
    at = 0
    for e in idx["entries"]:
        target = os.path.join(dest, e["path"])
        if e["is_dir"]:
            os.makedirs(target, exist_ok=True)
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(stream[at:at + e["size"]])
        at += e["size"]
    assert at == len(stream) == idx["total_size"], "content length differs from the manifest"
    for e in idx["entries"]:
        target = os.path.join(dest, e["path"])
        os.chmod(target, e["mode"] & 0o777)
        os.utime(target, ns=(os.stat(target).st_atime_ns, e["modified"][0] * 10**9 + e["modified"][1]))
    print(json.dumps(idx))


def seal_folder(folder, output):
    folder = folder.rstrip("/")
    parent, root_name = os.path.dirname(folder), os.path.basename(folder)
    entries, pieces = [], []
    for here, dirs, files in os.walk(folder):
        dirs.sort()
        for name in [here] + sorted(os.path.join(here, f) for f in files):
            st = os.stat(name)
            is_dir = name == here
            entries.append((os.path.relpath(name, parent), name, 0 if is_dir else st.st_size, st.st_mode,
                            st.st_mtime_ns, is_dir))
            if not is_dir:
                body = open(name, "rb").read()
                pieces += [body[i:i + CHUNK] for i in range(0, len(body), CHUNK)] or [b""]
    manifest = bytearray()
    put_text(manifest, root_name)
    put_uint(manifest, len(entries))
    for path, source, size, mode, mtime, is_dir in entries:
        put_text(manifest, path)
        manifest.append(1)
        put_text(manifest, source)
        put_uint(manifest, size)
        put_uint(manifest, mode)
        put_uint(manifest, mtime // 10**9)
        put_uint(manifest, mtime % 10**9)
        manifest.append(1 if is_dir else 0)
    put_uint(manifest, sum(e[2] for e in entries))
    put_uint(manifest, 1_700_000_000)
    put_uint(manifest, 0)

    secret, salt, dek = os.urandom(32), os.urandom(16), os.urandom(32)
    base_nonce, wrap_nonce = os.urandom(24), os.urandom(24)
    wrapped = seal(hkdf(secret, salt, CONTEXT_LABEL, 32), wrap_nonce, dek, KEYWRAP_LABEL)
    out = bytearray(b"ENCK5\0\0\0" + struct.pack("<HIHB3x", 1, 132, 7, 1) + salt + base_nonce + wrap_nonce + wrapped)

    def record(stream, piece, last):
        body = seal(stream.key, stream.nonce(), zstd(["-3"], piece) if piece else b"", bytes([1 if last else 0]))
        out.extend(struct.pack("<I", len(body)) + body)

    meta_slices = [bytes(manifest[i:i + CHUNK]) for i in range(0, len(manifest), CHUNK)] or [b""]
    out.extend(struct.pack("<I", len(meta_slices)))
    meta, content = Stream(dek, META_LABEL), Stream(dek, CONTENT_LABEL)
    for i, s in enumerate(meta_slices):
        record(meta, s, i == len(meta_slices) - 1)
    for i, p in enumerate(pieces or [b""]):
        record(content, p, i == max(len(pieces), 1) - 1)
    open(output, "wb").write(out)
    print(key_text(secret))


if __name__ == "__main__":
    assert blake3(b"abc").hex() == "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85"
    if sys.argv[1] == "open":
        open_container(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "seal":
        seal_folder(sys.argv[2], sys.argv[3])
