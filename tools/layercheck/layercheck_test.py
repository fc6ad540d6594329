#!/usr/bin/env python3
"""Cases for layercheck.py: small trees with one include each."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layercheck.py")

# (file, its text, whether the check must refuse it, text the report must hold)
CASES = [
    ("frame/a.cpp", '#include "platform/log.h"\n', False, ""),
    ("console/a.cpp", '#include "frame/state.h"\n#include "platform/log.h"\n', False, ""),
    ("frame/a.h", '#include "console/knob.h"\n', True, 'frame/a.h:1: includes "console/knob.h" of console/'),
    ("platform/a.cpp", '  #  include "frame/state.h"\n', True, "a folder above platform/"),
    ("console/a.cpp", '#include <modes/menu.h>\n', True, "of modes/"),
    ("modes/a.cpp", '#include "store/shop.h"\n', True, "of store/"),
    ("store/a.cpp", '#include "versus/match.h"\n', True, "of versus/"),
    ("versus/a.cpp", '#include "tutorials/intro.h"\n', True, "of tutorials/"),
    ("tutorials/a.cpp", '#include "app/app.h"\n', True, "of app/"),
    ("tutorials/a.cpp", '#include "versus/match.h"\n#include "store/shop.h"\n', False, ""),
    ("frame/sub/a.cpp", '#include "../../console/knob.h"\n', True, "of console/"),
    ("frame/a.cpp", '#include "local.h"\n', False, ""),
    ("tests/frame/a_test.cpp", '#include "console/knob.h"\n', True, "tests/frame/a_test.cpp:1"),
    ("tests/console/a_test.cpp", '#include "frame/state.h"\n#include "support/support.h"\n', False, ""),
    ("tests/app/a_test.cpp", '#include "tutorials/intro.h"\n#include "app/app.h"\n', False, ""),
    ("app/main.cpp", '#include "tutorials/intro.h"\n', False, ""),
    ("frame/a.cpp", "#include <SDL.h>\n", True, "private to platform/"),
    ("console/a.cpp", "#include <SDL2/SDL_mixer.h>\n", True, "private to platform/"),
    ("modes/a.cpp", "#include <curl/curl.h>\n", True, "private to platform/"),
    ("store/a.cpp", "#include <zip.h>\n", True, "private to platform/"),
    ("frame/a.cpp", "#include <sodium.h>\n#include <sndfile.h>\n", True, "<sodium.h>"),
    ("app/app.cpp", "#include <png.h>\n", True, "private to platform/"),
    ("tests/frame/a_test.cpp", "#include <SDL.h>\n", True, "private to platform/"),
    ("platform/sdl/a.cpp", "#include <SDL.h>\n#include <SDL_ttf.h>\n", False, ""),
    ("tests/platform/a_test.cpp", "#include <sndfile.h>\n", False, ""),
    ("bench/a.cpp", "#include <sndfile.h>\n", False, ""),
    ("frame/a.cpp", "#include <nlohmann/json.hpp>\n#include <pugixml.hpp>\n#include <vector>\n", False, ""),
    ("frame/a.cpp", '// #include "console/knob.h" is what we do not do\n', False, ""),
]


class LayerCheckCases(unittest.TestCase):
    def test_cases(self):
        for path, text, refused, report in CASES:
            with self.subTest(path=path, text=text), tempfile.TemporaryDirectory() as root:
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w") as f:
                    f.write(text)
                run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                self.assertEqual(run.returncode, 1 if refused else 0, run.stdout + run.stderr)
                self.assertIn(report, run.stdout)

    def test_missing_root_is_an_error(self):
        run = subprocess.run([sys.executable, CHECK, "/nonexistent/velmora"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)


if __name__ == "__main__":
    unittest.main()
