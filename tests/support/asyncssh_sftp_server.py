#!/usr/bin/python3
"""An SFTP server for tests, built on Debian's python3-asyncssh, listening on 127.0.0.1.

asyncssh keeps sending channel data after it has asked for new keys, where OpenSSH's server waits for
them: the server tests meet that with. It serves the real file system, accepts one user and password,
asks for new keys every `--rekey-bytes` (asyncssh's own default, 1 GB, when left out), opens local
forwards to 127.0.0.1, writes its host key's public half to "host_key.pub" beside the log and prints
"port <n>" on its first line once it listens.

    asyncssh_sftp_server.py --user U --password P [--rekey-bytes N] [--log FILE]
"""
import argparse
import asyncio
import logging
import os
import sys
import warnings

warnings.simplefilter("ignore")  # the deprecation notes of old ciphers asyncssh still imports
import asyncssh  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--user", required=True)
parser.add_argument("--password", required=True)
parser.add_argument("--rekey-bytes", type=int)
parser.add_argument("--log")
args = parser.parse_args()

if args.log:
    logging.basicConfig(filename=args.log, level=logging.DEBUG)
    asyncssh.set_debug_level(2)


class Server(asyncssh.SSHServer):
    def begin_auth(self, username):
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, password):
        return username == args.user and password == args.password

    def connection_requested(self, dest_host, dest_port, orig_host, orig_port):
        return dest_host == "127.0.0.1"  # this machine's ports only


async def main():
    options = {}
    if args.rekey_bytes:
        options["rekey_bytes"] = args.rekey_bytes
    host_key = asyncssh.generate_private_key("ssh-ed25519")
    if args.log:
        host_key.write_public_key(os.path.join(os.path.dirname(args.log), "host_key.pub"))
    server = await asyncssh.listen(
        "127.0.0.1",
        0,
        server_factory=Server,
        server_host_keys=[host_key],
        sftp_factory=True,
        allow_scp=False,
        **options,
    )
    print("port", server.sockets[0].getsockname()[1], flush=True)
    await server.wait_closed()


try:
    asyncio.run(main())
except KeyboardInterrupt:
    sys.exit(0)
