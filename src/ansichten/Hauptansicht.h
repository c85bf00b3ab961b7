#pragma once

#include <QWidget>

class Suche;

// The content of one window: a header and the screen that fits the state of the window's own search.
class Hauptansicht : public QWidget {
    Q_OBJECT

public:
    explicit Hauptansicht(QWidget* parent = nullptr);
    ~Hauptansicht() override;

    Suche& suche() { return *m_suche; }

private:
    std::unique_ptr<Suche> m_suche;
};
