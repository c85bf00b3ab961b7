// SPDX-License-Identifier: GPL-3.0-or-later
// Nothing of its own: the target that holds the libraries' precompiled header needs one source to compile.
