#!/usr/bin/env python3
"""The export files of the native test program read back by other programs."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_readers  # noqa: E402

export_readers.main([os.path.join(os.environ["KORVANTA_BUILD"], "tests", "export_tests")])
