"""Headless demo: a panel with Meridot in it, and a screenshot of it."""
import os
import signal
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
os.environ.setdefault("MERIDOT_BIN", os.path.join(ROOT, "build", "Meridot"))
os.environ.setdefault("MERIDOT_ARTIFACTS", os.path.join(ROOT, "build", "demo"))

import harness  # noqa: E402

with harness.Desktop(width=1280, height=720) as d:
    meridot = d.start_meridot()
    time.sleep(5)
    path = d.panel_screenshot("meridot-panel")
    full = d.screenshot("meridot-screen")
    meridot.send_signal(signal.SIGTERM)
    meridot.wait(timeout=5)
print("panel screenshot:", path)
print("whole screen:", full)
