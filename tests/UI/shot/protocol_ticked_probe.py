"""Probe of the reinstall confirmation with its agreement box ticked by a
click on the box's text: the checks of protocol_probe.py, on a ticked box."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from protocol_probe import main  # noqa: E402

main(ticked=True)
