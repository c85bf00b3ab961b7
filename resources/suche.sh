#!/bin/bash
# Placeholder until the driver lands.
exit 1
