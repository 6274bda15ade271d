#!/usr/bin/python3
"""A small SFTP version 3 server for tests, run by sshd as its "sftp" subsystem.

It serves the real file system (as the logged-in user) and bends its answers as the scenario file
(its one argument, JSON) asks: which extensions and limits it announces, attributes left out, short
reads, READDIR batch sizes, extra names slipped into listings, status messages of failures, delayed
replies, a server gone mid-transfer, listings that never end. Every
request is logged, one line each, to the scenario's "log" file.
"""
import json
import os
import stat
import struct
import sys
import time

scenario = json.load(open(sys.argv[1]))
log = open(scenario["log"], "a", buffering=1, errors="backslashreplace")
inp = sys.stdin.buffer
out = sys.stdout.buffer

def note(text):
    log.write(text + "\n")

def read_exact(n):
    data = b""
    while len(data) < n:
        chunk = inp.read(n - len(data))
        if not chunk:
            sys.exit(0)
        data += chunk
    return data

class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0
    def u32(self):
        v = struct.unpack(">I", self.data[self.pos:self.pos + 4])[0]; self.pos += 4; return v
    def u64(self):
        v = struct.unpack(">Q", self.data[self.pos:self.pos + 8])[0]; self.pos += 8; return v
    def bytes(self):
        n = self.u32(); v = self.data[self.pos:self.pos + n]; self.pos += n; return v
    def text(self):
        return self.bytes().decode("utf-8", "surrogateescape")

def s(b):
    if isinstance(b, str):
        b = b.encode("utf-8", "surrogateescape")
    return struct.pack(">I", len(b)) + b

def send(ptype, body):
    out.write(struct.pack(">IB", len(body) + 1, ptype) + body)
    out.flush()

def attrs(st):
    omit = scenario.get("omit_attrs", [])
    flags, body = 0, b""
    if "size" not in omit:
        flags |= 1; body += struct.pack(">Q", st.st_size)
    if "permissions" not in omit:
        flags |= 4; body += struct.pack(">I", st.st_mode)
    if "mtime" not in omit:
        flags |= 8; body += struct.pack(">II", int(st.st_atime), int(st.st_mtime))
    return struct.pack(">I", flags) + body

def status(rid, code, message=None):
    names = ["Success", "End of file", "No such file", "Permission denied", "Failure"]
    if message is None:
        message = names[code] if code < len(names) else "Failure"
    send(101, struct.pack(">II", rid, code) + s(message) + s(""))

def os_status(rid, err):
    code = {2: 2, 13: 3}.get(err.errno, 4)
    status(rid, code, scenario.get("os_messages") and os.strerror(err.errno) or None)

handles, next_handle = {}, [0]
endless = [0]  # batches of an endless listing so far
reads = [0]

def new_handle(obj):
    next_handle[0] += 1
    h = str(next_handle[0]).encode()
    handles[h] = obj
    return h

def delay_for(path, kind="slow_paths"):
    ms = scenario.get(kind, {}).get(path)
    if ms:
        time.sleep(ms / 1000.0)

head = read_exact(5)
length, ptype = struct.unpack(">IB", head)
read_exact(length - 1)
note("INIT")
if scenario.get("silent"):
    while inp.read(65536):
        pass
    sys.exit(0)
version = struct.pack(">I", 3)
for name, ver in scenario.get("extensions", []):
    version += s(name) + s(ver)
send(2, version)

