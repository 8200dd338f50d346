"""Writes a cartridge image as a script that sets window.CorvaneDemoImage to
its bytes in base64: a page opened from file:// may not fetch files beside it,
but it may load scripts."""
import base64
import sys

with open(sys.argv[1], "rb") as f:
    data = base64.b64encode(f.read()).decode("ascii")
with open(sys.argv[2], "w") as f:
    f.write("window.CorvaneDemoImage = \"%s\";\n" % data)
