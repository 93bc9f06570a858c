#!/usr/bin/env python3
"""The folders are the program's layers: each may include the folders below
it and never one above, so that the pictures, the figures and the platform
layer can be built and tested without the popup or the application object."""

import os
import re
import unittest

SOURCE_DIR = os.environ.get("MERIDOT_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))

# From the top; a folder may include itself and any folder after it.
LAYERS = ["app", "ui", "label", "panel", "settings", "warnings", "metrics", "draw", "crash", "platform", "i18n"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/[^"]+"', re.M)


def sources(folder):
    directory = os.path.join(SOURCE_DIR, folder)
    for name in sorted(os.listdir(directory)):
        if name.endswith((".h", ".cpp")):
            yield os.path.join(folder, name), os.path.join(directory, name)


class FolderLayersTest(unittest.TestCase):
    def test_every_source_folder_has_its_place(self):
        folders = {entry for entry in os.listdir(SOURCE_DIR)
                   if os.path.isdir(os.path.join(SOURCE_DIR, entry)) and
                   any(n.endswith(".cpp") for n in os.listdir(os.path.join(SOURCE_DIR, entry)))}
        self.assertEqual(folders - {"tests", "bench", "build"} - {f for f in folders if f.startswith("build")},
                         set(LAYERS) & folders)

    def test_no_folder_includes_one_above_it(self):
        upward = []
        for rank, folder in enumerate(LAYERS):
            if not os.path.isdir(os.path.join(SOURCE_DIR, folder)):
                continue
            for shown, path in sources(folder):
                with open(path, encoding="utf-8") as f:
                    for included in INCLUDE.findall(f.read()):
                        if included in LAYERS and LAYERS.index(included) < rank:
                            upward.append("%s includes %s/" % (shown, included))
        self.assertEqual(upward, [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
