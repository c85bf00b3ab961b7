// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>

class FundModell;

// "3 von 5 ausgewählt, 12,3 MB": the current choice among the finds of a search.
class AuswahlZeile : public QLabel {
    Q_OBJECT

public:
    explicit AuswahlZeile(const FundModell& funde, QWidget* parent = nullptr);
    // Reads the finds and their selection again.
    void aktualisiere();

private:
    const FundModell& m_funde;
};
