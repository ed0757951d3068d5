#pragma once
// The film editor "Film Edit": the 50 films of FilmList, one at a time, on three grid pages
// (Deposit, Pre/Post, Sensors). Above the pages the user picks the film, renames it by typing
// into the film list and picks its material; on the right the window closes and moves the shown
// film, or all 50, from or to the instrument. Every accepted cell is stored in FilmList at once;
// the hidden Cancel (Escape) puts back all 50 films as they were at opening, OK and the close box
// keep the edits. Close requests made while a transfer runs wait until it has ended.
#include "editors/grid/EditorDialog.h"
#include "editors/process/FilmCombo.h"
#include "params/Model.h"

#include <memory>

class ParamGrid;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class frmFilm : public EditorDialog {
    Q_OBJECT
public:
    explicit frmFilm(QWidget* owner = nullptr);
    ~frmFilm() override;

    // Opening: transfer buttons by the link's state, the shown film, the pages' set-ups and loads.
    void Form_Load();

    // The shown film (1..50); numbers outside are ignored. Changing it reloads the three pages.
    void SetFilmNum(int n);
    int GetFilmNum() const { return filmNum_; }

    // Pages (FilmPages.cpp): one-time set-ups and loaders.
    void InitGridFilm();
    void InitGridA3();
    void InitGridA5();
    void LoadGridFilm();
    void LoadGridA3();
    void LoadGridA5();

    // The film backup taken at opening (Cancel writes it back).
    const FilmTable* backup() const { return backup_.get(); }

    // ---- Controls (names as the window's designer gave them; each also its object name).
    QLabel* lblNumber = nullptr;
    FilmCombo* cboFilms = nullptr;
    QLabel* lblMaterial = nullptr;
    QComboBox* cboMaterials = nullptr;
    ParamGrid* grdFilm = nullptr;
    ParamGrid* grdA3 = nullptr;
    ParamGrid* grdA5 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QGroupBox* fraUpDn = nullptr;
    QPushButton* cmdDnLoad = nullptr;
    QPushButton* cmdUpLoad = nullptr;
    QRadioButton* optSelect[2] = {nullptr, nullptr};

    static constexpr int kHelpContextID = 250;

public slots:
    void cboFilms_Click();
    void cboFilms_DropDown();
    void cboFilms_LostFocus();
    void cboMaterials_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdUpLoad_Click();
    void cmdDnLoad_Click();

protected:
    void escapePressed() override { cmdCancel_Click(); }
    bool closeBoxPressed() override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Pending { None, OK, Cancel };
    void buildControls();
    FilmRecord& shown();
    // The typed rename of the film list (list opening and focus loss).
    void renameFromTyping();
    // The film's number in its caption, its download choice and the name of its text.
    void showFilmNumber();
    // Runs a close that was asked for while a transfer ran.
    void runPending();

    int filmNum_ = 1;
    bool typed_ = false;  // the user has typed into the film list since the last selection
    Pending pending_ = Pending::None;
    std::unique_ptr<FilmTable> backup_;
};

// Builds the film editor, loads it and runs it modally (the process editor's entry and film nodes).
void ShowFilmEditor(QWidget* owner);
