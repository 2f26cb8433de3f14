#!/usr/bin/python3
"""Saves the X screen, or one window of it given as x,y,width,height, as a PNG."""
import os
import sys

from PIL import ImageGrab

box = tuple(int(v) for v in sys.argv[2].split(",")) if len(sys.argv) > 2 else None
image = ImageGrab.grab(xdisplay=os.environ["DISPLAY"])
if box:
    x, y, w, h = box
    image = image.crop((x, y, x + w, y + h))
image.save(sys.argv[1])
