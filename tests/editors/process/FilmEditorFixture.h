#pragma once
// Shared pieces of the film and material editor tests: typing into and picking from a grid cell
// as the user does, a film editor window loaded offscreen, and the screenshot folder.
#include "ProcessEditorFixture.h"

#include "common/Artefacts.h"

#include "editors/grid/ParamGrid.h"
#include "editors/process/frmFilm.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <memory>

namespace editor_test {

// The open cell editor of a grid, or nullptr.
inline QWidget* CellEditor(ParamGrid* grid) { return grid->indexWidget(grid->currentIndex()); }

// Opens a text cell, replaces its text as typing would, and finishes the entry with Enter's
// commit. Returns false when the entry was refused.
inline bool TypeInto(ParamGrid* grid, int row, const QString& text) {
    grid->startEdit(row, 0);
    auto* edit = qobject_cast<QLineEdit*>(CellEditor(grid));
    if (!edit) {
        ADD_FAILURE() << "row " << row << " has no text editor";
        return false;
    }
    edit->setText(text);
    edit->setModified(true);
    return grid->commitCurrent();
}

// Closes an open cell editor without committing it (a refused cell opens again by itself).
inline void DropCellEditor(ParamGrid* grid) {
    QCoreApplication::processEvents();
    if (QWidget* editor = CellEditor(grid))
        emit grid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    grid->setCurrentCell(-1, -1);
    QCoreApplication::processEvents();
}

inline QStringList NumberItems(int last) {
    QStringList items;
    for (int i = 1; i <= last; ++i) items << QString::number(i);
    return items;
}

// Opens a list cell and picks the item at position pos.
inline void PickIn(ParamGrid* grid, int row, int pos) {
    grid->startEdit(row, 0);
    auto* combo = qobject_cast<QComboBox*>(CellEditor(grid));
    if (!combo) {
        ADD_FAILURE() << "row " << row << " has no list";
        return;
    }
    ASSERT_LT(pos, combo->count());
    emit combo->activated(pos);
    QCoreApplication::processEvents();
}

// The items a list cell offers.
inline QStringList ListOf(ParamGrid* grid, int row) {
    grid->startEdit(row, 0);
    auto* combo = qobject_cast<QComboBox*>(CellEditor(grid));
    QStringList items;
    if (combo)
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    grid->commitCurrent();
    QCoreApplication::processEvents();
    return items;
}

// A window's picture in the artefacts folder.
inline void Screenshot(QWidget* w, const QString& file) {
    QCoreApplication::processEvents();
    EXPECT_TRUE(test_common::SaveScreenshot(*w, file)) << file.toStdString();
}

class FilmEditorTest : public EditorTest {
protected:
    void TearDown() override {
        film.reset();
        EditorTest::TearDown();
    }
    // The film editor loaded and shown offscreen (not run modally).
    frmFilm& openFilm(int current = 0) {
        CurrentFilmNum = static_cast<int16_t>(current);
        film = std::make_unique<frmFilm>();
        film->Form_Load();
        film->show();
        QCoreApplication::processEvents();
        return *film;
    }
    std::unique_ptr<frmFilm> film;
};

}  // namespace editor_test
