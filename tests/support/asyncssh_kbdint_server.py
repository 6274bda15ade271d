#!/usr/bin/python3
"""A keyboard-interactive-only SSH server for tests, built on Debian's python3-asyncssh, on 127.0.0.1.

It puts `--prompts` questions in its first round (many, as a hostile server would), or, with one prompt,
asks for a one-time code and takes only `--code`; a wrong code is refused and may be tried again, as
OpenSSH's server allows. A login gets a shell that ends at once. Prints "port <n>" on its first line once it
listens.

    asyncssh_kbdint_server.py --user U --code C [--prompts N] [--log FILE]
"""
import argparse
import asyncio
import logging
import sys
import warnings

warnings.simplefilter("ignore")
import asyncssh  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("--user", required=True)
parser.add_argument("--code", required=True)
parser.add_argument("--prompts", type=int, default=1)
parser.add_argument("--log")
args = parser.parse_args()

if args.log:
    logging.basicConfig(filename=args.log, level=logging.DEBUG)
    asyncssh.set_debug_level(2)


class Server(asyncssh.SSHServer):
    def begin_auth(self, username):
        return True

    def kbdint_auth_supported(self):
        return True

    def get_kbdint_challenge(self, username, lang, submethods):
        prompts = [("Verification code %d: " % i, False) for i in range(args.prompts)]
        return "", "", "", prompts

    def validate_kbdint_response(self, username, responses):
        return username == args.user and list(responses) == [args.code]


def shell(process):
    process.exit(0)


async def main():
    server = await asyncssh.listen(
        "127.0.0.1",
        0,
        server_factory=Server,
        server_host_keys=[asyncssh.generate_private_key("ssh-ed25519")],
        process_factory=shell,
    )
    print("port", server.sockets[0].getsockname()[1], flush=True)
    await server.wait_closed()


try:
    asyncio.run(main())
except KeyboardInterrupt:
    sys.exit(0)
