// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTranslator>

#include <memory>

// Qt's own texts (file dialog, context menus, standard buttons) in German, from the distribution's
// translations. The translator stays installed while the returned object lives; nothing when the
// translations are missing.
std::unique_ptr<QTranslator> installiereQtDeutsch();
