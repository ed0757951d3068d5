#pragma once
// The film list of the film editor: an editable combo whose typed text never picks an
// entry by itself (no completion while typing, no match when the typing ends with Return or a
// focus loss); only a pick in the list or an arrow key selects one. It reports the opening of its
// list before the list opens.
#include <QComboBox>

class FilmCombo : public QComboBox {
    Q_OBJECT
public:
    explicit FilmCombo(QWidget* parent = nullptr);
    void showPopup() override;
signals:
    void dropDown();
};
