// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether `pfad` (absolute, no link anywhere in it) and every folder above it belong to root and only root
// can change them: what root may run, and what Kadrello hands to pkexec.
bool nurRootKannAendern(const char* pfad);