while True:
    length, ptype = struct.unpack(">IB", read_exact(5))
    r = Reader(read_exact(length - 1))
    rid = r.u32()
    try:
        if ptype == 3:  # OPEN
            path = r.text(); flags = r.u32()
            note("OPEN %s flags=%#x" % (path, flags))
            delay_for(path, "slow_opens")
            mode = os.O_RDONLY
            if flags & 2:
                mode = os.O_RDWR if flags & 1 else os.O_WRONLY
            if flags & 8: mode |= os.O_CREAT
            if flags & 0x10: mode |= os.O_TRUNC
            fd = os.open(path, mode, 0o644)
            send(102, struct.pack(">I", rid) + s(new_handle(("file", fd))))
        elif ptype == 4:  # CLOSE
            h = r.bytes(); note("CLOSE")
            kind, obj = handles.pop(h)
            if kind == "file":
                os.close(obj)
            status(rid, 0)
        elif ptype == 5:  # READ
            h = r.bytes(); off = r.u64(); n = r.u32()
            note("READ len=%d" % n)
            reads[0] += 1
            if reads[0] > scenario.get("exit_after_reads", reads[0]):
                sys.exit(0)  # the server goes away mid-transfer
            data = os.pread(handles[h][1], min(n, scenario.get("read_at_most", n)), off)
            if data:
                send(103, struct.pack(">I", rid) + s(data))
            else:
                status(rid, 1)
        elif ptype == 6:  # WRITE
            h = r.bytes(); off = r.u64(); data = r.bytes()
            note("WRITE len=%d" % len(data))
            os.pwrite(handles[h][1], data, off)
            status(rid, 0)
        elif ptype in (7, 17):  # LSTAT, STAT
            path = r.text()
            note("%s %s" % ("STAT" if ptype == 17 else "LSTAT", path))
            delay_for(path)
            fake = scenario.get("extra_names", {})
            base = os.path.basename(path)
            if any(path.endswith("/" + n) or path == n for n in fake):
                send(105, struct.pack(">I", rid) + attrs(os.stat("/etc/hostname")))
            elif path in scenario.get("odd_status", {}):
                status(rid, scenario["odd_status"][path], "odd")
            else:
                st = os.stat(path) if ptype == 17 else os.lstat(path)
                send(105, struct.pack(">I", rid) + attrs(st))
        elif ptype == 8:  # FSTAT
            h = r.bytes(); note("FSTAT")
            send(105, struct.pack(">I", rid) + attrs(os.fstat(handles[h][1])))
        elif ptype == 11:  # OPENDIR
            path = r.text(); note("OPENDIR %s" % path)
            names = [".", ".."] + sorted(os.listdir(path)) + list(scenario.get("extra_names", {}))
            handles_key = new_handle(("dir", (path, names)))
            send(102, struct.pack(">I", rid) + s(handles_key))
        elif ptype == 12:  # READDIR
            h = r.bytes(); note("READDIR")
            path, names = handles[h][1]
            if scenario.get("endless_listing"):
                # A listing that never ends: fresh names in every batch, each after the given pause.
                time.sleep(scenario.get("listing_pause_ms", 0) / 1000.0)
                endless[0] += 1
                names = ["n%d-%d" % (endless[0], i) for i in range(scenario.get("batch", 100))]
            if not names:
                status(rid, 1)
            else:
                batch = scenario.get("batch", 100)
                take, rest = names[:batch], names[batch:]
                handles[h] = ("dir", (path, rest))
                body = struct.pack(">II", rid, len(take))
                for n in take:
                    full = os.path.join(path, n)
                    st = os.lstat(full) if os.path.lexists(full) else os.stat("/etc/hostname")
                    body += s(n) + s(n) + attrs(st)
                send(104, body)
        elif ptype == 14:  # MKDIR
            path = r.text(); r.u32(); note("MKDIR %s" % path)
            try:
                os.mkdir(path)
                status(rid, 0)
            except OSError:
                status(rid, 4, scenario.get("mkdir_message", "Failure"))
        elif ptype == 15:  # RMDIR
            path = r.text(); note("RMDIR %s" % path); os.rmdir(path); status(rid, 0)
        elif ptype == 13:  # REMOVE
            path = r.text(); note("REMOVE %s" % path); os.unlink(path); status(rid, 0)
        elif ptype == 16:  # REALPATH
            path = r.text(); note("REALPATH %s" % path)
            real = os.path.realpath(path)
            send(104, struct.pack(">II", rid, 1) + s(real) + s(real) + struct.pack(">I", 0))
        elif ptype == 18:  # RENAME
            a = r.text(); b = r.text(); note("RENAME %s %s" % (a, b))
            if os.path.lexists(b):
                status(rid, 4, scenario.get("rename_message", "Failure"))
            else:
                os.rename(a, b); status(rid, 0)
        elif ptype == 200:  # EXTENDED
            name = r.text(); note("EXTENDED %s" % name)
            if name == "limits@openssh.com" and scenario.get("limits"):
                send(201, struct.pack(">IQQQQ", rid, *scenario["limits"]))
            elif name == "fsync@openssh.com":
                h = r.bytes(); os.fsync(handles[h][1]); status(rid, 0)
            else:
                status(rid, 8)
        else:
            note("UNSUPPORTED %d" % ptype)
            status(rid, 8)
    except OSError as e:
        os_status(rid, e)
