#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs Orca, the screen reader, without a voice: what it would speak goes line by line into a log as
"SPEECH OUTPUT: '…'". Speech stays on, since Orca says some things only then; there is just no speech
server to say them.

    vorleser.py <log> <settings folder>

Orca's own launcher is not used: it kills other Orca processes of the same user, which on a shared machine
may be somebody else's. Orca's debug output stays off (it makes Orca several times slower) unless
KADRELLO_ORCA_PROTOKOLL names a file for it.
"""

import logging
import os
import sys

from orca import debug

if os.environ.get("KADRELLO_ORCA_PROTOKOLL"):
    debug.debugLevel = debug.LEVEL_INFO
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(os.environ["KADRELLO_ORCA_PROTOKOLL"], "w", buffering=1)
else:
    debug.debugLevel = debug.LEVEL_OFF

from orca import orca  # noqa: E402  (after the debug set-up: importing it already logs)

# Orca logs every utterance to its logger "speech"; a file handler writes each at once.
gesprochen = logging.FileHandler(sys.argv[1], encoding="utf-8")
gesprochen.setFormatter(logging.Formatter("%(message)s"))
logging.getLogger("speech").addHandler(gesprochen)

einstellungen = orca.getSettingsManager()
einstellungen.activate(sys.argv[2], {
    "enableBraille": False,
    "enableSound": False,
    "enableKeyEcho": False,
    "speechServerFactory": "keine_sprachausgabe",
    "speechFactoryModules": [],
})
sys.exit(orca.main())
