#!/usr/bin/python3
"""The device names the web server keeps out of its list of flights are
the host's own (host/core/files.cpp, DEVICES), so that a flight the page
offers is one the host opens.

usage: check_devices.py SOURCE_DIR
"""
import ast
import re
import sys

source = sys.argv[1]
with open(source + "/host/core/files.cpp", encoding="utf-8") as f:
    text = f.read()
array = re.search(r"DEVICES\[\] = \{(.*?)\};", text, re.S)
if array is None:
    sys.exit("files.cpp: no DEVICES array")
host = {ast.literal_eval('b"%s"' % s).decode("utf-8") for s in re.findall(r'"((?:[^"\\]|\\.)*)"', array.group(1))}
with open(source + "/host/web/server.py", encoding="utf-8") as f:
    line = next((l for l in f if l.startswith("DEVICES = ")), None)
if line is None:
    sys.exit("server.py: no DEVICES line")
server = eval(line[len("DEVICES = "):], {})
if server != host:
    sys.exit("server.py's device names differ from files.cpp's: only the server's %s, only the host's %s"
             % (sorted(server - host), sorted(host - server)))
print("the server's %d device names are the host's" % len(host))
