#!/usr/bin/env python3
"""A hostile sync back-end on 127.0.0.1 for tests: an S3 bucket "endless" that never stops paging (one key a
page), "wide" whose pages of 1,000 keys never end, "stall" that takes writes but answers a listing of
sync objects only after a minute, and WebDAV collections "/huge/" (1,000,000 entries, about
150 MB) and "/many/" (the collection and 100,001 short entries). Prints "listening on 127.0.0.1:<port>" once ready."""
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urlparse(self.path)
        if url.path.startswith("/stall"):
            if "prefix=k5" in url.query:
                time.sleep(60)
            return self.answer(200, b"<?xml version=\"1.0\"?><ListBucketResult><IsTruncated>false</IsTruncated>"
                                    b"</ListBucketResult>")
        token = int(parse_qs(url.query).get("continuation-token", ["0"])[0])
        keys_a_page = 1000 if url.path.startswith("/wide") else 1
        keys = "".join(
            f"<Contents><Key>k5c-{token * keys_a_page + i:032x}</Key></Contents>" for i in range(keys_a_page))
        self.answer(200, (f"<?xml version=\"1.0\"?><ListBucketResult><IsTruncated>true</IsTruncated>{keys}"
                          f"<NextContinuationToken>{token + 1}</NextContinuationToken></ListBucketResult>").encode())

    def do_PUT(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.answer(200, b"")

    def do_DELETE(self):
        self.answer(204, b"")

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_PROPFIND(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        count = 1_000_000 if self.path.startswith("/huge") else 100_002
        self.send_response(207)
        self.send_header("Content-Type", "application/xml")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        try:
            self.chunk(b'<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">')
            for start in range(0, count, 1000):
                self.chunk("".join(f"<d:response><d:href>/k5/k5c-{i:032x}</d:href></d:response>"
                                   for i in range(start, min(count, start + 1000))).encode())
            self.chunk(b"</d:multistatus>")
            self.chunk(b"")
        except (BrokenPipeError, ConnectionResetError):
            pass

    def chunk(self, data):
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(f"listening on 127.0.0.1:{server.server_address[1]}", flush=True)
server.serve_forever()
