#!/usr/bin/env python3
"""The export files of the Windows test program, run under Wine, read back by
other programs."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_readers  # noqa: E402

export_readers.main([os.environ["KORVANTA_WINE_RUN"],
                     os.path.join(os.environ["KORVANTA_BUILD"], "tests", "export_tests.exe")])
