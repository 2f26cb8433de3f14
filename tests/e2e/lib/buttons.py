#!/usr/bin/python3
"""Prints the push buttons drawn inside x,y,width,height of the X screen as JSON boxes, left to
right: each button's top edge is a run of dark border pixels at least 40 wide, which neither text
nor a close cross draws."""
import json
import os
import sys

from PIL import ImageGrab

x, y, w, h = (int(v) for v in sys.argv[1].split(","))
image = ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("L").crop((x, y, x + w, y + h))


def runs(row):
    found, start = [], None
    for col in range(w + 1):
        dark = col < w and image.getpixel((col, row)) < 200
        if dark and start is None:
            start = col
        elif not dark and start is not None:
            # A run as wide as the box is its frame, not a button.
            if 40 <= col - start < w - 20:
                found.append((start, col))
            start = None
    return found


rows = [(row, runs(row)) for row in range(h)]
edges = [(row, found) for row, found in rows if found]
buttons = []
if edges:
    top, found = edges[0]
    # The bottom edge: the last row with the same runs.
    bottom = max(row for row, other in edges if other == found)
    buttons = [{"x": x + a, "y": y + top, "w": b - a, "h": bottom - top} for a, b in found]
print(json.dumps(buttons))
