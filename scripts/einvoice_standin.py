#!/usr/bin/env python3
"""A local stand-in for the electronic-invoice gateway, for the demo only.

Answers every POST of the receipt window the way the gateway does: a reply that says 成功 and
carries, between <content> and </content>, Base64 text of a GBK XML document with the issued
invoice's FP_DM, FP_HM, PDF_URL and SP_URL. GET /pdf/<number>.pdf serves a one-page PDF naming
the invoice. Listens on 127.0.0.1 only; ends by itself once the process --watch names is gone.
"""
import argparse
import base64
import os
import re
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def tiny_pdf(text):
    content = ("BT /F1 14 Tf 72 720 Td (%s) Tj ET" % text).encode("latin-1")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


class Gateway:
    def __init__(self, state_file, port):
        self.state_file = state_file
        self.port = port
        self.lock = threading.Lock()

    def next_number(self):
        # invoice numbers go on across restarts: the demo database keeps the ones issued
        with self.lock:
            try:
                with open(self.state_file) as f:
                    n = int(f.read().strip() or "0")
            except (OSError, ValueError):
                n = 0
            n += 1
            with open(self.state_file, "w") as f:
                f.write(str(n))
            return n

    def reply(self, body):
        n = self.next_number()
        code, number = "044001900111", "%08d" % n
        pdf = "http://127.0.0.1:%d/pdf/%s.pdf" % (self.port, number)
        xml = ("<?xml version=\"1.0\" encoding=\"GBK\"?><RESPONSE_FPXXXZ>"
               "<FPQQLSH>DEMO%08d</FPQQLSH><FP_DM>%s</FP_DM><FP_HM>%s</FP_HM>"
               "<JYM>%05d</JYM><PDF_URL><![CDATA[%s]]></PDF_URL><SP_URL></SP_URL>"
               "</RESPONSE_FPXXXZ>") % (n, code, number, n, pdf)
        content = base64.b64encode(xml.encode("gbk")).decode("ascii")
        size = re.search(r"size='(\d+)'", body)
        items = size.group(1) if size else "?"
        return ("<returnStateInfo><returnCode>0000</returnCode>"
                "<returnMessage>开具成功（演示网关，%s 行）</returnMessage></returnStateInfo>"
                "<content>%s</content>") % (items, content)


def handler_for(gateway):
    class Handler(BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            raw = self.rfile.read(length)
            body = urllib.parse.unquote_to_bytes(raw).decode("utf-8", "replace")
            answer = gateway.reply(body).encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

        def do_GET(self):
            m = re.fullmatch(r"/pdf/(\d+)\.pdf", self.path)
            if not m:
                self.send_error(404)
                return
            data = tiny_pdf("Demo invoice %s" % m.group(1))
            self.send_response(200)
            self.send_header("Content-Type", "application/pdf")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, fmt, *args):
            pass

    return Handler


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--port", type=int, default=18631)
    ap.add_argument("--state", required=True, help="file that keeps the last invoice number")
    ap.add_argument("--watch", type=int, help="end when this process has ended")
    args = ap.parse_args()
    gateway = Gateway(args.state, args.port)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), handler_for(gateway))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    while True:
        time.sleep(1)
        if args.watch:
            try:
                os.kill(args.watch, 0)
            except ProcessLookupError:
                break
            except PermissionError:
                pass
    server.shutdown()


if __name__ == "__main__":
    main()
