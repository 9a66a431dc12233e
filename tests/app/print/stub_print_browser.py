#!/usr/bin/env python3
# A stand-in for the print browser that speaks just enough of the DevTools pipe (commands on
# descriptor 3, replies on 4, each JSON text ended by NUL) to carry a print job, and misbehaves
# at the print on cue: the cue file named by DDD_STUB_CUE holds one of
#   ok      a small valid PDF
#   hang    no answer at all
#   exit    the process ends
#   error   an error reply
#   nopdf   data that is no PDF
#   old     "method not found"
#   navfail every load fails
#   setfail the page's content is refused, the navigation to it works
import base64, json, os, sys

cue_file = os.environ.get("DDD_STUB_CUE", "")


def cue():
    try:
        with open(cue_file) as f:
            return f.read().strip() or "ok"
    except OSError:
        return "ok"


PDF = (b"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
       b"3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595.92 841.92]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n")

out = os.fdopen(4, "wb", buffering=0)
inp = os.fdopen(3, "rb", buffering=0)


def send(obj):
    out.write(json.dumps(obj).encode() + b"\0")


def reply(msg, result):
    r = {"id": msg["id"], "result": result}
    if "sessionId" in msg:
        r["sessionId"] = msg["sessionId"]
    send(r)


def error(msg, code, text):
    send({"id": msg["id"], "error": {"code": code, "message": text}})


targets = 0
buf = b""
while True:
    chunk = inp.read(65536)
    if not chunk:
        sys.exit(0)
    buf += chunk
    while b"\0" in buf:
        raw, buf = buf.split(b"\0", 1)
        msg = json.loads(raw)
        method = msg.get("method", "")
        mode = cue()
        if method == "Target.createTarget":
            targets += 1
            reply(msg, {"targetId": "T%d" % targets})
        elif method == "Target.attachToTarget":
            reply(msg, {"sessionId": "S" + msg["params"]["targetId"]})
        elif method == "Page.navigate":
            if mode == "navfail":
                reply(msg, {"frameId": "F", "errorText": "net::ERR_FAILED"})
            else:
                reply(msg, {"frameId": "F"})
                send({"method": "Page.loadEventFired", "params": {"timestamp": 1}, "sessionId": msg["sessionId"]})
        elif method == "Page.setDocumentContent" and mode in ("navfail", "setfail"):
            error(msg, -32000, "Frame not found")
        elif method == "Runtime.evaluate" and msg["params"]["expression"].startswith("document.readyState"):
            reply(msg, {"result": {"type": "boolean", "value": True}})
        elif method == "Runtime.evaluate":
            reply(msg, {"result": {"type": "number", "value": 100}})
        elif method == "Page.printToPDF":
            if mode == "hang":
                continue
            if mode == "exit":
                sys.exit(3)
            if mode == "error":
                error(msg, -32000, "Printing failed")
            elif mode == "old":
                error(msg, -32601, "'Page.printToPDF' wasn't found")
            elif mode == "nopdf":
                reply(msg, {"data": base64.b64encode(b"<html>not a pdf</html>").decode()})
            else:
                reply(msg, {"data": base64.b64encode(PDF).decode()})
        elif method == "Browser.close":
            sys.exit(0)
        else:
            reply(msg, {})
