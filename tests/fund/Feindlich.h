// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Crafted files as a hostile card would hold them, made from harmless clips by rewriting boxes of the
// ISO media format. Each returns an empty string on success, else why not.
namespace Feindlich {

// A copy of the MP4 `quelle` whose first track has an edit list of `eintraege` one-tick entries.
QString mitEditListe(const QString& quelle, const QString& ziel, int eintraege);

// A MOV with one PNG frame of `breite` × `hoehe` black pixels: a few hundred KB on the card, the
// full size in memory once decoded. `vorlage` is a MOV holding one small PNG frame.
QString mitPngBombe(const QString& vorlage, const QString& ziel, int breite, int hoehe);

} // namespace Feindlich
